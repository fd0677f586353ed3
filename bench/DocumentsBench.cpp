// The folder groups document of a root folder holding 1,000 groups, beside the
// raw work it implies: one pass over the folder's groups reading id, label and
// sharing record, and the folder's child folders.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "Clustrel/host/Strathel.h"
#include "Clustrel/store/ClxManager.h"
#include "Host/KynClientFx/HostLogging.h"
#include "Host/KynPlatform/SqliteDb.h"
#include "Host/Sample/ReferenceProject.h"
#include "support/BenchRatios.h"

namespace {

// Times ClxManager::QueryCustomGroups on one folder against plain SQLite that builds a similar
// JSON list, and registers the pair as a ratio. Both benchmarks get their data from Project(),
// which builds the database on its first call and hands the same one out afterwards, so they read
// the same rows. Set-up and statement preparation come before the timed loops, leaving the query
// and the building of the JSON inside them. The raw side depends on the record's JSON path and on
// the class ids the project sets up.
constexpr int FolderGroupCount = 1000;

// A small reference project whose root folder holds FolderGroupCount groups;
// every other one carries a sharing record. Built once per process.
struct FolderOfGroupsProject {
  std::string path;
  std::unique_ptr<SqliteDb> db;
  KynElementId rootFolder = 0;
  KynClassId groupClass = 0;
  KynClassId folderClass = 0;

