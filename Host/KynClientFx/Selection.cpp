// The selection sets: one per database, looked up by the database's address.
#include "Host/KynClientFx/SelectionRegistry.h"

#include <map>
#include <memory>
#include <mutex>

#include "Clustrel/host/KynClientApp.h"

namespace {

struct Selections {
  std::mutex mutex;
  std::map<KynDb const*, std::unique_ptr<HostSelection>> byDb;
  HostSelection none;
};

Selections& State() {
  static Selections selections;
  return selections;
}

}  // namespace

SelectionSetManager& SelectionSetManager::GetManager() { return SelectionRegistry::Current(); }

SelectionSetManager& SelectionSetManager::GetManager(KynDb& db) { return SelectionRegistry::Of(db); }

HostSelection& SelectionRegistry::Current() {
  KynDb* project = KynClientApp::App().Project();
  return project ? Of(*project) : NoProjectSelection();
}

HostSelection& SelectionRegistry::Of(KynDb& db) {
  Selections& selections = State();
  std::lock_guard<std::mutex> lock(selections.mutex);
  std::unique_ptr<HostSelection>& selection = selections.byDb[&db];
  if (!selection) selection = std::make_unique<HostSelection>();
  return *selection;
}

HostSelection& SelectionRegistry::NoProjectSelection() { return State().none; }

void SelectionRegistry::Forget(KynDb& db) {
  Selections& selections = State();
  std::lock_guard<std::mutex> lock(selections.mutex);
  selections.byDb.erase(&db);
}
