// Creating shared folder and group items, and copying them: a folder with
// everything below it, a group with its file, the top item under a copy name.
#include <set>

#include "Clustrel/dispatch/ClxJsonReaders.h"
#include "Clustrel/host/NvGuid.h"
#include "Clustrel/host/UiState.h"
#include "Clustrel/sharing/ClxSharingManager.h"
#include "Clustrel/sharing/ClxSharingTasks.h"

using ClxSharingTasks::Fail;
using ClxSharingTasks::Id;
using ClxSharingTasks::Succeeded;

namespace {

// Items are placed only in folders of the user's own: in another user's folder
// an item would be seen by neither user where it was put (each user's view
// lists other users' items at the top level), and under a key that names
// nothing it would not be seen at all.
bool IsOwnFolder(Tamsync::SharingHeaderPtr const& header) {
  return header && header->IsMine() && header->GetCategory() == "Folder";
}

// Whether the walk below child comes back to folder: only where parent links
// run in a circle (store content that is damaged or crafted). Copying such a
// child would copy folder again inside its own copy, without end.
bool LeadsBackTo(ClxSharingModule::ChildIndex const& index, QoInstanceKey const& child, QoInstanceKey const& folder) {
  ClxSharingModule::KeySet below;
  ClxSharingModule::CollectChildKeys(index, child, true, below);
  return below.contains(folder);
}

}  // namespace

int ClxSharingManager::CreateShareableItem(Utf8String const& category, Utf8String const& name,
                                           QoInstanceKey const& parentKey, Json::Value const& data,
                                           QoInstanceKey* newKey) {
  char const* const where = "ClxSharingManager::CreateShareableItem";
  char const* const failed = "Failed to create sharing data for clustrel: %s";
  ClxSharingManager* manager = GetSharedPointer();
  if (!manager) {
    Fail(where, failed, name.c_str());
    return Failure;
  }
  Utf8String const user = KynClientFxCommon::AbstractUiState().GetValue("VarnexConnect_UserId", "");
  auto header = std::make_shared<Tamsync::SharingHeader>(user, manager->module);
  QoInstanceKey const parent = ClxSharingModule::TopLevelOr(parentKey);
  header->SetName(name);
  header->SetCategory(category);
  header->SetParentKey(parent);
  header->SetItemGuid(NvGuid::Create().ToString());
  header->SetIsMine(true);

  Json::Value const& fileData = ClxJson::Member(data, "FileData");
  Utf8String const lastDumpId = ClxJson::ReadText(ClxJson::Member(fileData, "LastDumpId"));
  Utf8String parentDataId;
  if (parent != QoInstanceKey()) {
    Tamsync::SharingHeaderPtr const parentHeader = manager->module->GetHeader(parent);
    if (!IsOwnFolder(parentHeader)) {
      Fail(where, failed, name.c_str());
      return Failure;
    }
    parentDataId = ClxSharingModule::GetDataId(parentHeader->GetIdTriple());
  }
  // A colon inside a part would shift the parts of the triple read back later.
  if (!ClxSharingModule::IsTriplePart(lastDumpId) || !ClxSharingModule::IsTriplePart(parentDataId)) {
    Fail(where, failed, name.c_str());
    return Failure;
  }
  header->SetIdTriple(ClxSharingModule::MakeIdTriple(header->GetItemGuid(), parentDataId, lastDumpId));

  if (!Succeeded(Tamsync::SharingClient::GetInstance().CreateItem(header, fileData))) {
    Fail(where, failed, name.c_str());
    return Failure;
  }
  manager->module->InsertHeader(header);
  if (newKey) *newKey = header->GetKey();
  return 0;
}

int ClxSharingManager::CreateShareableFolder(Utf8String const& name, QoInstanceKey const& parentKey,
                                             QoInstanceKey* newKey) {
  return CreateShareableItem("Folder", name, parentKey, Json::Value(), newKey);
}

int ClxSharingManager::CreateShareableGroup(Utf8String const& name, QoInstanceKey const& parentKey,
                                            QoInstanceKey* newKey) {
  return CreateShareableItem("Group", name, parentKey, Json::Value(), newKey);
}

int ClxSharingManager::MakeShareableCopyName(Utf8String const& name, Utf8String const& category,
                                             QoInstanceKey const& targetKey, Utf8String& out) {
  // The first candidate that no sibling of the category bears, in the order
  // " - Copy", " - Copy (1)", " - Copy (2)", ...
  std::set<Utf8String> taken;
  if (ClxSharingManager* manager = GetSharedPointer()) {
    KeySet children;
    ClxSharingModule::CollectChildKeys(manager->module->BuildChildIndex(), targetKey, false, children);
    for (Tamsync::SharingHeaderPtr const& header : manager->module->GetHeaders())
      if (children.contains(header->GetKey()) && header->GetCategory() == category) taken.insert(header->GetName());
  }
  Utf8String candidate = name + " - Copy";
  for (int counter = 1; taken.contains(candidate); ++counter)
    candidate = Utf8PrintfString("%s%s%d%s", name.c_str(), " - Copy (", counter, ")");
  out = candidate;
  return 0;
}

