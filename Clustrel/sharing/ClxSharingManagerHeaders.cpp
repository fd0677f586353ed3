// Lazy loading of the sharing module's header list: headers for the open
// project's never-exported groups and for the sharing client's cached items,
// each loaded once and tried again on the next request after a failure.
#include <cerrno>
#include <cstdlib>

#include "Clustrel/dispatch/ClxJsonReaders.h"
#include "Clustrel/host/KynClientApp.h"
#include "Clustrel/sharing/ClxSharingManager.h"
#include "Clustrel/sharing/ClxSharingTasks.h"
#include "Clustrel/store/ClxManager.h"

namespace {

// A group that was never exported is its own identity ("DataId" is its element
// id, letter case aside) and has no dump yet.
bool IsNeverExported(Json::Value const& entry) {
  Utf8String const objectId = ClxJson::ReadText(ClxJson::Member(entry, "ObjectId"));
  Utf8String const dataId = ClxJson::ReadText(ClxJson::Member(entry, "DataId"));
  return ClxJson::ReadText(ClxJson::Member(entry, "LastDumpId")).empty() && objectId.EqualsI(dataId.c_str());
}

// The header key of a never-exported group is its id text read as hexadecimal
// digits. False when the text starts with no such digit or does not fit.
bool ReadHeaderInstanceId(Utf8String const& text, uint64_t& out) {
  char* end = nullptr;
  errno = 0;
  unsigned long long const value = std::strtoull(text.c_str(), &end, 16);
  if (end == text.c_str() || errno == ERANGE || text.find('-') != Utf8String::npos) return false;
  out = value;
  return true;
}

}  // namespace

int ClxSharingManager::CollectShareableItemHeaders(Json::Value& out) {
  ClxSharingManager* manager = GetSharedPointer();
  if (!manager || !KynClientApp::App().Project()) return 0;
  if (!manager->localItemsLoaded && !manager->cachedItemsLoaded) manager->module->ClearHeaders();
  bool const reload = !manager->localItemsLoaded || !manager->cachedItemsLoaded;
  if (!manager->localItemsLoaded) LoadLocalItems();
  if (!manager->cachedItemsLoaded) LoadCachedItems();
  // The project database is brought in step with this list: a list missing
  // either part would make every project copy of the missing part look stale.
  bool const complete = manager->localItemsLoaded && manager->cachedItemsLoaded;
  if (reload && complete && manager->syncProjectDatabase) out["data"] = manager->module->GetHeadersJson();
  return 0;
}

int ClxSharingManager::LoadLocalItems() {
  ClxSharingManager* manager = GetSharedPointer();
  KynDb* project = KynClientApp::App().Project();
  if (!manager || !project) return Failure;
  RefCountedCPtr<CustomGroupFolder> root = ClxManager::GetRootCustomGroupFolder(*project);
  if (!root) return Failure;
  Json::Value listing;
  if (ClxManager::QueryCustomGroups(*root, listing) != 0) return Failure;
  Json::Value const& groups = ClxJson::Member(listing, "data");
  manager->module->ReserveHeaders(groups.size());
  for (Json::Value const& entry : groups) {
    if (!IsNeverExported(entry)) continue;
    Utf8String const objectId = ClxJson::ReadText(ClxJson::Member(entry, "ObjectId"));
    uint64_t instanceId = 0;
    if (!ReadHeaderInstanceId(objectId, instanceId)) continue;
    auto header = std::make_shared<Tamsync::SharingHeader>(Utf8String(), manager->module);
    header->SetKey(QoInstanceKey(0, instanceId));
    header->SetName(ClxJson::ReadText(ClxJson::Member(entry, "Name")));
    header->SetCategory("Group");
    header->SetIsShared(false);
    header->SetIsMine(true);
    header->SetIdTriple(objectId + ":");
    manager->module->InsertHeader(std::move(header));
  }
  manager->localItemsLoaded = true;
  return 0;
}

int ClxSharingManager::LoadCachedItems() {
  ClxSharingManager* manager = GetSharedPointer();
  if (!manager) return Failure;
  Tamsync::CachedItemsTask const task = Tamsync::SharingClient::GetInstance().GetCachedItems(manager->module, "", "");
  if (!ClxSharingTasks::Succeeded(task)) return Failure;
  auto const& items = task.GetResult().items;
  if (items) {
    manager->module->ReserveHeaders(items->size());
    for (Tamsync::SharingHeaderPtr const& header : *items) {
      // Another user's items are listed at the top level: their folders need not be visible here.
      if (!header->IsMine()) {
        manager->module->NoteOwnersParent(header->GetKey(), header->GetParentKey());
        header->SetParentKey(QoInstanceKey());
      }
      manager->module->InsertHeader(header);
    }
  }
  manager->cachedItemsLoaded = true;
  return RefreshParentId();
}
