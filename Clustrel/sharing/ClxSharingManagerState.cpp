// The process-wide sharing manager: creating and freeing the instance, the one
// registration of a module with the sharing client per start (taken back at the
// stop), and the notification that shared data changed.
#include <memory>

#include "Clustrel/host/KynClientApp.h"
#include "Clustrel/sharing/ClxSharingManager.h"

namespace {

std::unique_ptr<ClxSharingManager>& Instance() {
  static std::unique_ptr<ClxSharingManager> instance;
  return instance;
}

// True at load; a module is registered only while it is, so a second
// Initialize without an Uninitialize leaves the first module registered.
bool registrationPending = true;

}  // namespace

bool ClxSharingManager::IsInitialized() { return Instance() != nullptr; }

ClxSharingManager* ClxSharingManager::GetSharedPointer() { return Instance().get(); }

void ClxSharingManager::Initialize(bool syncProjectDatabase) {
  Instance().reset();
  auto manager = std::make_unique<ClxSharingManager>();
  manager->module = std::make_shared<ClxSharingModule>();
  manager->syncProjectDatabase = syncProjectDatabase;
  if (registrationPending) {
    Tamsync::SharingClient::GetInstance().RegisterSharingModule(manager->module);
    registrationPending = false;
  }
  Instance() = std::move(manager);
}

void ClxSharingManager::Uninitialize() {
  // The client would otherwise keep every stopped module and tell each of
  // them of every later sync.
  if (Instance()) Tamsync::SharingClient::GetInstance().UnregisterSharingModule(Instance()->module);
  Instance().reset();
  registrationPending = true;
}

void ClxSharingManager::NotifySyncOccurred() {
  KynClientApp& app = KynClientApp::App();
  if (!app.Project()) return;
  app.Messages().SendMessage(JsonMessage("Clx.SharingQuery.OnSyncOccured", Json::Value(Json::objectValue), false));
}

Tamsync::SharingHeaderPtr ClxSharingManager::FindHeaderByDataId(Utf8String const& dataId) {
  ClxSharingManager* manager = GetSharedPointer();
  if (!manager) return nullptr;
  for (Tamsync::SharingHeaderPtr const& header : manager->module->GetHeaders())
    if (ClxSharingModule::GetDataId(header->GetIdTriple()) == dataId) return header;
  return nullptr;
}
