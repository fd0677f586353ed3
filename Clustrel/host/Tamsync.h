// The host's sharing client as the library sees it: the item headers that describe
// shared items, the module base that keeps a list of them for one kind of data, and
// the client, whose calls answer tasks that the caller waits for.
#pragma once

#include <json/json.h>

#include <chrono>
#include <compare>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "Clustrel/host/DateTime.h"
#include "Clustrel/host/KynTypes.h"

// Identity of a shared item: (class id, instance id), ordered by class id, then
// instance id, both unsigned.
class QoInstanceKey {
 public:
  QoInstanceKey() = default;
  QoInstanceKey(KynClassId classId, uint64_t instanceId) : m_classId(classId), m_instanceId(instanceId) {}
  KynClassId GetClassId() const { return m_classId; }
  uint64_t GetInstanceId() const { return m_instanceId; }
  auto operator<=>(QoInstanceKey const&) const = default;

 private:
  KynClassId m_classId = 0;
  uint64_t m_instanceId = 0;
};

namespace Tamsync {

class SharingModuleBase;

// One shared item as the client and its module see it. Always held under shared
// ownership; the header refers to its module without keeping it alive.
class SharingHeader {
 public:
  SharingHeader(Utf8String owner, std::shared_ptr<SharingModuleBase> const& module);

  QoInstanceKey const& GetKey() const { return m_key; }
  void SetKey(QoInstanceKey key) { m_key = key; }
  // The user who created the item.
  Utf8String const& GetOwner() const { return m_owner; }
  Utf8String const& GetName() const { return m_name; }
  void SetName(Utf8String name) { m_name = std::move(name); }
  Utf8String const& GetCategory() const { return m_category; }
  void SetCategory(Utf8String category) { m_category = std::move(category); }
  // The module's own text about the item; the client stores it as it is.
  Utf8String const& GetIdTriple() const { return m_idTriple; }
  void SetIdTriple(Utf8String idTriple) { m_idTriple = std::move(idTriple); }
  // Whether users other than the owner see the item.
  bool IsShared() const { return m_isShared; }
  void SetIsShared(bool shared) { m_isShared = shared; }
  // The parent folder item; (0, 0) at the top level.
  QoInstanceKey const& GetParentKey() const { return m_parentKey; }
  void SetParentKey(QoInstanceKey key) { m_parentKey = key; }
  Utf8String const& GetItemGuid() const { return m_itemGuid; }
  void SetItemGuid(Utf8String guid) { m_itemGuid = std::move(guid); }
  // The item belongs to the user of the client that listed it.
  bool IsMine() const { return m_isMine; }
  void SetIsMine(bool mine) { m_isMine = mine; }
  std::optional<DateTime> const& GetUpdateTime() const { return m_updateTime; }
  void SetUpdateTime(std::optional<DateTime> time) { m_updateTime = time; }
  std::optional<DateTime> const& GetCreateTime() const { return m_createTime; }
  void SetCreateTime(std::optional<DateTime> time) { m_createTime = time; }
  // The item's file once GetCachedFile has loaded it; null before, and for an item
  // that has no file.
  Json::Value const& GetFileData() const { return m_fileData; }
  void SetFileData(Json::Value fileData) { m_fileData = std::move(fileData); }

  // The module the header was made for; null once the module is gone.
  std::shared_ptr<SharingModuleBase> GetModule() const { return m_module.lock(); }
  Utf8String const& GetModuleName() const { return m_moduleName; }

 private:
  QoInstanceKey m_key;
  Utf8String m_owner, m_name, m_category, m_idTriple, m_itemGuid;
  bool m_isShared = false;
  bool m_isMine = false;
  QoInstanceKey m_parentKey;
  std::optional<DateTime> m_updateTime, m_createTime;
  Json::Value m_fileData;
  std::weak_ptr<SharingModuleBase> m_module;   // the module holds its headers
  Utf8String m_moduleName;
};

using SharingHeaderPtr = std::shared_ptr<SharingHeader>;

// The base of one kind of shareable data. It keeps the module's header list; the
// client calls the first three virtual operations (on the thread that asked it to
// synchronise or to change its configuration).
class SharingModuleBase {
 public:
  // name selects the module's items in the store; the client writes the version
  // pair "major.minor" beside every item the module stores.
  SharingModuleBase(Utf8String name, int majorVersion, int minorVersion);

  // Empties the header list.
  virtual void ClearHeaders();
  // The client's cache took in changes of other users; the base does nothing.
  virtual void OnSyncOccurred();
  // The client's view changed as a whole (another user or store); calls ClearHeaders.
  virtual void ResetHeaders();
  virtual ~SharingModuleBase();

  Utf8String const& GetName() const { return m_name; }
  int GetMajorVersion() const { return m_majorVersion; }
  int GetMinorVersion() const { return m_minorVersion; }

  // A copy of the list, in list order.
  std::vector<SharingHeaderPtr> GetHeaders() const;
  // The header whose key equals key; null when none.
  SharingHeaderPtr GetHeader(QoInstanceKey const& key) const;
  // Appends the header; a header with the same key is replaced in its place.
  // A header is listed under the key it has when inserted: set the key first.
  void InsertHeader(SharingHeaderPtr header);
  // Removes the header with that header's key; nothing when there is none.
  void RemoveHeader(SharingHeaderPtr const& header);
  // Makes room for count more inserts (a listing about to be inserted), so the
  // list does not grow step by step through them.
  void ReserveHeaders(size_t count);

