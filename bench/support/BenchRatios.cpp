// The registry of benchmark pairs.
#include "support/BenchRatios.h"

namespace {
// Collects the benchmark pairs in one function-local static, built on first use, so a static
// initialiser in another file can register before this file's own statics would be ready.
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

bool RegisterBenchGrowth(std::string const& operation, std::string const& benchmark,
                         std::vector<std::string> const& sizes, std::string const& units) {
  // Starts at 1 because the first size has nothing before it: 1000, 10000, 100000 gives two rows,
  // and a single size gives none.
  for (size_t i = 1; i < sizes.size(); ++i)
    RegisterBenchRatio({"growth: " + operation, sizes[i] + " vs " + sizes[i - 1] + " " + units,
                        benchmark + "/" + sizes[i], benchmark + "/" + sizes[i - 1]});
  return true;
}
