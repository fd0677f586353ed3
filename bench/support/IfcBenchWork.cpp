// Importing and reading model files for the benchmarks.
#include "support/IfcBenchWork.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "Host/Ifc/IfcModelReader.h"
#include "Host/Ifc/IfcProjectFile.h"

// Supplies the bodies of file benchmarks: plain reading and writing in 1 MiB blocks, and importing
// or reading a model through the host's IFC classes. Each adds up bytes over its iterations and
// reports the total after the loop, which gives the throughput. Temporary names begin with the
// process id, as in "1234-clx-bench-import.kyn", so two runs at once do not share a file.
std::string BenchTempPath(char const* name) {
  return (std::filesystem::temp_directory_path() / (std::to_string(::getpid()) + "-" + name)).string();
}

void RawRead(benchmark::State& state, std::string const& path) {
  std::vector<char> buffer(1 << 20);
  uint64_t bytes = 0;
  for (auto _ : state) {
    FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) {
      state.SkipWithError("cannot open the model");
      return;
    }
    unsigned checksum = 0;
    // fread returns 0 at the end of the file, which ends the loop, so n is at least 1 inside and
    // the index n - 1 is valid.
    for (size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), in)) > 0;) {
      // One byte per block makes the result depend on the data read without adding the cost of a
      // pass over it.
      checksum += static_cast<unsigned char>(buffer[n - 1]);
      bytes += n;
    }
    std::fclose(in);
    benchmark::DoNotOptimize(checksum);
  }
  state.SetBytesProcessed(int64_t(bytes));
}

void RawWrite(benchmark::State& state, uint64_t bytes) {
  std::string const path = BenchTempPath("clx-bench-raw-write.bin");
  std::vector<char> buffer(1 << 20, '#');
  uint64_t written = 0;
  for (auto _ : state) {
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) {
      state.SkipWithError("cannot write in the temporary folder");
      return;
    }
    for (uint64_t left = bytes; left > 0;) {
      // Caps the last block: 2.5 MiB is written as 1 MiB, 1 MiB and 512 KiB.
      size_t const n = size_t(std::min<uint64_t>(left, buffer.size()));
      if (std::fwrite(buffer.data(), 1, n, out) != n) break;
      left -= n;
    }
    std::fclose(out);
    written += bytes;
  }
  std::remove(path.c_str());
  state.SetBytesProcessed(int64_t(written));
}

void Import(benchmark::State& state, std::string const& path) {
  std::string const project = BenchTempPath("clx-bench-import.kyn");
  IfcProjectFile::Options options;
  // Every iteration creates the project at the same path, where the one before left its file.
  options.replace = true;
  uint64_t bytes = 0;
  // Read once, outside the timed loop; this overload throws if the file is missing.
  uint64_t const size = std::filesystem::file_size(path);
  for (auto _ : state) {
    Json::Value description;
    HostStatus const created = IfcProjectFile::Create(path.c_str(), project.c_str(), options, description);
    if (!created.IsOk()) {
      state.SkipWithError(created.Message().c_str());
      // Leaves only the loop, so the project files are still removed below.
      break;
    }
    bytes += size;
  }
  state.SetBytesProcessed(int64_t(bytes));
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // Linux gives ru_maxrss in KiB, so 524288 is reported as 512.
  state.counters["peakRssMB"] = double(usage.ru_maxrss) / 1024.0;   // of the whole process so far
  for (char const* suffix : {"", "-wal", "-shm"}) std::remove((project + suffix).c_str());
}

void ReadModel(benchmark::State& state, std::string const& path) {
  uint64_t bytes = 0;
  uint64_t const size = std::filesystem::file_size(path);
  for (auto _ : state) {
    // Declared inside the loop, so each read fills an empty model, and freeing it is part of the
    // measured time.
    IfcModel model;
    HostStatus const read = IfcModelReader::ReadFile(path.c_str(), model);
    if (!read.IsOk()) {
      state.SkipWithError(read.Message().c_str());
      break;
    }
    benchmark::DoNotOptimize(model.objects.data());
    bytes += size;
  }
  state.SetBytesProcessed(int64_t(bytes));
}
