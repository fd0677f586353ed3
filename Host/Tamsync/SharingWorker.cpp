// The worker thread's queue.
#include "Host/Tamsync/SharingWorker.h"

#include "Clustrel/host/NativeLogging.h"

namespace Tamsync {

// Runs queued jobs one at a time, in order, on a single thread. Post appends under the mutex and
// wakes Loop, which tests the queue before it ends, so the destructor's join waits for the jobs
// still queued.
SharingWorker::SharingWorker() : m_thread([this] { Loop(); }) {}

SharingWorker::~SharingWorker() {
  {
    std::lock_guard lock(m_mutex);
    m_stopping = true;
  }
  m_wake.notify_one();
  m_thread.join();
}

Utf8String SharingWorker::LogException(char const* what) {
  Utf8String const error = Utf8String("the call ended with an exception: ") + what;
  LoggingManager::GetLogger(L"Tamsync.SharingClient").errorv("SharingClient worker: %s", error.c_str());
  return error;
}

void SharingWorker::Post(std::function<void()> job) {
  {
    std::lock_guard lock(m_mutex);
    m_jobs.push_back(std::move(job));
  }
  m_wake.notify_one();
}

void SharingWorker::Loop() {
  while (true) {
    std::function<void()> job;
    {
      std::unique_lock lock(m_mutex);
      m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
      if (m_jobs.empty()) return;   // stopping, and nothing left to run
      job = std::move(m_jobs.front());
      m_jobs.pop_front();
    }
    // Runs without the lock, so others can post meanwhile. An exception escaping here would end
    // the process, hence Run's catch-all.
    job();
  }
}

}  // namespace Tamsync
