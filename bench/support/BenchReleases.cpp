// The registry of fixtures freed after a benchmark's report.
#include "support/BenchReleases.h"

#include <map>

namespace {
// Keeps release callbacks by benchmark name in a function-local static, built on first use so
// other files' static initialisers can register; a multimap lets one benchmark release several
// fixtures.
std::multimap<std::string, std::function<void()>>& Registry() {
  static std::multimap<std::string, std::function<void()>> releases;
  return releases;
}
}  // namespace

bool ReleaseAfterReport(std::string const& benchmark, std::function<void()> release) {
  Registry().emplace(benchmark, std::move(release));
  return true;
}

void RunReleasesAfter(std::string const& benchmark) {
  // A name with no releases gives an empty range, so nothing runs.
  auto const [begin, end] = Registry().equal_range(benchmark);
  for (auto it = begin; it != end; ++it) it->second();
}
