// The elements of an advanced query group whose query finds about 10,000 parts,
// read through the group-tree rule set and the engine, beside the one SQL query
// that finds the same parts in the raw tables.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "Clustrel/host/QoPresentation.h"
#include "Clustrel/host/Strathel.h"
#include "Clustrel/rules/GeneratedClxRuleSetLocater.h"
#include "Clustrel/store/ClxManager.h"
#include "Host/KynClientFx/HostClientApp.h"
#include "Host/KynClientFx/HostLogging.h"
#include "Host/KynPlatform/SqliteDb.h"
#include "Host/Sample/ReferenceProject.h"
#include "support/BenchRatios.h"

namespace {

// 30,000 parts; a third of them are steel.
constexpr int Assemblies = 7500;
constexpr int PartsPerAssembly = 4;

// A group in the root folder holding one advanced query group "Material =
// Steel", and the library's locater registered with the application's engine.
// Built once per process.
struct QueryProject {
  std::string path;
  std::unique_ptr<SqliteDb> db;
  RefCountedPtr<GeneratedClxRuleSetLocater> locater;
  KynElementId queryGroup = 0;

  QueryProject() {
    HostLogging::EnableStderr(false);
    path = (std::filesystem::temp_directory_path() / "clx-bench-queries.kyn").string();
    for (char const* suffix : {"", "-wal", "-shm"}) std::remove((path + suffix).c_str());
    ReferenceProjectOptions options;
    options.assemblies = Assemblies;
    options.partsPerAssembly = PartsPerAssembly;
    db = SqliteDb::Create(path.c_str(), ReferenceProjectGuid(options));
    ReferenceProject const project = BuildReferenceProject(*db, options);
    HostClientApp::App().SetProject(db.get());
    locater = GeneratedClxRuleSetLocater::Create();
    IQoPresentationManager::GetManager().GetLocaters().RegisterLocater(locater);

    RefCountedPtr<CustomGroup> site =
        ClxManager::CreateCustomGroup(*CustomGroupFolder::Get(*db, project.rootFolder), "Site", false);
    Json::Value query(Json::objectValue);
    query["QoClass"]["QoClassName"] = "ConstructionPartInfo";
    query["QoProperty"]["QoPropertyName"] = "Material";
    query["Operator"] = "Equal";
    query["Value"] = "Steel";
    Json::Value advanced(Json::arrayValue);
    advanced.append(Json::Value(Json::objectValue))["queries"].append(query);
    ClxManager::AddAdvancedQuery(*CustomGroup::Get(*db, site->GetElementId()), "Steel", "", advanced);
    queryGroup = CustomGroup::Get(*db, site->GetElementId())->QueryChildGroups().at(0);
  }
};

// Other benchmarks open projects of their own; the locater serves the open one.
QueryProject& Project() {
  static QueryProject project;
  HostClientApp::App().SetProject(project.db.get());
  return project;
}

void BM_QueryGroupElements(benchmark::State& state) {
  QueryProject& p = Project();
  std::string const id = std::to_string(p.queryGroup);
  size_t count = 0;
  for (auto _ : state) {
    IdSet<KynElementId> out;
    ClxManager::GetCustomGroupElements(*p.db, id.c_str(), false, out);
    count = out.size();
  }
  state.counters["ids"] = double(count);
}
BENCHMARK(BM_QueryGroupElements)->Unit(benchmark::kMillisecond);

// The same parts from one query over the element and aspect tables.
void BM_RawQueryGroupElements(benchmark::State& state) {
  QueryProject& p = Project();
  sqlite3_stmt* stmt = nullptr;
  int const rc = sqlite3_prepare_v2(p.db->GetConnection(),
                                    "SELECT e.Id FROM Element e JOIN Aspect a ON a.ElementId = e.Id "
                                    "WHERE e.ClassId = ?1 AND a.ClassId = ?2 "
                                    "AND json_extract(a.Properties, '$.Material') = 'Steel'",
                                    -1, &stmt, nullptr);
  if (rc != SQLITE_OK) {
    state.SkipWithError(sqlite3_errmsg(p.db->GetConnection()));
    return;
  }
  KynClassId const part = p.db->CoreClasses().part;
  KynClassId const partInfo = p.db->Schemas().GetClassId("voDesignData", "ConstructionPartInfo");
  size_t count = 0;
  for (auto _ : state) {
    IdSet<KynElementId> out;
    sqlite3_bind_int64(stmt, 1, int64_t(part));
    sqlite3_bind_int64(stmt, 2, int64_t(partInfo));
    while (sqlite3_step(stmt) == SQLITE_ROW) out.insert(KynElementId(sqlite3_column_int64(stmt, 0)));
    sqlite3_reset(stmt);
    count = out.size();
  }
  sqlite3_finalize(stmt);
  state.counters["ids"] = double(count);
}
BENCHMARK(BM_RawQueryGroupElements)->Unit(benchmark::kMillisecond);

bool const registered =
    RegisterBenchRatio({"GetCustomGroupElements of a query group", "a query finding ~10,000 of 30,000 parts",
                        "BM_QueryGroupElements", "BM_RawQueryGroupElements"});

}  // namespace