int ClxSharingManager::CopyShareableFolderOrGroup(QoInstanceKey const& sourceKey, KeySet& newKeys) {
  ClxSharingManager* manager = GetSharedPointer();
  Tamsync::SharingHeaderPtr const source = manager ? manager->module->GetHeader(sourceKey) : nullptr;
  if (!source) {
    Fail("ClxSharingManager::CopyShareableFolderOrGroup", "Failed to get sharing data for folder or group: %llu",
         Id(sourceKey));
    return Failure;
  }
  if (CopyShareableItem(sourceKey, source->GetParentKey(), false, newKeys) != 0) {
    Fail("ClxSharingManager::CopyShareableFolderOrGroup", "Failed to copy folder or group: %llu", Id(sourceKey));
    return Failure;
  }
  return 0;
}

int ClxSharingManager::CopyShareableItem(QoInstanceKey const& sourceKey, QoInstanceKey const& targetKey, bool keepName,
                                         KeySet& newKeys) {
  ClxSharingManager* manager = GetSharedPointer();
  Tamsync::SharingHeaderPtr const source = manager ? manager->module->GetHeader(sourceKey) : nullptr;
  if (!source) {
    Fail("ClxSharingManager::CopyShareableItem", "Failed to get sharing data for folder or group: %llu", Id(sourceKey));
    return Failure;
  }
  if (source->GetCategory() == "Folder") {
    if (CopyShareableFolder(sourceKey, targetKey, keepName, newKeys) != 0) {
      Fail("ClxSharingManager::CopyShareableItem", "Failed to copy sharing folder: %llu", Id(sourceKey));
      return Failure;
    }
  } else if (source->GetCategory() == "Group") {
    QoInstanceKey copy;
    if (CopyShareableGroup(sourceKey, targetKey, keepName, &copy) != 0) {
      Fail("ClxSharingManager::CopyShareableItem", "Failed to copy sharing group: %llu", Id(sourceKey));
      return Failure;
    }
    newKeys.insert(copy);
  }
  return 0;
}

int ClxSharingManager::CopyShareableFolder(QoInstanceKey const& sourceKey, QoInstanceKey const& targetKey,
                                           bool keepName, KeySet& newKeys) {
  ClxSharingManager* manager = GetSharedPointer();
  Tamsync::SharingHeaderPtr const source = manager ? manager->module->GetHeader(sourceKey) : nullptr;
  if (!source) {
    Fail("ClxSharingManager::CopyShareableFolder", "Failed to get sharing data for folder or group: %llu",
         Id(sourceKey));
    return Failure;
  }
  if (source->GetCategory() != "Folder") return Failure;
  Utf8String name = source->GetName();
  if (!keepName) MakeShareableCopyName(source->GetName(), "Folder", targetKey, name);
  QoInstanceKey folder;
  if (CreateShareableItem("Folder", name, targetKey, Json::Value(), &folder) != 0) {
    Fail("ClxSharingManager::CopyShareableFolder", "Failed to copy folder:");
    return Failure;
  }
  newKeys.insert(folder);
  // Another user's folder is copied with what its owner put in it and shared.
  KeySet children;
  ClxSharingModule::ChildIndex const index =
      source->IsMine() ? manager->module->BuildChildIndex() : manager->module->BuildOwnersChildIndex();
  ClxSharingModule::CollectChildKeys(index, sourceKey, false, children);
  for (QoInstanceKey const& child : children) {
    if (LeadsBackTo(index, child, sourceKey)) continue;
    if (CopyShareableItem(child, folder, true, newKeys) != 0) {
      Fail("ClxSharingManager::CopyShareableFolder", "Failed to copy child folders or child groups:");
      return Failure;
    }
  }
  return 0;
}

int ClxSharingManager::CopyShareableGroup(QoInstanceKey const& sourceKey, QoInstanceKey const& targetKey, bool keepName,
                                          QoInstanceKey* newKey) {
  ClxSharingManager* manager = GetSharedPointer();
  Tamsync::SharingHeaderPtr const source = manager ? manager->module->GetHeader(sourceKey) : nullptr;
  if (!source) {
    Fail("ClxSharingManager::CopyShareableGroup", "Failed to get sharing data for folder or group: %llu",
         Id(sourceKey));
    return Failure;
  }
  if (source->GetCategory() != "Group") return Failure;
  Utf8String name = source->GetName();
  if (!keepName) MakeShareableCopyName(source->GetName(), "Group", targetKey, name);
  // Only a file that says which export it is travels with the copy; the name
  // "LastDumpId" inside some other text of the file does not count.
  Json::Value data;
  if (Succeeded(Tamsync::SharingClient::GetInstance().GetCachedFile(source))) {
    Json::Value const& file = source->GetFileData();
    if (file.isObject() && file.isMember("LastDumpId")) data["FileData"] = file;
  }
  return CreateShareableItem("Group", name, targetKey, data, newKey);
}
