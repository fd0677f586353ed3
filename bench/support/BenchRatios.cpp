// The registry of benchmark pairs.
#include "support/BenchRatios.h"

namespace {
std::vector<BenchRatio>& Registry() {
  static std::vector<BenchRatio> ratios;
  return ratios;
}
}  // namespace

bool RegisterBenchRatio(BenchRatio ratio) {
  Registry().push_back(std::move(ratio));
  return true;
}

std::vector<BenchRatio> const& BenchRatios() { return Registry(); }
