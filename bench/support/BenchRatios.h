// Pairs of benchmarks — our operation and the raw work it implies — whose
// times are printed side by side, with their ratio, after a run.
#pragma once

#include <string>
#include <vector>

struct BenchRatio {
  std::string operation;   // what the row is about
  std::string size;        // the size it ran at, in words
  std::string ours;        // benchmark name of our operation
  std::string raw;         // benchmark name of the raw work
};

// Call from a static initialiser beside the benchmarks.
bool RegisterBenchRatio(BenchRatio ratio);
std::vector<BenchRatio> const& BenchRatios();
// "growth:" rows of one benchmark run at sizes (its names "<benchmark>/<size>"),
// each size against the one before it: "<size> vs <previous> <units>".
bool RegisterBenchGrowth(std::string const& operation, std::string const& benchmark,
                         std::vector<std::string> const& sizes, std::string const& units);
