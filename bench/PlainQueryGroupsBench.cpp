// A group holding 10,000 plain query groups, whose queries are the text of
// their codes: the children listed with what each one draws, as the rule-set
// lookups and the group information requests list them, beside the same
// children read with their query texts from the project alone.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "Clustrel/host/Strathel.h"
#include "Clustrel/store/ClxManager.h"
#include "Host/KynClientFx/HostLogging.h"
#include "Host/KynPlatform/SqliteDb.h"
#include "Host/Sample/ReferenceProject.h"
#include "support/BenchRatios.h"

namespace {

constexpr int QueryGroups = 10000;

// Built once per process, the query groups written straight into one change.
struct PlainQueryGroupsProject {
  std::string path;
  std::unique_ptr<SqliteDb> db;
  KynElementId site = 0;

  PlainQueryGroupsProject() {
    HostLogging::EnableStderr(false);
    path = (std::filesystem::temp_directory_path() / "clx-bench-plain-queries.kyn").string();
    for (char const* suffix : {"", "-wal", "-shm"}) std::remove((path + suffix).c_str());
    ReferenceProjectOptions options;
    db = SqliteDb::Create(path.c_str(), ReferenceProjectGuid(options));
    ReferenceProject const project = BuildReferenceProject(*db, options);
    RefCountedPtr<CustomGroup> group =
        CustomGroup::Create(*CustomGroupFolder::Get(*db, project.rootFolder), 0, KynCode::CreateEmpty());
    group->SetUserLabel("Site");
    RefCountedCPtr<CustomGroup> stored = group->Insert();
    site = stored->GetElementId();
    for (int i = 0; i < QueryGroups; ++i) {
      std::string const text = R"({"QoClass": {"QoClassName": "ConstructionPartInfo"}, )"
                               R"("QoProperty": {"QoPropertyName": "Name"}, "Operator": "Equal", "Value": "Part )" +
                               std::to_string(i) + R"("})";
      KynCode const code(stored->GetCode().GetCodeSpecId(), ClxManager::FormatScopeId(site), text);
      RefCountedPtr<CustomGroup> query = CustomGroup::Create(*stored, i + 1, code);
      query->SetUserLabel(("Query " + std::to_string(i)).c_str());
      query->Insert();
    }
    db->SaveChanges("benchmark plain query groups");
  }
};

PlainQueryGroupsProject& Project() {
  static PlainQueryGroupsProject project;
  return project;
}

// Whether anything below the site draws a query: every child read and its
// query text turned into the query it draws.
void BM_PlainQueryGroupsListed(benchmark::State& state) {
  PlainQueryGroupsProject& p = Project();
  RefCountedCPtr<CustomGroup> site = CustomGroup::Get(*p.db, p.site);
  for (auto _ : state)
    if (!ClxManager::HasAdvancedQuery(*site, true)) state.SkipWithError("no query found");
}
BENCHMARK(BM_PlainQueryGroupsListed)->Unit(benchmark::kMillisecond);

// The children's ids and code values read with one statement.
void BM_RawPlainQueryGroupRows(benchmark::State& state) {
  PlainQueryGroupsProject& p = Project();
  std::lock_guard lock(p.db->Mutex());
  sqlite3_stmt* children = nullptr;
  sqlite3_prepare_v2(p.db->GetConnection(), "SELECT Id, CodeValue FROM Element WHERE ParentId = ?1 ORDER BY Id", -1,
                     &children, nullptr);
  size_t bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    sqlite3_bind_int64(children, 1, int64_t(p.site));
    while (sqlite3_step(children) == SQLITE_ROW) bytes += size_t(sqlite3_column_bytes(children, 1));
    sqlite3_reset(children);
  }
  sqlite3_finalize(children);
  state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_RawPlainQueryGroupRows)->Unit(benchmark::kMillisecond);

bool const registered =
    RegisterBenchRatio({"children of a group of plain query groups listed with their queries",
                        "10,000 plain query groups", "BM_PlainQueryGroupsListed", "BM_RawPlainQueryGroupRows"});

}  // namespace
