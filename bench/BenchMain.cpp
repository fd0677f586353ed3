// Runs the benchmarks and prints one table: operation, size, our time, the raw
// work's time and the ratio of the two, measured in the same run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <thread>

#include "Host/Application/HostApplication.h"
#include "support/BenchRatios.h"
#include "support/BenchReleases.h"

namespace {

class CollectingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(std::vector<Run> const& runs) override {
    for (Run const& run : runs)
      if (!run.error_occurred && run.run_type == Run::RT_Iteration)
        m_seconds[run.benchmark_name()] = run.GetAdjustedRealTime() * TimeUnitSeconds(run.time_unit);
    ConsoleReporter::ReportRuns(runs);
    if (!runs.empty()) RunReleasesAfter(runs.front().run_name.str());
  }
  std::map<std::string, double> const& Seconds() const { return m_seconds; }

 private:
  static double TimeUnitSeconds(benchmark::TimeUnit unit) {
    switch (unit) {
      case benchmark::kNanosecond: return 1e-9;
      case benchmark::kMicrosecond: return 1e-6;
      case benchmark::kMillisecond: return 1e-3;
      default: return 1.0;
    }
  }
  std::map<std::string, double> m_seconds;
};

std::string FormatSeconds(double s) {
  char text[32];
  if (s >= 1) std::snprintf(text, sizeof text, "%.2f s", s);
  else if (s >= 1e-3) std::snprintf(text, sizeof text, "%.2f ms", s * 1e3);
  else if (s >= 1e-6) std::snprintf(text, sizeof text, "%.2f us", s * 1e6);
  else std::snprintf(text, sizeof text, "%.0f ns", s * 1e9);
  return text;
}

void PrintRatioTable(std::map<std::string, double> const& seconds) {
  std::printf("\n%u cores\n", std::thread::hardware_concurrency());
  std::printf("| operation | size | ours | raw work | ratio |\n|---|---|---|---|---|\n");
  for (BenchRatio const& r : BenchRatios()) {
    auto const ours = seconds.find(r.ours), raw = seconds.find(r.raw);
    if (ours == seconds.end() || raw == seconds.end()) continue;   // filtered out or skipped
    std::printf("| %s | %s | %s | %s | %.2f |\n", r.operation.c_str(), r.size.c_str(),
                FormatSeconds(ours->second).c_str(), FormatSeconds(raw->second).c_str(),
                raw->second > 0 ? ours->second / raw->second : 0.0);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  HostApplication application;   // the host every benchmark runs in
  CollectingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintRatioTable(reporter.Seconds());
  std::fflush(stdout);   // the table is kept even if something fails while the process ends
  benchmark::Shutdown();
  return 0;
}