  FolderOfGroupsProject() {
    HostLogging::EnableStderr(false);
    path = (std::filesystem::temp_directory_path() / "clx-bench-documents.kyn").string();
    // Clears a database left by an earlier run along with SQLite's side files, the write-ahead log
    // and its shared-memory index. A missing file does no harm, as the result is ignored.
    for (char const* suffix : {"", "-wal", "-shm"}) std::remove((path + suffix).c_str());
    ReferenceProjectOptions options;
    db = SqliteDb::Create(path.c_str(), ReferenceProjectGuid(options));
    rootFolder = BuildReferenceProject(*db, options).rootFolder;
    RefCountedCPtr<CustomGroupFolder> root = CustomGroupFolder::Get(*db, rootFolder);
    for (int i = 0; i < FolderGroupCount; ++i) {
      RefCountedPtr<CustomGroup> group = CustomGroup::Create(*root, 0, KynCode::CreateEmpty());
      group->SetUserLabel(("group " + std::to_string(i)).c_str());
      // Even numbers get a record, odd ones none: 500 of each, so the raw loop takes both of its
      // branches equally often.
      if (i % 2 == 0) {
        // The doubled key matches the path in the raw statement's json_extract calls. If only one
        // of them changes, json_extract gives NULL and the raw rows all take the branch without a
        // record.
        Json::Value& record = group->GetJsonPropertiesR()["UserProps"]["SharingProperties"]["SharingProperties"];
        record["DataId"] = "data-" + std::to_string(i);
        record["LastDumpId"] = "dump-" + std::to_string(i);
      }
      group->Insert();
    }
    db->SaveChanges("benchmark folder groups");
    // The raw statements compare ClassId with these ids for equality, so rows of derived classes
    // would not be matched.
    groupClass = db->Schemas().GetClassId("ConstructionPlanning", "CustomGroup");
    folderClass = db->Schemas().GetClassId("ConstructionPlanning", "CustomGroupFolder");
  }
};

FolderOfGroupsProject& Project() {
  static FolderOfGroupsProject project;
  return project;
}

void BM_QueryCustomGroupsOfRootFolder(benchmark::State& state) {
  FolderOfGroupsProject& p = Project();
  RefCountedCPtr<CustomGroupFolder> root = CustomGroupFolder::Get(*p.db, p.rootFolder);
  size_t count = 0;
  for (auto _ : state) {
    Json::Value out;
    ClxManager::QueryCustomGroups(*root, out);
    // Both benchmarks report this number, so differing counters show that they did not cover the
    // same rows.
    count = out["data"].size();
  }
  state.counters["groups"] = double(count);
}
BENCHMARK(BM_QueryCustomGroupsOfRootFolder)->Unit(benchmark::kMillisecond);

// The same document from two prepared statements: the folder's groups with the
// sharing record read by SQLite's JSON functions, then its child folders.
void BM_RawFolderGroupRows(benchmark::State& state) {
  FolderOfGroupsProject& p = Project();
  sqlite3* connection = p.db->GetConnection();
  sqlite3_stmt* groups = nullptr;
  sqlite3_stmt* folders = nullptr;
  int rc = sqlite3_prepare_v2(connection,
                              "SELECT Id, UserLabel, "
                              "json_extract(JsonProperties, '$.UserProps.SharingProperties.SharingProperties.DataId'), "
                              "json_extract(JsonProperties, '$.UserProps.SharingProperties.SharingProperties.LastDumpId') "
                              "FROM Element WHERE ParentId = ?1 AND ClassId = ?2 ORDER BY Id",
                              -1, &groups, nullptr);
  if (rc == SQLITE_OK)
    rc = sqlite3_prepare_v2(connection, "SELECT Id FROM Element WHERE ParentId = ?1 AND ClassId = ?2 ORDER BY Id", -1,
                            &folders, nullptr);
  // Reached when either prepare failed. The message is handed over before finalize, which may
  // change the connection's error; finalizing a null statement does nothing.
  if (rc != SQLITE_OK) {
    state.SkipWithError(sqlite3_errmsg(connection));
    sqlite3_finalize(groups);
    return;
  }
  size_t count = 0;
  for (auto _ : state) {
    Json::Value out;
    // Set to an array up front, so a folder without groups gives an empty list and not null.
    Json::Value& list = out["data"] = Json::Value(Json::arrayValue);
    sqlite3_bind_int64(groups, 1, int64_t(p.rootFolder));
    sqlite3_bind_int64(groups, 2, int64_t(p.groupClass));
    while (sqlite3_step(groups) == SQLITE_ROW) {
      Json::Value entry(Json::objectValue);
      std::string const id = std::to_string(sqlite3_column_int64(groups, 0));
      entry["ObjectId"] = id;
      entry["Name"] = reinterpret_cast<char const*>(sqlite3_column_text(groups, 1));
      // A null pointer here means the group has no DataId. Group 2 gives "data-2" and "dump-2";
      // group 1 falls to the other branch, with its own id and an empty dump id.
      if (unsigned char const* dataId = sqlite3_column_text(groups, 2)) {
        entry["DataId"] = reinterpret_cast<char const*>(dataId);
        unsigned char const* dumpId = sqlite3_column_text(groups, 3);
        entry["LastDumpId"] = dumpId ? Json::Value(reinterpret_cast<char const*>(dumpId)) : Json::Value();
      } else {
        entry["DataId"] = id;
        entry["LastDumpId"] = "";
      }
      list.append(std::move(entry));
    }
    // A statement that has been stepped must be reset before it can be bound again in the next
    // iteration.
    sqlite3_reset(groups);
    sqlite3_bind_int64(folders, 1, int64_t(p.rootFolder));
    sqlite3_bind_int64(folders, 2, int64_t(p.folderClass));
    while (sqlite3_step(folders) == SQLITE_ROW) benchmark::DoNotOptimize(sqlite3_column_int64(folders, 0));
    sqlite3_reset(folders);
    count = list.size();
  }
  sqlite3_finalize(groups);
  sqlite3_finalize(folders);
  state.counters["groups"] = double(count);
}
BENCHMARK(BM_RawFolderGroupRows)->Unit(benchmark::kMillisecond);

// The initializer does the registering at program start; the last two strings must stay equal to
// the benchmark function names.
bool const registered = RegisterBenchRatio({"QueryCustomGroups", "root folder with 1,000 groups",
                                            "BM_QueryCustomGroupsOfRootFolder", "BM_RawFolderGroupRows"});

}  // namespace
