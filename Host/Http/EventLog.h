// The events the server streams: each has a rising id, the last ones are kept so
// that a stream that reconnects with the last id it saw gets what it missed, and
// a stream waits here for the next one. Ids start at the clock's milliseconds, so
// they also rise from one start of the server to the next.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

struct ServerEvent {
  uint64_t id = 0;
  std::string name;   // the SSE event name
  std::string data;   // one line of JSON
};

class EventLog {
 public:
  static constexpr size_t KeptEvents = 1000;

  EventLog();

  // Adds an event and wakes the waiting streams; its id.
  uint64_t Publish(std::string name, std::string data);
  // The id of the newest event; events after it are what a new stream sees.
  uint64_t LastId() const;
  // The kept events after id, oldest first; waits up to timeout when there are
  // none. Empty on timeout or once the log is closed.
  std::vector<ServerEvent> After(uint64_t id, std::chrono::milliseconds timeout);
  // Wakes every stream for good; the server is stopping.
  void Close();
  bool IsClosed() const;

  // SSE text of one event.
  static std::string Format(ServerEvent const& event);

 private:
  std::vector<ServerEvent> KeptAfter(uint64_t id) const;

  mutable std::mutex m_mutex;
  std::condition_variable m_published;
  std::deque<ServerEvent> m_events;
  uint64_t m_lastId;
  bool m_closed = false;
};
