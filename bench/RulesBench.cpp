// A generated group over 100,000 parts grouped by two properties: the whole tree
// drawn through the engine beside one SQL GROUP BY over the same aspect values;
// its first level at 100,000 and 1,000,000 parts beside the SQL grouping of that
// level; and the locater answering from its cache beside building the rule set.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "Clustrel/host/QoPresentation.h"
#include "Clustrel/host/Strathel.h"
#include "Clustrel/rules/GeneratedClxManager.h"
#include "Host/KynPlatform/SqliteDb.h"
#include "support/BenchRatios.h"
#include "support/GeneratedProject.h"

namespace {

constexpr int Assemblies = 25000;
constexpr int PartsPerAssembly = 4;   // 100,000 parts in assemblies, a few loose ones

GeneratedProject& Project() {
  static GeneratedProject project(Assemblies, PartsPerAssembly, "clx-bench-rules.kyn");
  return project;
}

Json::Value Options(Utf8String const& rulesetId) {
  Json::Value options(Json::objectValue);
  options[CommonOptions::OPTION_NAME_RulesetId] = rulesetId;
  options[CommonOptions::OPTION_NAME_Locale] = "";
  return options;
}

// Asks for the children of every node, as a user opening the whole tree does.
size_t Walk(RulesDrivenQoPresentationManager& engine, KynDb& db, NavNodesList const& nodes, Json::Value const& options,
            size_t& instances) {
  size_t count = 0;
  for (NavNodeCPtr const& node : nodes) {
    ++count;
    if (node->IsInstanceNode()) ++instances;
    count += Walk(engine, db, engine.GetChildren(db, *node, PageOptions(), options).get(), options, instances);
  }
  return count;
}

void BM_GeneratedTreeThroughEngine(benchmark::State& state) {
  GeneratedProject& p = Project();
  RulesDrivenQoPresentationManager& engine = IQoPresentationManager::GetManager();
  Json::Value const options = Options(p.rulesetId);
  size_t nodes = 0, instances = 0;
  // One walk before the timed ones: right after the project is built the first
  // one also grows the heap and fills the caches, and when it alone passes the
  // minimum time it would be the only one measured.
  Walk(engine, *p.db, engine.GetRootNodes(*p.db, PageOptions(), options).get(), options, instances);
  for (auto _ : state) {
    instances = 0;
    NavNodesList const roots = engine.GetRootNodes(*p.db, PageOptions(), options).get();
    nodes = Walk(engine, *p.db, roots, options, instances);
  }
  if (instances < size_t(Assemblies) * PartsPerAssembly) state.SkipWithError("the tree misses parts");
  state.counters["nodes"] = double(nodes);
  state.counters["parts"] = double(instances);
}
BENCHMARK(BM_GeneratedTreeThroughEngine)->Unit(benchmark::kMillisecond);

// The same grouping in one statement: parts joined to their design aspect,
// grouped by the two values.
void BM_RawGroupByAspectValues(benchmark::State& state) {
  GeneratedProject& p = Project();
  QoSchemaManager const& schemas = p.db->Schemas();
  KynClassId const part = schemas.GetClassId("ConstructionPlanning", "ConstructionPart");
  KynClassId const info = schemas.GetClassId("voDesignData", "ConstructionPartInfo");
  sqlite3_stmt* statement = nullptr;
  sqlite3_prepare_v2(p.db->GetConnection(),
                     "SELECT json_extract(a.Properties, '$.Level') AS L, json_extract(a.Properties, '$.Zone') AS Z, "
                     "COUNT(*) FROM Element e JOIN Aspect a ON a.ElementId = e.Id AND a.ClassId = ?2 "
                     "WHERE e.ClassId = ?1 GROUP BY L, Z ORDER BY L, Z",
                     -1, &statement, nullptr);
  int64_t parts = 0, groups = 0;
  auto const run = [&] {
    parts = groups = 0;
    sqlite3_bind_int64(statement, 1, int64_t(part));
    sqlite3_bind_int64(statement, 2, int64_t(info));
    while (sqlite3_step(statement) == SQLITE_ROW) {
      ++groups;
      parts += sqlite3_column_int64(statement, 2);
    }
    sqlite3_reset(statement);
  };
  run();   // untimed, as the engine's first walk is
  for (auto _ : state) run();
  sqlite3_finalize(statement);
  if (parts < int64_t(Assemblies) * PartsPerAssembly) state.SkipWithError("the statement misses parts");
  state.counters["groups"] = double(groups);
  state.counters["parts"] = double(parts);
}
BENCHMARK(BM_RawGroupByAspectValues)->Unit(benchmark::kMillisecond);

bool const TreeRatio = RegisterBenchRatio({"generated tree, 2 properties (whole tree through the engine)",
                                           "100,000 parts", "BM_GeneratedTreeThroughEngine",
                                           "BM_RawGroupByAspectValues"});

void BM_LocateRuleSetsFromCache(benchmark::State& state) {
  GeneratedProject& p = Project();
  if (p.locater->LocateRuleSets(p.rulesetId.c_str()).empty()) state.SkipWithError("no rule set");
  for (auto _ : state) {
    RuleSetList const list = p.locater->LocateRuleSets(p.rulesetId.c_str());
    benchmark::DoNotOptimize(list.data());
  }
}
BENCHMARK(BM_LocateRuleSetsFromCache)->Unit(benchmark::kMicrosecond);

// What the cache saves: the group read and its rule set built and read anew.
void BM_BuildGeneratedRuleSet(benchmark::State& state) {
  GeneratedProject& p = Project();
  for (auto _ : state) {
    RefCountedCPtr<CustomGroup> group = CustomGroup::Get(*p.db, p.group);
    PresentationRuleSetPtr const ruleset = GeneratedClxManager::GenerateRuleset(*group);
    if (!ruleset) state.SkipWithError("no rule set");
    benchmark::DoNotOptimize(ruleset.get());
  }
}
BENCHMARK(BM_BuildGeneratedRuleSet)->Unit(benchmark::kMicrosecond);

// The first level alone, as the page asks for it first: the parts' Level
// values, each a grouping node, at 100,000 and 1,000,000 parts.
GeneratedProject& ProjectOfParts(int64_t parts) {
  if (parts <= int64_t(Assemblies) * PartsPerAssembly) return Project();
  static GeneratedProject million(250000, 4, "clx-bench-rules-million.kyn");
  return million;
}

void BM_GeneratedTreeFirstLevel(benchmark::State& state) {
  GeneratedProject& p = ProjectOfParts(state.range(0));
  RulesDrivenQoPresentationManager& engine = IQoPresentationManager::GetManager();
  Json::Value const options = Options(p.rulesetId);
  // Untimed first level: see the whole tree's benchmark.
  size_t nodes = engine.GetRootNodes(*p.db, PageOptions(), options).get().size();
  for (auto _ : state) nodes = engine.GetRootNodes(*p.db, PageOptions(), options).get().size();
  if (nodes == 0) state.SkipWithError("no first level");
  state.counters["nodes"] = double(nodes);
}
BENCHMARK(BM_GeneratedTreeFirstLevel)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The same level in one statement: the parts' Level values and their counts.
void BM_RawGroupByLevel(benchmark::State& state) { RunRawGroupByLevel(state, ProjectOfParts(state.range(0))); }
BENCHMARK(BM_RawGroupByLevel)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

bool const FirstLevelRatios =
    RegisterBenchRatio({"generated tree, first level of 2 properties", "100,000 parts",
                        "BM_GeneratedTreeFirstLevel/100000", "BM_RawGroupByLevel/100000"}) &&
    RegisterBenchRatio({"generated tree, first level of 2 properties", "1,000,000 parts",
                        "BM_GeneratedTreeFirstLevel/1000000", "BM_RawGroupByLevel/1000000"}) &&
    // Growth: the larger size against the one 10x smaller (goal: at most 12x).
    RegisterBenchRatio({"growth: first level of a generated tree", "1,000,000 vs 100,000 parts",
                        "BM_GeneratedTreeFirstLevel/1000000", "BM_GeneratedTreeFirstLevel/100000"});

bool const LocateRatio = RegisterBenchRatio(
    {"LocateRuleSets served from the cache", "1 generated group", "BM_LocateRuleSetsFromCache", "BM_BuildGeneratedRuleSet"});

}  // namespace
