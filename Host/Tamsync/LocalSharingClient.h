// The reference host's sharing client: the item store in a directory on this
// machine (the user's cache database beside it) or on a PostgreSQL server (the
// cache in a directory of the user's), and a worker thread that runs every call.
// The host application holds one; tests make clients of their own, one per user.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "Host/KynPlatform/FaultPlan.h"
#include "Host/Tamsync/HostSharingClient.h"
#include "Host/Tamsync/SharingWorker.h"
#include "Host/Util/HostStatus.h"

namespace Tamsync {

class ItemStore;
class PgChangeListener;
class ItemCache;
struct ItemRecord;

class LocalSharingClient : public HostSharingClient {
 public:
  static constexpr KynClassId ITEM_CLASS_ID = 0x7A5C;

  LocalSharingClient();
  explicit LocalSharingClient(SharingSettings settings);
  // Finishes the queued calls first.
  ~LocalSharingClient() override;

  // HostSharingClient
  void Configure(SharingSettings settings) override;
  SharingSettings GetSettings() const override;
  SyncResult Sync() override;
  void SetChangeHandler(std::function<void()> changed) override;
  // Whether the client is listening to the server now.
  bool ListeningForChanges() const;

  // SharingClient
  void RegisterSharingModule(std::shared_ptr<SharingModuleBase> module) override;
  void UnregisterSharingModule(std::shared_ptr<SharingModuleBase> const& module) override;
  KynClassId GetItemClassId() const override { return ITEM_CLASS_ID; }
  CachedItemsTask GetCachedItems(std::shared_ptr<SharingModuleBase> const& module, Utf8String const& category,
                                 Utf8String const& owner) override;
  SharingTask CreateItem(SharingHeaderPtr const& header, Json::Value const& file) override;
  SharingTask UpdateItem(SharingHeaderPtr const& header, Json::Value const& file) override;
  SharingTask UpdateItem(SharingHeaderPtr const& header) override;
  SharingTask DeleteItem(SharingHeaderPtr const& header) override;
  SharingTask GetCachedFile(SharingHeaderPtr const& header) override;
  GoneItemsTask GetGoneItems(std::shared_ptr<SharingModuleBase> const& module) override;

  // The modules the client calls back, in registration order.
  std::vector<std::shared_ptr<SharingModuleBase>> RegisteredModules() const;

  // Fault injection for tests: one countdown over the writes and commits of the
  // item store and the cache (FaultPlan.h), run on the worker.
  void FailWrites(WriteFault const& fault);
  void ClearFaults();
  int PlannedFailures();   // writes failed as planned since FailWrites
  // The store's integrity check ("ok"), run on the worker.
  Utf8String StoreIntegrityCheck();
  // Empties a directory store and this user's cache to what a new store holds,
  // keeping their connections and statements open, and forgets what the client
  // has seen; every registered module's ResetHeaders then runs, on this thread.
  // For a process that starts over from an empty store many times (the fuzz
  // targets). Refused for a server's store; other users' caches keep their rows
  // until their next refresh.
  SharingResult EmptyStore();

 private:
  // What only the worker touches.
  struct WorkerState;

  HostStatus PrepareStorage();
  // changed: the cache took in changes of others (false on the first fill).
  HostStatus Refresh(bool& changed);
  HostStatus Write(SharingHeaderPtr const& header, Json::Value const* file);
  HostStatus Remove(SharingHeaderPtr const& header);
  HostStatus LoadFile(SharingHeaderPtr const& header);
  HostStatus List(std::shared_ptr<SharingModuleBase> const& module, Utf8String const& category,
                  Utf8String const& owner, std::vector<SharingHeaderPtr>& headers);
  HostStatus Insert(SharingHeaderPtr const& header, Json::Value const& file);
  HostStatus Gone(std::shared_ptr<SharingModuleBase> const& module, std::vector<GoneItem>& items);
  void Remember(ItemRecord const& row);
  HostStatus CheckItemKey(SharingHeaderPtr const& header) const;
  // Where a host failure becomes what the sharing face promises: result with its
  // success flag and the failure's message as its error, and one error line
  // naming the call when it failed.
  template <class Result>
  Result Answered(HostStatus const& status, Result result, char const* call) const;

  // Starts the listener the current settings and handler call for; m_mutex held.
  // Answers the one before, for the caller to stop once the lock is released.
  std::unique_ptr<PgChangeListener> RestartListener();

  mutable std::mutex m_mutex;   // settings and modules, read by callers and the worker
  SharingSettings m_settings;
  std::function<void()> m_changeHandler;
  std::unique_ptr<PgChangeListener> m_listener;
  std::vector<std::shared_ptr<SharingModuleBase>> m_modules;
  std::unique_ptr<WorkerState> m_state;
  SharingWorker m_worker;   // last: stops before the state it works on goes
};

}  // namespace Tamsync
