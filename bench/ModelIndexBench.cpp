// What the page's map from GlobalId to element costs: "Host.ModelIndex" over
// 100,000 elements with GlobalIds, answered by the session and written as the
// JSON the server sends, beside the one statement over the index that it needs.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <sstream>

#include "Host/KynClientFx/HostLogging.h"
#include "Host/KynPlatform/GlobalIdTable.h"
#include "Host/Sample/ReferenceProject.h"
#include "apps/clustrel-host/HostSession.h"
#include "apps/clustrel-host/JsonLine.h"
#include "support/BenchRatios.h"

namespace {

namespace fs = std::filesystem;

// Both benchmarks read one temporary project file that IndexedProject builds on first use, each
// through a connection of its own. GlobalIdFor fills its table with made-up but repeatable ids.
// The library side opens a HostSession and times answering the request plus writing the text,
// while the raw side steps through a prepared SELECT. Opening and preparing stay outside the timed
// loops, and each benchmark ends by checking its element count, so a short result is reported as
// an error and not as a fast time.
constexpr int Assemblies = 25000;
constexpr int PartsPerAssembly = 4;

// A GlobalId of IFC's shape: 22 characters of its base-64 alphabet.
Utf8String GlobalIdFor(uint64_t n) {
  // The first ten characters and the low four bits of the eleventh carry all 64 bits of the
  // product. Multiplying by an odd constant loses nothing modulo 2^64, so different n give
  // different texts.
  static char const Alphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_$";
  Utf8String text(22, '0');
  uint64_t value = n * 0x9E3779B97F4A7C15ull;
  for (size_t i = 0; i < text.size(); ++i) {
    text[i] = Alphabet[value & 63];
    // Each step drops the six bits just used and refills the top six with the low six bits of i +
    // n, since 64 bits alone fill fewer than 22 characters. For n = 0 the text starts with eleven
    // '0', then 'G' (16), the refill of i = 1 arriving.
    value = (value >> 6) | (uint64_t(i + n) << 58);
  }
  return text;
}

// 100,000 parts, each with a GlobalId; made once per process.
std::string const& IndexedProject() {
  // A failed step yields an empty path, which the static keeps, so both benchmarks then skip
  // without another build.
  static std::string const path = [] {
    HostLogging::EnableStderr(false);
    std::string const file = (fs::temp_directory_path() / "clx-bench-model-index.kyn").string();
    for (char const* suffix : {"", "-wal", "-shm"}) std::remove((file + suffix).c_str());
    ReferenceProjectOptions options;
    options.assemblies = Assemblies;
    options.partsPerAssembly = PartsPerAssembly;
    std::unique_ptr<SqliteDb> db = SqliteDb::Create(file.c_str(), ReferenceProjectGuid(options));
    // The benchmarks expect exactly 25,000 * 4 = 100,000 ids, so parts outside the assemblies
    // would break their equality checks.
    options.looseParts = 0;
    BuildReferenceProject(*db, options);
    GlobalIdTable table(*db);
    if (!table.Prepare()) return std::string();
    for (KynElementId const part : db->QueryElementsOfClass(db->CoreClasses().part, false))
      if (table.Insert(part, GlobalIdFor(part)) != KYNDB_STATUS_Success) return std::string();
    if (db->SaveChanges("GlobalIds") != KYNDB_STATUS_Success) return std::string();
    return file;
  }();
  return path;
}

HostSessionOptions BenchSessionOptions() {
  HostSessionOptions options;
  options.sharingStore = (fs::temp_directory_path() / "clx-bench-model-index-store").string();
  return options;
}

void BM_ModelIndex100k(benchmark::State& state) {
  if (IndexedProject().empty()) return state.SkipWithError("the project was not built");
  std::ostringstream lines;
  HostSession session(lines, BenchSessionOptions());
  HostStatus const opened = session.OpenProject(IndexedProject(), true);
  if (!opened.IsOk()) return state.SkipWithError(opened.Message().c_str());
  Json::Value message(Json::objectValue);
  message["type"] = "Host.ModelIndex";
  size_t bytes = 0, listed = 0;
  for (auto _ : state) {
    Json::Value const answer = session.Answer(message);
    listed = answer["body"]["ids"].size();
    Utf8String const text = JsonLine::Write(answer);
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  if (listed != size_t(Assemblies) * PartsPerAssembly) state.SkipWithError("the answer misses elements");
  state.counters["answerMB"] = double(bytes) / 1e6;
}
BENCHMARK(BM_ModelIndex100k)->Unit(benchmark::kMillisecond);

// The raw work: the one statement over the index, each id and GlobalId read.
void BM_RawModelIndex100k(benchmark::State& state) {
  if (IndexedProject().empty()) return state.SkipWithError("the project was not built");
  sqlite3* db = nullptr;
  sqlite3_open_v2(IndexedProject().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* statement = nullptr;
  sqlite3_prepare_v2(db, "SELECT ElementId, GlobalId FROM ElementGlobalId ORDER BY ElementId", -1, &statement, nullptr);
  size_t rows = 0;
  for (auto _ : state) {
    rows = 0;
    size_t textBytes = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) {
      benchmark::DoNotOptimize(sqlite3_column_int64(statement, 0));
      textBytes += size_t(sqlite3_column_bytes(statement, 1));
      benchmark::DoNotOptimize(sqlite3_column_text(statement, 1));
      ++rows;
    }
    sqlite3_reset(statement);
    benchmark::DoNotOptimize(textBytes);
  }
  // SQLite refuses to close a connection that still has an unfinalized statement, so this comes
  // first.
  sqlite3_finalize(statement);
  sqlite3_close(db);
  if (rows != size_t(Assemblies) * PartsPerAssembly) state.SkipWithError("the statement misses rows");
}
BENCHMARK(BM_RawModelIndex100k)->Unit(benchmark::kMillisecond);

bool const Registered = RegisterBenchRatio({"Host.ModelIndex (answer written)", "100,000 elements with GlobalIds",
                                            "BM_ModelIndex100k", "BM_RawModelIndex100k"});

}  // namespace
