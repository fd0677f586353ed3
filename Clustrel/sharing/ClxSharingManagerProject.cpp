// The sharing manager around each project: what the user interface learns when
// a project opens and closes, and the headers that belong to one project only.
#include <vector>

#include "Clustrel/host/KynClientApp.h"
#include "Clustrel/host/QoPresentation.h"
#include "Clustrel/host/UiState.h"
#include "Clustrel/sharing/ClxSharingManager.h"

namespace {

// Headers of never-exported groups (class id 0), and the imports that failed,
// describe the project they were loaded from. Left in the list, the next project would be listed with them,
// and its own never-exported groups, lacking headers, would be taken for stale
// copies and deleted by the next synchronisation.
void DropProjectHeaders() {
  ClxSharingManager* manager = ClxSharingManager::GetSharedPointer();
  if (!manager) return;
  for (Tamsync::SharingHeaderPtr const& header : manager->module->GetHeaders())
    if (header->GetKey().GetClassId() == 0) manager->module->RemoveHeader(header);
  manager->localItemsLoaded = false;
  // Another project may take what this one could not.
  manager->failedImports.clear();
}

bool IsGroupTreeRuleSet(Utf8String const& rulesetId) {
  return rulesetId.find("AdvancedQueryClx") != Utf8String::npos || rulesetId.find("CustomGroup") != Utf8String::npos;
}

}  // namespace

int ClxSharingManager::OnProjectOpen(bool, Utf8String) {
  KynDb const* project = KynClientApp::App().Project();
  bool const readonly = project && project->IsReadonly();
  KynClientFxCommon::AbstractUiState().SetValue("Clx_UI_ReadOnlyProject", Json::Value(readonly));
  DropProjectHeaders();
  return 0;
}

int ClxSharingManager::OnProjectClose() {
  KynClientApp& app = KynClientApp::App();
  if (!app.Project()) return 0;
  if (IQoPresentationManager::IsActive()) {
    IRulesetLocaterManager& locaters = IQoPresentationManager::GetManager().GetLocaters();
    std::vector<Utf8String> const ids = locaters.GetRuleSetIds();
    for (Utf8String const& id : ids)
      if (IsGroupTreeRuleSet(id)) locaters.InvalidateCache(id.c_str());
  }
  app.Messages().SendMessage(JsonMessage("Clx.OnProjectClose", Json::Value(Json::objectValue), false));
  DropProjectHeaders();
  return 0;
}
