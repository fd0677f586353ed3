// The generated group's project of the tree benchmarks.
#include "support/GeneratedProject.h"

#include <sqlite3.h>

#include <cstdio>
#include <filesystem>

#include "Clustrel/host/QoPresentation.h"
#include "Clustrel/host/Strathel.h"
#include "Clustrel/rules/GeneratedClxManager.h"
#include "Host/KynClientFx/HostClientApp.h"
#include "Host/KynClientFx/HostLogging.h"
#include "Host/Sample/ReferenceProject.h"

// Builds the project that the tree benchmarks share and times a plain SQL baseline against it. The
// constructor creates the file, makes it the application's project, stores one group, gives that
// group its property list and registers the locater. The order matters: the property list and the
// ruleset id both need the group's element id, which exists only after the insert.
// RunRawGroupByLevel then queries the same database directly through SQLite.
GeneratedProject::GeneratedProject(int assemblies, int partsPerAssembly, char const* fileName)
    : parts(assemblies * partsPerAssembly) {
  HostLogging::EnableStderr(false);
  path = (std::filesystem::temp_directory_path() / fileName).string();
  // SQLite's side files go too, so a write-ahead log left by an earlier run cannot sit beside the
  // new database.
  for (char const* suffix : {"", "-wal", "-shm"}) std::remove((path + suffix).c_str());
  ReferenceProjectOptions options;
  options.assemblies = assemblies;
  options.partsPerAssembly = partsPerAssembly;
  db = SqliteDb::Create(path.c_str(), ReferenceProjectGuid(options));
  ReferenceProject const project = BuildReferenceProject(*db, options);
  // The application gets a raw pointer; db keeps the ownership.
  HostClientApp::App().SetProject(db.get());

  RefCountedPtr<CustomGroup> created =
      CustomGroup::Create(*CustomGroupFolder::Get(*db, project.rootFolder), 0, KynCode::CreateEmpty());
  created->SetUserLabel("By level and zone");
  GeneratedClxManager::CreateGroupEntry(*created);
  group = created->Insert()->GetElementId();
  db->SaveChanges("benchmark group");
  Json::Value properties(Json::arrayValue);
  for (char const* name : {"Level", "Zone"}) {
    Json::Value property(Json::objectValue);
    property["className"] = "ConstructionPartInfo";
    property["name"] = name;
    properties.append(property);
  }
  GeneratedClxManager::SetGroupProperties(*CustomGroup::GetForEdit(*db, group), properties);
  rulesetId = GeneratedClxManager::RuleSetId(group);

  locater = GeneratedClxRuleSetLocater::Create();
  IQoPresentationManager::GetManager().GetLocaters().RegisterLocater(locater);
}

void RunRawGroupByLevel(benchmark::State& state, GeneratedProject& p) {
  QoSchemaManager const& schemas = p.db->Schemas();
  sqlite3_stmt* statement = nullptr;
  // ?1 is the class of the parts and ?2 that of the joined aspect. Parts whose aspect has no Level
  // share one NULL row, so they still count.
  sqlite3_prepare_v2(p.db->GetConnection(),
                     "SELECT json_extract(a.Properties, '$.Level') AS L, COUNT(*) FROM Element e "
                     "JOIN Aspect a ON a.ElementId = e.Id AND a.ClassId = ?2 WHERE e.ClassId = ?1 GROUP BY L ORDER BY L",
                     -1, &statement, nullptr);
  int64_t parts = 0;
  auto const run = [&] {
    // Starts again at zero, so the check at the end sees one run's total and not the sum over the
    // iterations.
    parts = 0;
    sqlite3_bind_int64(statement, 1, int64_t(schemas.GetClassId("ConstructionPlanning", "ConstructionPart")));
    sqlite3_bind_int64(statement, 2, int64_t(schemas.GetClassId("voDesignData", "ConstructionPartInfo")));
    while (sqlite3_step(statement) == SQLITE_ROW) parts += sqlite3_column_int64(statement, 1);
    // A stepped statement must be reset before the next run can bind its parameters again.
    sqlite3_reset(statement);
  };
  run();   // untimed, as the engine's first level before its timed ones
  for (auto _ : state) run();
  sqlite3_finalize(statement);
  // Not a test for equality, since p.parts leaves out the loose parts, which the statement may
  // count as well.
  if (parts < p.parts) state.SkipWithError("the statement misses parts");
}
