// A group holding n advanced query groups, each finding one part: the whole
// tree the engine draws for it ("Host.Nodes") and the group's elements read
// recursively, at n = 1,000, 10,000 and 100,000, beside the SQL that lists the
// n query groups and runs each one's query once.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>

#include "Clustrel/host/NvGuid.h"
#include "Clustrel/host/QoPresentation.h"
#include "Clustrel/host/Strathel.h"
#include "Clustrel/rules/GeneratedClxRuleSetLocater.h"
#include "Clustrel/store/ClxManager.h"
#include "Host/KynClientFx/HostClientApp.h"
#include "Host/KynClientFx/HostLogging.h"
#include "Host/KynPlatform/SqliteDb.h"
#include "Host/QoPresentation/TreeDump.h"
#include "Host/Sample/ReferenceProject.h"
#include "support/BenchRatios.h"
#include "support/BenchReleases.h"

namespace {

// The reference project's few parts, and per size a group in the root folder
// with that many advanced query groups ("Name = <a part's name>"), written
// straight into the project in one change: made one by one through the
// library, 100,000 of them would take hours. Built once per process.
struct QueryTreesProject {
  std::string path;
  std::unique_ptr<SqliteDb> db;
  RefCountedPtr<GeneratedClxRuleSetLocater> locater;
  std::vector<Utf8String> partNames;
  std::map<int, KynElementId> sites;   // size -> the group holding that many query groups

  QueryTreesProject() {
    HostLogging::EnableStderr(false);
    path = (std::filesystem::temp_directory_path() / "clx-bench-query-trees.kyn").string();
    for (char const* suffix : {"", "-wal", "-shm"}) std::remove((path + suffix).c_str());
    ReferenceProjectOptions options;
    db = SqliteDb::Create(path.c_str(), ReferenceProjectGuid(options));
    ReferenceProject const project = BuildReferenceProject(*db, options);
    HostClientApp::App().SetProject(db.get());
    locater = GeneratedClxRuleSetLocater::Create();
    IQoPresentationManager::GetManager().GetLocaters().RegisterLocater(locater);

    sqlite3_stmt* names = nullptr;
    sqlite3_prepare_v2(db->GetConnection(), "SELECT json_extract(Properties, '$.Name') FROM Aspect WHERE ClassId = ?1",
                       -1, &names, nullptr);
    sqlite3_bind_int64(names, 1, int64_t(db->Schemas().GetClassId("voDesignData", "ConstructionPartInfo")));
    while (sqlite3_step(names) == SQLITE_ROW)
      partNames.emplace_back(reinterpret_cast<char const*>(sqlite3_column_text(names, 0)));
    sqlite3_finalize(names);

    RefCountedCPtr<CustomGroupFolder> const root = CustomGroupFolder::Get(*db, project.rootFolder);
    for (int size : {1000, 10000, 100000}) {
      RefCountedPtr<CustomGroup> site = CustomGroup::Create(*root, 0, KynCode::CreateEmpty());
      site->SetUserLabel(("Site " + std::to_string(size)).c_str());
      RefCountedCPtr<CustomGroup> stored = site->Insert();
      for (int i = 0; i < size; ++i) AddQueryGroup(*stored, i);
      sites[size] = stored->GetElementId();
    }
    db->SaveChanges("benchmark query groups");
  }

