// The selection sets: one per database, looked up by the database's address.
#include "Clustrel/host/Selection.h"

#include <map>
#include <memory>
#include <mutex>

#include "Clustrel/host/KynClientApp.h"
#include "Host/KynClientFx/SelectionRegistry.h"

namespace {

struct Selections {
  std::mutex mutex;
  std::map<KynDb const*, std::unique_ptr<SelectionSetManager>> byDb;
  SelectionSetManager none;
};

Selections& State() {
  static Selections selections;
  return selections;
}

}  // namespace

SelectionSetManager& SelectionSetManager::GetManager() {
  KynDb* project = KynClientApp::App().Project();
  return project ? GetManager(*project) : SelectionRegistry::NoProjectSelection();
}

SelectionSetManager& SelectionSetManager::GetManager(KynDb& db) {
  Selections& selections = State();
  std::lock_guard<std::mutex> lock(selections.mutex);
  std::unique_ptr<SelectionSetManager>& manager = selections.byDb[&db];
  if (!manager) manager = std::make_unique<SelectionSetManager>();
  return *manager;
}

SelectionSetManager& SelectionRegistry::NoProjectSelection() { return State().none; }

void SelectionRegistry::Forget(KynDb& db) {
  Selections& selections = State();
  std::lock_guard<std::mutex> lock(selections.mutex);
  selections.byDb.erase(&db);
}
