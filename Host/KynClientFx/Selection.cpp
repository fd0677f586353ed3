// The selections of the current application: the open project's (kept by its
// project scope), those of other databases, and the one used while no project
// is open.
#include "Host/KynClientFx/HostClientApp.h"

SelectionSetManager& SelectionSetManager::GetManager() { return SelectionRegistry::Current(); }

SelectionSetManager& SelectionSetManager::GetManager(KynDb& db) { return SelectionRegistry::Of(db); }

HostSelection& SelectionRegistry::Current() {
  HostClientApp& app = HostClientApp::App();
  HostProject* project = app.OpenedProject();
  return project ? project->Selection() : app.NoProjectSelection();
}

HostSelection& SelectionRegistry::Of(KynDb& db) { return HostClientApp::App().SelectionOf(db); }

HostSelection& SelectionRegistry::NoProjectSelection() { return HostClientApp::App().NoProjectSelection(); }

void SelectionRegistry::Forget(KynDb& db) { HostClientApp::App().ForgetSelection(db); }
