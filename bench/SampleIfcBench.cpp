// The generated IFC building at the two sizes the model view is measured at,
// about 10,000 and 100,000 elements: writing it beside writing as many bytes,
// and importing it (and, at the larger size, only reading it) beside reading its bytes once.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>

#include "Host/SampleIfc/SampleIfcWriter.h"
#include "support/BenchRatios.h"
#include "support/IfcBenchWork.h"

namespace {

// Sets only the three dimensions and leaves the other options at their defaults, so the two models
// differ in nothing but size.
SampleIfcOptions Size(int storeys, int baysX, int baysY) {
  SampleIfcOptions options;
  options.storeys = storeys;
  options.baysX = baysX;
  options.baysY = baysY;
  return options;
}

// Both sizes have 10 storeys and only the floor plan grows: 8 x 13 = 104 bays a storey here, 36 x
// 32 = 1,152 in the larger one. The element counts are repeated in the ratio labels at the end, so
// a change here must be carried there.
SampleIfcOptions const Model10k = Size(10, 8, 13);     // 10,004 elements
SampleIfcOptions const Model100k = Size(10, 36, 32);   // 99,958 elements

// One model file per size, written on first use and removed when the run ends.
struct ModelFile {
  std::string path;
  // Stays 0 when the writer fails, which is how the import and read benchmarks learn that there is
  // no model.
  uint64_t bytes = 0;
  ModelFile(SampleIfcOptions const& options, char const* name) : path(BenchTempPath(name)) {
    SampleIfcCounts counts;
    if (SampleIfcWriter::WriteFile(options, path, true, counts).IsOk()) bytes = std::filesystem::file_size(path);
  }
  ~ModelFile() { std::remove(path.c_str()); }
};

// The local static writes the file on the first call, so a filtered run that never asks for this
// size does not pay for it. Callers evaluate this as an argument, before the measuring function
// starts, so the writing stays out of its timing.
ModelFile const& File10k() {
  static ModelFile const file(Model10k, "clx-bench-sample-10k.ifc");
  return file;
}

ModelFile const& File100k() {
  static ModelFile const file(Model100k, "clx-bench-sample-100k.ifc");
  return file;
}

// Writes to a path of its own, because the two shared model files must stay intact for the import
// and read benchmarks. Each pass overwrites the file of the pass before.
void Write(benchmark::State& state, SampleIfcOptions const& options) {
  std::string const path = BenchTempPath("clx-bench-sample-write.ifc");
  uint64_t bytes = 0, elements = 0;
  for (auto _ : state) {
    SampleIfcCounts counts;
    HostStatus const written = SampleIfcWriter::WriteFile(options, path, true, counts);
    if (!written.IsOk()) {
      state.SkipWithError(written.Message().c_str());
      // SkipWithError does not end a range-based loop by itself, so the break is needed.
      break;
    }
    // Summed over the passes, since the library divides the total by the elapsed time to get a
    // rate. The element count is the same in each pass, so the last one is enough.
    bytes += std::filesystem::file_size(path);
    elements = counts.totalElements;
  }
  state.SetBytesProcessed(int64_t(bytes));
  state.counters["elements"] = double(elements);
  std::remove(path.c_str());
}

void Imported(benchmark::State& state, ModelFile const& file) {
  // Without this check a failed write would be measured as the import of a missing or partial
  // file.
  if (file.bytes == 0) return state.SkipWithError("the model could not be written");
  Import(state, file.path);
}

void BM_SampleIfcWrite10k(benchmark::State& state) { Write(state, Model10k); }
void BM_SampleIfcWrite100k(benchmark::State& state) { Write(state, Model100k); }
void BM_RawWriteSampleIfc10k(benchmark::State& state) { RawWrite(state, File10k().bytes); }
void BM_RawWriteSampleIfc100k(benchmark::State& state) { RawWrite(state, File100k().bytes); }
void BM_SampleIfcImport10k(benchmark::State& state) { Imported(state, File10k()); }
void BM_SampleIfcImport100k(benchmark::State& state) { Imported(state, File100k()); }
void BM_SampleIfcRead100k(benchmark::State& state) {
  if (File100k().bytes == 0) return state.SkipWithError("the model could not be written");
  ReadModel(state, File100k().path);
}
void BM_RawReadSampleIfc10k(benchmark::State& state) { RawRead(state, File10k().path); }
void BM_RawReadSampleIfc100k(benchmark::State& state) { RawRead(state, File100k().path); }

BENCHMARK(BM_SampleIfcWrite10k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawWriteSampleIfc10k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SampleIfcWrite100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawWriteSampleIfc100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SampleIfcImport10k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawReadSampleIfc10k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SampleIfcImport100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SampleIfcRead100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawReadSampleIfc100k)->Unit(benchmark::kMillisecond);

// Runs during static initialization. The last two strings must equal the benchmark function names
// exactly, the measured one first and its raw counterpart second. The import and the read of the
// larger model share one raw read as their base.
bool const registered =
    RegisterBenchRatio({"sample-ifc write", "10,004 elements", "BM_SampleIfcWrite10k", "BM_RawWriteSampleIfc10k"}) &&
    RegisterBenchRatio({"sample-ifc write", "99,958 elements", "BM_SampleIfcWrite100k", "BM_RawWriteSampleIfc100k"}) &&
    RegisterBenchRatio({"IFC import of the sample-ifc model (project written)", "10,004 elements",
                        "BM_SampleIfcImport10k", "BM_RawReadSampleIfc10k"}) &&
    RegisterBenchRatio({"IFC import of the sample-ifc model (project written)", "99,958 elements",
                        "BM_SampleIfcImport100k", "BM_RawReadSampleIfc100k"}) &&
    RegisterBenchRatio({"IFC model read of the sample-ifc model (no project)", "99,958 elements", "BM_SampleIfcRead100k",
                        "BM_RawReadSampleIfc100k"});

}  // namespace
