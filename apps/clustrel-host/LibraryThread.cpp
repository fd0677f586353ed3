// The thread that owns the library.
#include "apps/clustrel-host/LibraryThread.h"

#include <future>

// Callers on other threads queue work under one mutex and wait; a single worker runs it in arrival
// order with the mutex released. m_thread is declared last in the class, so the queue and flags
// exist before Work touches them.
LibraryThread::LibraryThread(std::chrono::milliseconds idlePeriod)
    : m_idlePeriod(idlePeriod), m_thread([this] { Work(); }) {}

LibraryThread::~LibraryThread() {
  {
    std::lock_guard lock(m_mutex);
    m_stopping = true;
  }
  m_queued.notify_one();
  m_thread.join();
}

void LibraryThread::Call(std::function<void()> task) {
  std::packaged_task<void()> packaged(std::move(task));
  std::future<void> done = packaged.get_future();
  {
    std::lock_guard lock(m_mutex);
    // The reference stays valid because done.get() holds this frame until the result is set; a
    // task that used Call itself would wait forever.
    m_tasks.emplace_back([&packaged] { packaged(); });
  }
  m_queued.notify_one();
  done.get();
}

void LibraryThread::SetIdle(std::function<void()> idle) {
  std::lock_guard lock(m_mutex);
  m_idle = std::move(idle);
}

void LibraryThread::Work() {
  auto nextIdle = std::chrono::steady_clock::now() + m_idlePeriod;
  std::unique_lock lock(m_mutex);
  for (;;) {
    m_queued.wait_until(lock, nextIdle, [this] { return m_stopping || !m_tasks.empty(); });
    if (!m_tasks.empty()) {
      std::function<void()> task = std::move(m_tasks.front());
      m_tasks.pop_front();
      lock.unlock();
      task();
      lock.lock();
    } else if (m_stopping) {
      return;
    }
    if (std::chrono::steady_clock::now() >= nextIdle) {
      // Copied under the lock, since SetIdle may replace it during the run.
      std::function<void()> idle = m_idle;
      lock.unlock();
      if (idle) idle();
      lock.lock();
      // Counted from the end of the idle work, so slow idle work is not repeated at once.
      nextIdle = std::chrono::steady_clock::now() + m_idlePeriod;
    }
  }
}
