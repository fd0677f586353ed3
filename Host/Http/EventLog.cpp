// The server's event log.
#include "Host/Http/EventLog.h"

// Keeps a bounded queue of recent events under one mutex and lets readers wait on it. Publish
// stores an event under the next id and wakes all waiters; a reader passes After the last id it
// has and gets the newer events still kept. After Close, After returns at once with nothing.
EventLog::EventLog()
    : m_lastId(static_cast<uint64_t>(
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
              .count())) {}

uint64_t EventLog::Publish(std::string name, std::string data) {
  uint64_t id;
  {
    std::lock_guard lock(m_mutex);
    id = ++m_lastId;
    m_events.push_back(ServerEvent{id, std::move(name), std::move(data)});
    if (m_events.size() > KeptEvents) m_events.pop_front();
  }
  m_published.notify_all();
  return id;
}

uint64_t EventLog::LastId() const {
  std::lock_guard lock(m_mutex);
  return m_lastId;
}

std::vector<ServerEvent> EventLog::After(uint64_t id, std::chrono::milliseconds timeout) {
  std::unique_lock lock(m_mutex);
  m_published.wait_for(lock, timeout, [&] { return m_closed || m_lastId > id; });
  if (m_closed) return {};
  return KeptAfter(id);
}

std::vector<ServerEvent> EventLog::KeptAfter(uint64_t id) const {
  // With ids 100 to 104 kept, id 102 gives index 3, so 103 and 104 are returned; id 50 gives all
  // five.
  if (m_events.empty() || id >= m_events.back().id) return {};
  // Ids are consecutive, so the first one after id is found by subtraction.
  size_t const first = id < m_events.front().id ? 0 : static_cast<size_t>(id - m_events.front().id + 1);
  return std::vector<ServerEvent>(m_events.begin() + static_cast<std::ptrdiff_t>(first), m_events.end());
}

void EventLog::Close() {
  {
    std::lock_guard lock(m_mutex);
    m_closed = true;
  }
  m_published.notify_all();
}

bool EventLog::IsClosed() const {
  std::lock_guard lock(m_mutex);
  return m_closed;
}

// The blank line ends the event, so name and data must not contain line breaks.
std::string EventLog::Format(ServerEvent const& event) {
  return "id: " + std::to_string(event.id) + "\nevent: " + event.name + "\ndata: " + event.data + "\n\n";
}
