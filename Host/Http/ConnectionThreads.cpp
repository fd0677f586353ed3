// The server's connection threads.
#include "Host/Http/ConnectionThreads.h"

// Queues connections for worker threads started on demand; the queue, the idle count and the stop
// flag change only under m_mutex.
void ConnectionThreads::enqueue(std::function<void()> connection) {
  std::lock_guard lock(m_mutex);
  m_queue.push_back(std::move(connection));
  // With one idle thread and two queued connections, 1 < 2 starts another thread.
  if (m_idle < m_queue.size() && m_threads.size() < m_limit) m_threads.emplace_back([this] { Work(); });
  m_ready.notify_one();
}

void ConnectionThreads::shutdown() {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(m_mutex);
    m_stopping = true;
    // Joining must happen outside the lock, which the workers need to finish. A second call finds
    // no threads left to join.
    threads.swap(m_threads);
  }
  m_ready.notify_all();
  for (std::thread& thread : threads) thread.join();
}

void ConnectionThreads::Work() {
  std::unique_lock lock(m_mutex);
  for (;;) {
    ++m_idle;
    m_ready.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
    --m_idle;
    if (m_queue.empty()) return;   // stopping, nothing left to run
    std::function<void()> connection = std::move(m_queue.front());
    m_queue.pop_front();
    lock.unlock();
    connection();
    lock.lock();
  }
}
