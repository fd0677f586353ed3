// Deleting, renaming and sharing shared items, and re-attaching own items whose
// parent key went stale. A header is changed in place and put back as it was
// when the sharing client refuses to store it, so the list never shows what
// the store does not hold.
#include <utility>
#include <vector>

#include "Clustrel/sharing/ClxSharingManager.h"
#include "Clustrel/sharing/ClxSharingTasks.h"

using ClxSharingTasks::Fail;
using ClxSharingTasks::Id;
using ClxSharingTasks::Succeeded;

namespace {

Tamsync::SharingHeaderPtr HeaderOf(QoInstanceKey const& key) {
  ClxSharingManager* manager = ClxSharingManager::GetSharedPointer();
  return manager ? manager->module->GetHeader(key) : nullptr;
}

ClxSharingModule::KeySet DescendantsOf(QoInstanceKey const& key) {
  ClxSharingModule::KeySet descendants;
  if (ClxSharingManager* manager = ClxSharingManager::GetSharedPointer())
    ClxSharingModule::CollectChildKeys(manager->module->BuildChildIndex(), key, true, descendants);
  return descendants;
}

// Everything below key, each item after all items below it, siblings in key
// order. Deleting in this order, a failure midway leaves no item whose parent
// is gone: such an item would be shown nowhere and reached by no later delete.
std::vector<QoInstanceKey> DescendantsLeavesFirst(QoInstanceKey const& key) {
  std::vector<QoInstanceKey> order;
  ClxSharingManager* manager = ClxSharingManager::GetSharedPointer();
  if (!manager) return order;
  ClxSharingModule::ChildIndex const index = manager->module->BuildChildIndex();
  ClxSharingModule::KeySet seen{key};
  // (item, its children already pushed)
  std::vector<std::pair<QoInstanceKey, bool>> pending{{key, false}};
  while (!pending.empty()) {
    auto& [current, expanded] = pending.back();
    if (expanded) {
      if (current != key) order.push_back(current);
      pending.pop_back();
      continue;
    }
    expanded = true;
    QoInstanceKey const parent = current;
    auto const found = index.find(ClxSharingModule::TopLevelOr(parent));
    if (found == index.end()) continue;
    // Pushed in reverse so that the lowest key comes off first.
    for (auto child = found->second.rbegin(); child != found->second.rend(); ++child)
      if (seen.insert(*child).second) pending.emplace_back(*child, false);
  }
  return order;
}

// Sets the shared flag and stores it; false (flag as it was) when refused.
bool StoreShared(Tamsync::SharingHeaderPtr const& header, bool shared) {
  bool const before = header->IsShared();
  header->SetIsShared(shared);
  if (ClxSharingManager::PersistShareableItem(header) == 0) return true;
  header->SetIsShared(before);
  return false;
}

// The folder an own item with a stale parent key belongs in: an own folder,
// other than the item, whose DataId is the item's ParentDataId.
Tamsync::SharingHeaderPtr FindParentFolder(Tamsync::SharingHeaderPtr const& item) {
  Utf8String const parentDataId = ClxSharingModule::GetParentDataId(item->GetIdTriple());
  if (parentDataId.empty()) return nullptr;
  for (Tamsync::SharingHeaderPtr const& header : ClxSharingManager::GetSharedPointer()->module->GetHeaders()) {
    if (header->GetKey() == item->GetKey() || !header->IsMine() || header->GetCategory() != "Folder") continue;
    if (ClxSharingModule::GetDataId(header->GetIdTriple()) == parentDataId) return header;
  }
  return nullptr;
}

}  // namespace

