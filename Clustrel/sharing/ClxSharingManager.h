// The sharing manager: the one process-wide object of sharing, which owns the
// library's sharing module and knows whether the module's header list is
// current, and the static operations that start and stop sharing, follow the
// open project, load the headers lazily and change shared items through the
// sharing client. Statuses: 0 success, 32768 failure. Every operation other
// than Initialize, Uninitialize, IsInitialized and GetSharedPointer needs an
// instance; without one it fails (or, for those that never fail, does nothing).
#pragma once

#include <json/json.h>

#include <map>
#include <memory>
#include <set>
#include <utility>

#include "Clustrel/sharing/ClxSharingModule.h"

struct ClxSharingManager {
  static constexpr int Failure = 32768;
  using KeySet = ClxSharingModule::KeySet;

  std::shared_ptr<ClxSharingModule> module;
  // A header reload by a header request also brings the project database in step.
  bool syncProjectDatabase = false;
  // The sharing client's cached items are in the module as headers.
  bool cachedItemsLoaded = false;
  // Every never-exported group of the open project has a header.
  bool localItemsLoaded = false;
  // (DataId, LastDumpId) of the items whose import into the open project failed:
  // tried again only once the item has another file.
  std::set<std::pair<Utf8String, Utf8String>> failedImports;

  // The instance, its start and stop (ClxSharingManagerState.cpp)
  static bool IsInitialized();
  // The instance, null when sharing is not initialised; no ownership passes.
  static ClxSharingManager* GetSharedPointer();
  // A new instance with a new module; the module is registered with the sharing
  // client on the first call after load and after every Uninitialize.
  static void Initialize(bool syncProjectDatabase);
  static void Uninitialize();
  // Posts "Clx.SharingQuery.OnSyncOccured" while a project is open.
  static void NotifySyncOccurred();
  // The first header, in list order, whose DataId is dataId; null when none.
  static Tamsync::SharingHeaderPtr FindHeaderByDataId(Utf8String const& dataId);

  // The open project (ClxSharingManagerProject.cpp)
  // Publishes "Clx_UI_ReadOnlyProject". The headers of never-exported groups
  // belong to the project, so they are dropped here and on close; always 0.
  static int OnProjectOpen(bool unused, Utf8String projectFileName);
  // Drops the group-tree rule sets and posts "Clx.OnProjectClose"; always 0.
  static int OnProjectClose();

  // Header loading (ClxSharingManagerHeaders.cpp)
  // Runs the loaders whose headers are not loaded. When that completed the list
  // and syncProjectDatabase is set, out["data"] = the header list; a list that
  // is still missing a part is never handed on. Always 0.
  static int CollectShareableItemHeaders(Json::Value& out);
  // Headers for the open project's groups that were never exported.
  static int LoadLocalItems();
  // Headers for the items in the sharing client's cache, then RefreshParentId.
  static int LoadCachedItems();

  // Creating and copying items (ClxSharingManagerCreate.cpp). A parent is one
  // of the user's own folder items or the top level (any key with instance id 0);
  // another parent, and a dump id with a colon, fail the creation.
  static int CreateShareableItem(Utf8String const& category, Utf8String const& name, QoInstanceKey const& parentKey,
                                 Json::Value const& data, QoInstanceKey* newKey);
  static int CreateShareableFolder(Utf8String const& name, QoInstanceKey const& parentKey, QoInstanceKey* newKey);
  static int CreateShareableGroup(Utf8String const& name, QoInstanceKey const& parentKey, QoInstanceKey* newKey);
  // name + " - Copy", else name + " - Copy (n)" for the first n that no item
  // of that category under targetKey has. Always 0.
  static int MakeShareableCopyName(Utf8String const& name, Utf8String const& category, QoInstanceKey const& targetKey,
                                   Utf8String& out);
  // Copies beside the source; the keys of every new item go into newKeys.
  static int CopyShareableFolderOrGroup(QoInstanceKey const& sourceKey, KeySet& newKeys);
  static int CopyShareableItem(QoInstanceKey const& sourceKey, QoInstanceKey const& targetKey, bool keepName,
                               KeySet& newKeys);
  static int CopyShareableFolder(QoInstanceKey const& sourceKey, QoInstanceKey const& targetKey, bool keepName,
                                 KeySet& newKeys);
  static int CopyShareableGroup(QoInstanceKey const& sourceKey, QoInstanceKey const& targetKey, bool keepName,
                                QoInstanceKey* newKey);

  // Changing and deleting items (ClxSharingManagerChange.cpp). A change the
  // sharing client refuses (another user's item, a store that cannot be
  // written) leaves the header as it was.
  // Deletes everything below the item, each item after the items below it, then
  // the item. A failure stops there and leaves no item without its parent.
  static int DeleteShareableFolderOrGroup(QoInstanceKey const& key);
  static int DeleteShareableItem(QoInstanceKey const& key);
  static int RenameShareableItem(QoInstanceKey const& key, Utf8String const& name);
  // Inverts the item's shared flag and gives every item below it the new value.
  static int ShareShareableItem(QoInstanceKey const& key);
  // Re-attaches own items whose parent key names no header, by the parent's
  // DataId; always 0.
  static int RefreshParentId();

  // Items gone for good (ClxSharingManagerGone.cpp)
  // Adds the DataIds of the items the sharing client says the user has lost:
  // deleted, or no longer shared by their owner, each with whether the item
  // was the user's own (true when any record of that DataId says so). An item
  // that is only not visible is not among them. 32768 (after one line) when
  // the client cannot tell; nothing is then known to be gone.
  static int CollectGoneDataIds(std::map<Utf8String, bool>& mineByDataId);

  // Files (ClxSharingManagerFiles.cpp)
  // out["ObjectId"] = the key's instance id, out["FileData"] = the item's file.
  static int GetShareableItemFile(QoInstanceKey const& key, Json::Value& out);
  // data = {"FileData": {"GroupData", "LastDumpId"}}; anything else is refused
  // and the item keeps its file.
  static int UpdateShareableItemFile(QoInstanceKey const& key, Json::Value const& data);
  // Stores the header with data["FileData"] as its file, the triple's LastDumpId
  // following the file.
  static int PersistShareableItem(Tamsync::SharingHeaderPtr const& header, Json::Value const& data);
  // Stores the header's fields only.
  static int PersistShareableItem(Tamsync::SharingHeaderPtr const& header);
};
