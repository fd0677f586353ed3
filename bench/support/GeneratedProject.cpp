// The generated group's project of the tree benchmarks.
#include "support/GeneratedProject.h"

#include <cstdio>
#include <filesystem>

#include "Clustrel/host/QoPresentation.h"
#include "Clustrel/host/Strathel.h"
#include "Clustrel/rules/GeneratedClxManager.h"
#include "Host/KynClientFx/HostClientApp.h"
#include "Host/KynClientFx/HostLogging.h"
#include "Host/Sample/ReferenceProject.h"

GeneratedProject::GeneratedProject(int assemblies, int partsPerAssembly, char const* fileName)
    : parts(assemblies * partsPerAssembly) {
  HostLogging::EnableStderr(false);
  path = (std::filesystem::temp_directory_path() / fileName).string();
  for (char const* suffix : {"", "-wal", "-shm"}) std::remove((path + suffix).c_str());
  ReferenceProjectOptions options;
  options.assemblies = assemblies;
  options.partsPerAssembly = partsPerAssembly;
  db = SqliteDb::Create(path.c_str(), ReferenceProjectGuid(options));
  ReferenceProject const project = BuildReferenceProject(*db, options);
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
