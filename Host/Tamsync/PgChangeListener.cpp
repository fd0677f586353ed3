/*
 * Runs a thread that keeps one connection in LISTEN and calls m_changed when a notification
 * arrives or listening has just begun. The constructor makes a pipe before starting the thread,
 * and the destructor writes to it and joins. The pipe is watched between connection attempts and
 * during the wait for news, so a stop cuts both waits short.
 */
#include "Host/Tamsync/PgChangeListener.h"

#include <poll.h>
#include <unistd.h>

#include "Clustrel/host/NativeLogging.h"
#include "Host/Tamsync/PgConnection.h"
#include "Host/Tamsync/PgSchema.h"

namespace Tamsync {

namespace {

NativeLogger& Log() { return LoggingManager::GetLogger(L"Tamsync.SharingClient"); }

constexpr int RECONNECT_MS = 1000;

}  // namespace

PgChangeListener::PgChangeListener(Utf8String url, std::function<void()> changed)
    : m_url(std::move(url)), m_changed(std::move(changed)) {
  // Without a pipe the thread could not be stopped, so Loop ends at once and Listening stays
  // false.
  if (pipe(m_wake) != 0) m_wake[0] = m_wake[1] = -1;
  m_thread = std::thread([this] { Loop(); });
}

PgChangeListener::~PgChangeListener() {
  if (m_wake[1] >= 0) {
    // The byte is not read back, so the pipe stays readable and later checks see the stop too.
    char stop = 1;
    [[maybe_unused]] auto written = write(m_wake[1], &stop, 1);
  }
  if (m_thread.joinable()) m_thread.join();
  for (int fd : m_wake)
    if (fd >= 0) close(fd);
}

void PgChangeListener::Loop() {
  PgConnection connection(m_url, 10000);
  bool heardBefore = false;   // connected once already: a reconnect may have missed news
  bool reported = false;
  // Doubles as a sleep that a stop interrupts: 0 only looks.
  auto stopping = [this](int waitMs) {
    pollfd wake{m_wake[0], POLLIN, 0};
    return m_wake[0] < 0 || poll(&wake, 1, waitMs) > 0;
  };
  while (!stopping(0)) {
    if (!connection.IsOpen()) {
      m_listening = false;
      HostStatus connected = connection.Connect();
      PgAnswer listening;
      // Comes before the callback, so a change made in between is announced rather than lost.
      if (connected.IsOk()) listening = connection.Exec((Utf8String("LISTEN ") + PG_CHANGE_CHANNEL).c_str());
      if (!connected.IsOk() || !listening.Ok()) {
        // One line per outage, not one per try.
        if (heardBefore && !reported)
          Log().warning(("SharingClient: not hearing the item store's changes: " +
                         (connected.IsOk() ? listening.error : Utf8String(connected.Message())))
                            .c_str());
        reported = true;
        connection.Close();
        if (stopping(RECONNECT_MS)) return;
        continue;
      }
      reported = false;
      // What changed before the listening began was not announced to it.
      m_changed();
      m_listening = true;
      heardBefore = true;
    }
    if (connection.WaitForNotification(60000, m_wake[0])) m_changed();
  }
}

}  // namespace Tamsync