 private:
  Utf8String m_name;
  int m_majorVersion, m_minorVersion;
  mutable std::mutex m_mutex;
  // The list in its order, and the key each slot was inserted under, so that a
  // list of many items is not scanned for every insert and removal. A removal
  // leaves an empty slot, so that no other header moves, and the empty slots are
  // closed up once they outnumber the headers. While every new key came above
  // the last (a listing arrives in key order) the slot keys are sorted and a key
  // is found by binary search; after any other order, through m_index.
  static constexpr size_t kNoSlot = size_t(-1);
  size_t FindSlot(QoInstanceKey const& key) const;
  size_t IndexPosition(QoInstanceKey const& key) const;
  void RebuildIndex(size_t slots);
  void CloseUpSlots();
  std::vector<SharingHeaderPtr> m_headers;   // null in an empty slot
  std::vector<QoInstanceKey> m_slotKeys;
  size_t m_emptySlots = 0;
  bool m_slotKeysAscending = true;
  mutable size_t m_lastFound = 0;   // where the last search by key ended
  // Open addressing over the keys: slot + 1, or 0 where free; a power of two in
  // size, at most half full. A key whose slot was emptied keeps its entry until
  // the next rebuild, so a key has one entry at most.
  std::vector<uint32_t> m_index;
};

// What a finished task reports. A refused call (no access, no such item, a store
// that cannot be opened) is a failure with the reason in error.
struct SharingResult {
  bool success = false;
  Utf8String error;
  bool IsSuccess() const { return success; }
};

struct CachedItemsResult : SharingResult {
  // The listed headers; absent counts as empty.
  std::optional<std::vector<SharingHeaderPtr>> items;
};

// A call running on the client's worker. Wait blocks until it has finished, with
// no time limit; GetResult waits too. A task that was never started has failed.
template <class Result>
class AsyncTask {
 public:
  AsyncTask() = default;
  explicit AsyncTask(std::shared_future<Result> future) : m_future(std::move(future)) {}

  void Wait() const {
    if (m_future.valid()) m_future.wait();
  }
  bool IsDone() const {
    return !m_future.valid() || m_future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  }
  Result const& GetResult() const {
    static Result const neverStarted{};
    return m_future.valid() ? m_future.get() : neverStarted;
  }

 private:
  std::shared_future<Result> m_future;
};

// An item the store says the user has lost, and why.
enum class GoneReason { Deleted, Unshared };
struct GoneItem {
  SharingHeaderPtr header;   // the item as it was when it went
  GoneReason reason;
};
struct GoneItemsResult : SharingResult {
  std::vector<GoneItem> items;
};

using SharingTask = AsyncTask<SharingResult>;
using CachedItemsTask = AsyncTask<CachedItemsResult>;
using GoneItemsTask = AsyncTask<GoneItemsResult>;

// The process-wide sharing client. Every call answers at once with a task; the
// header passed in is written by the task (key, times, file) before it finishes,
// so read it only after Wait.
class SharingClient {
 public:
  // Never null. Until the host configures it, every task fails.
  static SharingClient& GetInstance();
  virtual ~SharingClient() = default;

  // The client keeps a shared reference to the module from now on.
  virtual void RegisterSharingModule(std::shared_ptr<SharingModuleBase> module) = 0;
  // The client drops its reference and calls the module no more; nothing when
  // it does not hold the module.
  virtual void UnregisterSharingModule(std::shared_ptr<SharingModuleBase> const& module) = 0;
  // The class id of every item key the client hands out; never 0.
  virtual KynClassId GetItemClassId() const = 0;

  // The module's items in the cache that the user may see: the user's own and the
  // shared items of others, in key order. category and owner narrow the list when
  // not empty.
  virtual CachedItemsTask GetCachedItems(std::shared_ptr<SharingModuleBase> const& module, Utf8String const& category,
                                         Utf8String const& owner) = 0;
  // Stores a new item for the header's module and sets the header's key and times.
  // The header's owner must be the client's user. A null file stores no file.
  virtual SharingTask CreateItem(SharingHeaderPtr const& header, Json::Value const& file) = 0;
  // Stores name, category, id triple, shared flag and parent key of the header (and
  // the file, a null one removing it). Only the owner may.
  virtual SharingTask UpdateItem(SharingHeaderPtr const& header, Json::Value const& file) = 0;
  virtual SharingTask UpdateItem(SharingHeaderPtr const& header) = 0;
  // Removes the item. Only the owner may.
  virtual SharingTask DeleteItem(SharingHeaderPtr const& header) = 0;
  // Loads the item's file from the cache into the header's file data (null when the
  // item has none). Fails for an item the user may not see.
  virtual SharingTask GetCachedFile(SharingHeaderPtr const& header) = 0;
  // The module's items that the store positively says the user has lost: deleted
  // (the user's own, or others' that were shared at some time), or no longer
  // shared by their owner. An item the user merely does not see (never shared
  // with the user, kept in another store, unknown) is not listed: its absence
  // from the cached items says nothing about it.
  virtual GoneItemsTask GetGoneItems(std::shared_ptr<SharingModuleBase> const& module) = 0;
};

}  // namespace Tamsync
