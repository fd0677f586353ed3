// The reference host's sharing client: the item store in a directory on this
// machine, the user's cache database beside it, and a worker thread that runs every
// call. The process-wide instance is configured through SharingHost.h; tests make
// clients of their own, one per user.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "Clustrel/host/Tamsync.h"
#include "Host/KynPlatform/FaultPlan.h"
#include "Host/Tamsync/SharingWorker.h"
#include "Host/Util/HostStatus.h"

namespace Tamsync {

class ItemStore;
class ItemCache;
struct ItemRecord;

struct SharingSettings {
  Utf8String storeDirectory;   // empty: not configured, every call fails
  Utf8String userId;           // empty: nobody signed in, every call fails
  int busyTimeoutMs = 5000;    // how long a write waits for another host's write
};

struct SyncResult : SharingResult {
  bool changed = false;   // the cache took in changes that this client did not make
};

class LocalSharingClient : public SharingClient {
 public:
  static constexpr KynClassId ITEM_CLASS_ID = 0x7A5C;

  LocalSharingClient();
  explicit LocalSharingClient(SharingSettings settings);
  // Finishes the queued calls first.
  ~LocalSharingClient() override;

  // Takes new settings once the queued calls have run. When the store or the user
  // changes, every registered module's ResetHeaders runs, on this thread.
  void Configure(SharingSettings settings);
  SharingSettings GetSettings() const;

  // Brings the cache up to the store. When that brought in changes of others (new,
  // changed, deleted or no longer shared items), every registered module's
  // OnSyncOccurred runs on this thread before Sync returns.
  SyncResult Sync();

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

  mutable std::mutex m_mutex;   // settings and modules, read by callers and the worker
  SharingSettings m_settings;
  std::vector<std::shared_ptr<SharingModuleBase>> m_modules;
  std::unique_ptr<WorkerState> m_state;
  SharingWorker m_worker;   // last: stops before the state it works on goes
};

}  // namespace Tamsync
