// The sharing client as the host application holds it: what the library calls
// (SharingClient), who it acts for and where its item store is, and the
// synchronisation the user asks for. The application chooses the client when it
// is made; LocalSharingClient (an item store in a directory or on a server) is today's.
#pragma once

#include <functional>

#include "Clustrel/host/Tamsync.h"

namespace Tamsync {

struct SharingSettings {
  // The store's directory, or the URL of its PostgreSQL server (IsPostgresUrl);
  // empty: not configured, every call fails.
  Utf8String storeDirectory;
  Utf8String userId;           // empty: nobody signed in, every call fails
  int busyTimeoutMs = 5000;    // how long a write waits for another host's write
  // Where the user's cache of a server's store lives (one folder per store); a
  // store directory keeps its caches beside its file.
  Utf8String cacheDirectory;
  int callTimeoutMs = 15000;   // how long a call waits for the server
};

// Settings of the embedded store in directory.
inline SharingSettings DirectorySettings(Utf8String directory, Utf8String userId, int busyTimeoutMs = 5000) {
  SharingSettings settings;
  settings.storeDirectory = std::move(directory);
  settings.userId = std::move(userId);
  settings.busyTimeoutMs = busyTimeoutMs;
  return settings;
}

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

  // changed runs on a thread of the client's own whenever its store announces
  // that others changed shared items (or may have): the host then calls Sync on
  // its own thread. An empty function stops listening. A store that announces
  // nothing never calls it.
  virtual void SetChangeHandler(std::function<void()> changed) { (void)changed; }
};

}  // namespace Tamsync