int ClxSharingManager::DeleteShareableFolderOrGroup(QoInstanceKey const& key) {
  // A key that names no item has nothing below it; walked anyway, a key with
  // instance id 0 would stand for the top level and take everything there.
  std::vector<QoInstanceKey> const below = HeaderOf(key) ? DescendantsLeavesFirst(key) : std::vector<QoInstanceKey>();
  for (QoInstanceKey const& descendant : below) {
    if (DeleteShareableItem(descendant) != 0) {
      Fail("ClxSharingManager::DeleteShareableFolderOrGroup",
           "Failed to delete sharing data for child folder or childgroup: %llu", Id(descendant));
      return Failure;
    }
  }
  if (DeleteShareableItem(key) != 0) {
    Fail("ClxSharingManager::DeleteShareableFolderOrGroup", "Failed to delete sharing data for folder or group: %llu",
         Id(key));
    return Failure;
  }
  return 0;
}

int ClxSharingManager::DeleteShareableItem(QoInstanceKey const& key) {
  Tamsync::SharingHeaderPtr const header = HeaderOf(key);
  if (!header) {
    Fail("ClxSharingManager::DeleteShareableItem", "Failed to get sharing data for folder or group: %llu", Id(key));
    return Failure;
  }
  if (!Succeeded(Tamsync::SharingClient::GetInstance().DeleteItem(header))) {
    Fail("ClxSharingManager::DeleteShareableItem", "Failed to delete sharing data for folder or group: %llu", Id(key));
    return Failure;
  }
  GetSharedPointer()->module->RemoveHeader(header);
  return 0;
}

int ClxSharingManager::RenameShareableItem(QoInstanceKey const& key, Utf8String const& name) {
  Tamsync::SharingHeaderPtr const header = HeaderOf(key);
  if (!header) {
    Fail("ClxSharingManager::RenameShareableItem", "Failed to get sharing data for folder or group: %s", name.c_str());
    return Failure;
  }
  Utf8String const before = header->GetName();
  if (before != name) header->SetName(name);
  // Stored even when the name is the same.
  if (PersistShareableItem(header) != 0) {
    header->SetName(before);
    Fail("ClxSharingManager::RenameShareableItem", "Failed to save sharing data for folder or group: %s", name.c_str());
    return Failure;
  }
  return 0;
}

int ClxSharingManager::ShareShareableItem(QoInstanceKey const& key) {
  Tamsync::SharingHeaderPtr const header = HeaderOf(key);
  if (!header) {
    Fail("ClxSharingManager::ShareShareableItem", "Failed to get sharing data for folder or group: %llu", Id(key));
    return Failure;
  }
  bool const shared = !header->IsShared();
  if (!StoreShared(header, shared)) {
    Fail("ClxSharingManager::ShareShareableItem", "Failed to save sharing data for folder or group: %llu", Id(key));
    return Failure;
  }
  // Everything below takes the item's new value; it is not inverted.
  for (QoInstanceKey const& descendant : DescendantsOf(key)) {
    Tamsync::SharingHeaderPtr const child = HeaderOf(descendant);
    if (!child) {
      Fail("ClxSharingManager::ShareShareableItem", "Failed to get sharing data for child folder or child group: %llu",
           Id(descendant));
      return Failure;
    }
    if (!StoreShared(child, shared)) {
      Fail("ClxSharingManager::ShareShareableItem", "Failed to save sharing data for child folder or child group: %llu",
           Id(descendant));
      return Failure;
    }
  }
  return 0;
}

int ClxSharingManager::RefreshParentId() {
  ClxSharingManager* manager = GetSharedPointer();
  if (!manager) return 0;
  for (Tamsync::SharingHeaderPtr const& header : manager->module->GetHeaders()) {
    QoInstanceKey const parent = header->GetParentKey();
    if (!header->IsMine() || parent.GetClassId() == 0 || parent.GetInstanceId() == 0) continue;
    if (manager->module->GetHeader(parent)) continue;
    Tamsync::SharingHeaderPtr const folder = FindParentFolder(header);
    if (!folder) continue;
    header->SetParentKey(QoInstanceKey(parent.GetClassId(), folder->GetKey().GetInstanceId()));
    if (PersistShareableItem(header) != 0) {
      header->SetParentKey(parent);
      Fail("ClxSharingManager::RefreshParentId", "Failed to refresh sharing data for folder or group: %s",
           header->GetCategory().c_str());
    }
  }
  return 0;
}