  void AddQueryGroup(CustomGroup const& site, int i) {
    KynCode const code(site.GetCode().GetCodeSpecId(), ClxManager::FormatScopeId(site.GetElementId()),
                       NvGuid::Create().ToString());
    RefCountedPtr<CustomGroup> group = CustomGroup::Create(site, i + 1, code);
    group->SetUserLabel(("Query " + std::to_string(i)).c_str());
    Json::Value query(Json::objectValue);
    query["QoClass"]["QoClassName"] = "ConstructionPartInfo";
    query["QoProperty"]["QoPropertyName"] = "Name";
    query["Operator"] = "Equal";
    query["Value"] = partNames[size_t(i) % partNames.size()];
    Json::Value advanced(Json::arrayValue);
    advanced.append(Json::Value(Json::objectValue))["queries"].append(query);
    group->GetJsonPropertiesR()["UserProps"]["AdvancedQuery"]["AdvancedQuery"] = advanced;
    group->Insert();
  }
};

std::unique_ptr<QueryTreesProject>& Built() {
  static std::unique_ptr<QueryTreesProject> project;
  return project;
}

// Other benchmarks open projects of their own; the locater serves the open one.
QueryTreesProject& Project() {
  std::unique_ptr<QueryTreesProject>& project = Built();
  if (!project) project = std::make_unique<QueryTreesProject>();
  HostClientApp::App().SetProject(project->db.get());
  return *project;
}

// After the last of these benchmarks: its rule sets of 100,000 rules and the
// project's caches are not kept beside the benchmarks that follow.
bool const Released = ReleaseAfterReport("BM_RawQueryGroupsAndTheirResults/100000", [] {
  std::unique_ptr<QueryTreesProject>& project = Built();
  if (!project) return;
  IQoPresentationManager::GetManager().GetLocaters().UnregisterLocater(*project->locater);
  HostClientApp::App().SetProject(nullptr);
  project.reset();
});

size_t CountNodes(Json::Value const& nodes) {
  size_t count = nodes.size();
  for (Json::Value const& node : nodes) count += CountNodes(node["children"]);
  return count;
}

void BM_HostNodesOfQueryGroups(benchmark::State& state) {
  QueryTreesProject& p = Project();
  Utf8String const id = ClxManager::AdvancedQueryRuleSetId(p.sites.at(int(state.range(0))));
  // The rule set is built on the first request and kept by the locater.
  IQoPresentationManager::GetManager().GetLocaters().LocateRuleSet(id.c_str());
  size_t nodes = 0;
  for (auto _ : state) {
    Json::Value tree;
    if (PresentationEngine::DumpTree(IQoPresentationManager::GetManager(), p.db.get(), id.c_str(), Json::Value(),
                                     tree) != PresentationEngine::TREE_DUMP_Success)
      state.SkipWithError("no tree");
    nodes = CountNodes(tree["nodes"]);
  }
  state.counters["nodes"] = double(nodes);
}
BENCHMARK(BM_HostNodesOfQueryGroups)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_QueryGroupsElementsRecursive(benchmark::State& state) {
  QueryTreesProject& p = Project();
  std::string const id = std::to_string(p.sites.at(int(state.range(0))));
  IQoPresentationManager::GetManager().GetLocaters().LocateRuleSet(
      ClxManager::AdvancedQueryRuleSetId(p.sites.at(int(state.range(0)))).c_str());
  size_t count = 0;
  for (auto _ : state) {
    IdSet<KynElementId> out;
    if (ClxManager::GetCustomGroupElements(*p.db, id.c_str(), true, out) != 0) state.SkipWithError("no elements");
    count = out.size();
  }
  state.counters["ids"] = double(count);
}
BENCHMARK(BM_QueryGroupsElementsRecursive)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The query groups listed by priority with one statement, and each one's query
// run once by a prepared statement over the element and aspect tables.
void BM_RawQueryGroupsAndTheirResults(benchmark::State& state) {
  QueryTreesProject& p = Project();
  sqlite3* c = p.db->GetConnection();
  sqlite3_stmt* children = nullptr;
  sqlite3_stmt* results = nullptr;
  sqlite3_prepare_v2(c,
                     "SELECT Id, json_extract(JsonProperties, '$.UserProps.AdvancedQuery.AdvancedQuery[0].queries[0].Value') "
                     "FROM Element WHERE ParentId = ?1 ORDER BY Priority DESC",
                     -1, &children, nullptr);
  sqlite3_prepare_v2(c,
                     "SELECT e.Id FROM Element e JOIN Aspect a ON a.ElementId = e.Id "
                     "WHERE e.ClassId = ?1 AND a.ClassId = ?2 AND json_extract(a.Properties, '$.Name') = ?3",
                     -1, &results, nullptr);
  KynClassId const part = p.db->CoreClasses().part;
  KynClassId const partInfo = p.db->Schemas().GetClassId("voDesignData", "ConstructionPartInfo");
  size_t count = 0;
  for (auto _ : state) {
    std::vector<std::pair<KynElementId, KynElementId>> found;   // query group, result
    sqlite3_bind_int64(children, 1, int64_t(p.sites.at(int(state.range(0)))));
    while (sqlite3_step(children) == SQLITE_ROW) {
      KynElementId const group = KynElementId(sqlite3_column_int64(children, 0));
      sqlite3_bind_int64(results, 1, int64_t(part));
      sqlite3_bind_int64(results, 2, int64_t(partInfo));
      sqlite3_bind_value(results, 3, sqlite3_column_value(children, 1));
      while (sqlite3_step(results) == SQLITE_ROW) found.emplace_back(group, KynElementId(sqlite3_column_int64(results, 0)));
      sqlite3_reset(results);
    }
    sqlite3_reset(children);
    count = found.size();
  }
  sqlite3_finalize(children);
  sqlite3_finalize(results);
  state.counters["results"] = double(count);
}
BENCHMARK(BM_RawQueryGroupsAndTheirResults)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

bool Register() {
  for (char const* size : {"1000", "10000", "100000"}) {
    std::string const words = std::string(size) + " advanced query groups in one group";
    std::string const raw = std::string("BM_RawQueryGroupsAndTheirResults/") + size;
    RegisterBenchRatio({"Host.Nodes of a group of advanced query groups", words,
                        std::string("BM_HostNodesOfQueryGroups/") + size, raw});
    RegisterBenchRatio({"GetCustomGroupElements recursive over advanced query groups", words,
                        std::string("BM_QueryGroupsElementsRecursive/") + size, raw});
  }
  // Growth rows: the larger size against the one 10x smaller (goal: at most 12x).
  RegisterBenchGrowth("Host.Nodes of a group of advanced query groups", "BM_HostNodesOfQueryGroups",
                      {"1000", "10000", "100000"}, "advanced query groups");
  RegisterBenchGrowth("GetCustomGroupElements recursive over advanced query groups", "BM_QueryGroupsElementsRecursive",
                      {"1000", "10000", "100000"}, "advanced query groups");
  RegisterBenchGrowth("raw query groups and their results", "BM_RawQueryGroupsAndTheirResults",
                      {"1000", "10000", "100000"}, "advanced query groups");
  return true;
}
bool const registered = Register();

}  // namespace
