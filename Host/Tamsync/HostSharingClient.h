// The sharing client as the host application holds it: what the library calls
// (SharingClient), who it acts for and where its item store is, and the
// synchronisation the user asks for. The application chooses the client when it
// is made; LocalSharingClient (a SQLite item store in a directory) is today's.
#pragma once

#include "Clustrel/host/Tamsync.h"

namespace Tamsync {

struct SharingSettings {
  Utf8String storeDirectory;   // empty: not configured, every call fails
  Utf8String userId;           // empty: nobody signed in, every call fails
  int busyTimeoutMs = 5000;    // how long a write waits for another host's write
};

struct SyncResult : SharingResult {
  bool changed = false;   // the cache took in changes that this client did not make
};

class HostSharingClient : public SharingClient {
 public:
  // Takes new settings once the queued calls have run. When the store or the user
  // changes, every registered module's ResetHeaders runs, on this thread.
  virtual void Configure(SharingSettings settings) = 0;
  virtual SharingSettings GetSettings() const = 0;

  // Brings the cache up to the store. When that brought in changes of others (new,
  // changed, deleted or no longer shared items), every registered module's
  // OnSyncOccurred runs on this thread before Sync returns.
  virtual SyncResult Sync() = 0;
};

}  // namespace Tamsync
