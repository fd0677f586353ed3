// The requests that create, copy, rename, share and delete shared items.
#include "Clustrel/dispatch/ClxJsonReaders.h"
#include "Clustrel/dispatch/ClxLog.h"
#include "Clustrel/dispatch/ClxTextCheck.h"
#include "Clustrel/host/KynClientApp.h"
#include "Clustrel/sharing/ClxSharingManager.h"
#include "Clustrel/sharing/ClxSharingQuery.h"
#include "Clustrel/sharing/ClxSharingQueryRequest.h"

using namespace ClxSharingRequest;

namespace {

constexpr char const* ItemMembers[] = {"ObjectId", "FromWexbus", nullptr};
constexpr char const* CreateMembers[] = {"Name", "ParentId", nullptr};
constexpr char const* RenameMembers[] = {"ObjectId", "FromWexbus", "Name", nullptr};

bool FromSharingClient(Json::Value const& request) { return ClxJson::ReadFlag(ClxJson::Member(request, "FromWexbus")); }

Utf8String TextMember(Json::Value const& request, char const* name) {
  return ClxJson::ReadText(ClxJson::Member(request, name));
}

// Folders and groups are created the same way; only the manager call and the
// texts differ.
using CreateFn = int (*)(Utf8String const&, QoInstanceKey const&, QoInstanceKey*);

int CreateItem(Json::Value const& request, char const* label, CreateFn create, char const* sender,
               char const* failure) {
  Utf8String const where = Utf8String("ClxSharingQuery.") + label;
  if (!ValidateMembers(label, request, CreateMembers, nullptr)) {
    Error(where.c_str(), "Validation failed:)");
    return Failure;
  }
  if (!ClxText::Storable(ClxLog::Clustrel, where.c_str(), request, {"Name"})) return Failure;
  Utf8String const name = TextMember(request, "Name");
  QoInstanceKey created;
  if (create(name, ItemKey(ClxJson::Member(request, "ParentId")), &created) != 0) {
    Error(where.c_str(), failure, name.c_str());
    return Failure;
  }
  Json::Value body = SenderBody(sender);
  body["active"] = Json::UInt64(created.GetInstanceId());
  return SendHeaders(std::move(body));
}

}  // namespace

int ClxSharingQuery::HandleCopyShareableItem(Json::Value&, Json::Value const& request) {
  Info("Started copying Clustrel");
  if (!RequestIsValid(request, ItemMembers)) {
    Error("ClxSharingQuery.HandleCopyShareableItem", "Validation failed:)");
    return Failure;
  }
  if (!FromSharingClient(request)) {
    Error("ClxSharingQuery.HandleCopyShareableItem", "not from WEXBUS:)");
    return Failure;
  }
  ClxSharingManager::KeySet copies;
  if (ClxSharingManager::CopyShareableFolderOrGroup(ItemKey(ClxJson::Member(request, "ObjectId")), copies) != 0) {
    Error("ClxSharingQuery.HandleCopyShareableItem", "Failed to copy clustrel or folder:)");
    return Failure;
  }
  Json::Value body = SenderBody("Clx.SharingQuery.CopyShareableItem");
  body["data"] = HeadersJson();
  // Without a project there is nothing to mirror the copies into; the copies
  // themselves are made.
  if (KynClientApp::App().Project() && UpdateBimDb(body) != 0) {
    // The copies stay out of the store when the project refused them: left
    // there, they would come in with the next reload after a refused request,
    // and a retried copy would make another one. Later keys first, so a copied
    // folder's items go before the folder.
    for (auto copy = copies.rbegin(); copy != copies.rend(); ++copy) ClxSharingManager::DeleteShareableFolderOrGroup(*copy);
    Error("ClxSharingQuery.HandleCopyShareableItem", "Failed to copy clustrels into Bim database.)");
    return Failure;
  }
  SendHeaders(std::move(body));
  Info("Finished copying Clustrel");
  return 0;
}

