// Hears the item store's server announce changes to shared items (LISTEN on
// PgSchema.h's channel, on a connection of its own and a thread of its own) and
// calls back, so that a host synchronises when others changed something instead
// of asking the server again and again. A lost connection is made again every
// second. Each time listening begins the callback runs once too, since what
// changed before was not announced to it.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

#include "Clustrel/host/Tamsync.h"

namespace Tamsync {

class PgChangeListener {
 public:
  // changed runs on the listener's thread.
  PgChangeListener(Utf8String url, std::function<void()> changed);
  // Stops the thread; waits at most for a connect in progress.
  ~PgChangeListener();
  PgChangeListener(PgChangeListener const&) = delete;
  PgChangeListener& operator=(PgChangeListener const&) = delete;

  // Whether it is listening now, the callback of its start made (for tests
  // that must not act before).
  bool Listening() const { return m_listening; }

 private:
  void Loop();

  Utf8String m_url;
  std::function<void()> m_changed;
  int m_wake[2] = {-1, -1};   // a pipe: written once to stop the thread
  std::atomic<bool> m_listening{false};
  std::thread m_thread;       // last: starts once the rest exists
};

}  // namespace Tamsync