int ClxSharingQuery::HandleCreateShareableFolder(Json::Value&, Json::Value const& request) {
  return CreateItem(request, "HandleCreateShareableFolder", &ClxSharingManager::CreateShareableFolder,
                    "Clx.SharingQuery.CreateShareableFolder", "Failed to create folder: %s)");
}

int ClxSharingQuery::HandleCreateShareableGroup(Json::Value&, Json::Value const& request) {
  Info("Started creating Clustrel");
  int const status = CreateItem(request, "HandleCreateShareableGroup", &ClxSharingManager::CreateShareableGroup,
                                "Clx.SharingQuery.CreateShareableGroup", "Failed to create group: %s)");
  if (status == 0) Info("Finished creating Clustrel");
  return status;
}

int ClxSharingQuery::HandleDeleteShareableItem(Json::Value&, Json::Value const& request) {
  if (!ValidateMembers("HandleDeleteShareableItem", request, ItemMembers, nullptr)) {
    Error("ClxSharingQuery.HandleDeleteShareableItem", "Validation failed:)");
    return Failure;
  }
  if (!FromSharingClient(request)) {
    Error("ClxSharingQuery.HandleDeleteShareableItem", "not from WEXBUS:)");
    return Failure;
  }
  QoInstanceKey const key = ItemKey(ClxJson::Member(request, "ObjectId"));
  // The items below a folder go first; when the folder itself then turns out
  // to be another user's, they would be gone for nothing. Only one's own
  // items have descendants in the list, so checking the top item suffices.
  Tamsync::SharingHeaderPtr const header = FindHeader(key);
  if ((header && !header->IsMine()) || ClxSharingManager::DeleteShareableFolderOrGroup(key) != 0) {
    Error("ClxSharingQuery.HandleDeleteShareableItem", "Failed to delete folder or group: %s)",
          TextMember(request, "ObjectId").c_str());
    return Failure;
  }
  return SendHeaders(SenderBody("Clx.SharingQuery.DeleteShareableItem"));
}

int ClxSharingQuery::HandleRenameShareableItem(Json::Value&, Json::Value const& request) {
  if (!ValidateMembers("RenameShareableItem", request, RenameMembers, nullptr)) {
    Error("ClxSharingQuery.HandleRenameShareableItem", "Validation failed:)");
    return Failure;
  }
  if (!FromSharingClient(request)) {
    Error("ClxSharingQuery.HandleRenameShareableItem", "not from WEXBUS:)");
    return Failure;
  }
  if (!ClxText::Storable(ClxLog::Clustrel, "ClxSharingQuery.HandleRenameShareableItem", request, {"Name"}))
    return Failure;
  Utf8String const name = TextMember(request, "Name");
  if (ClxSharingManager::RenameShareableItem(ItemKey(ClxJson::Member(request, "ObjectId")), name) != 0) {
    Error("ClxSharingQuery.HandleRenameShareableItem", "Failed to rename folder or group: %s)", name.c_str());
    return Failure;
  }
  return SendHeaders(SenderBody("Clx.SharingQuery.RenameShareableItem"));
}

int ClxSharingQuery::HandleShareShareableItem(Json::Value&, Json::Value const& request) {
  if (!ValidateMembers("ShareShareableItem", request, ItemMembers, nullptr)) {
    Error("ClxSharingQuery.HandleShareShareableItem", "Validation failed:)");
    return Failure;
  }
  if (!FromSharingClient(request)) {
    Error("ClxSharingQuery.HandleShareShareableItem", "not from WEXBUS:)");
    return Failure;
  }
  if (ClxSharingManager::ShareShareableItem(ItemKey(ClxJson::Member(request, "ObjectId"))) != 0) {
    Error("ClxSharingQuery.HandleShareShareableItem", "Failed to share or unshare folder or group: %s)",
          TextMember(request, "ObjectId").c_str());
    return Failure;
  }
  return SendHeaders(SenderBody("Clx.SharingQuery.ShareShareableItem"));
}
