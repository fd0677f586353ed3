// The host's CPU pool: a few worker threads over one queue. WaitForIdle lets a
// save wait until background work on the project has finished.
#include "Host/KynClientFx/HostCpuPool.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "Clustrel/host/NativeLogging.h"

namespace {

class CpuPool final : public HostThreadPool {
 public:
  explicit CpuPool(unsigned workers) {
    for (unsigned i = 0; i < workers; ++i) m_workers.emplace_back([this] { Work(); });
  }

  ~CpuPool() override {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_stopping = true;
    }
    m_wake.notify_all();
    for (std::thread& worker : m_workers) worker.join();
  }

  void Enqueue(std::function<void()> task) override {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_queue.push_back(std::move(task));
    }
    m_wake.notify_one();
  }

  // Must not be called from a task of this pool: it would wait for itself.
  void WaitForIdle() override {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_idle.wait(lock, [this] { return m_queue.empty() && m_running == 0; });
  }

 private:
  void Work() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
      m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
      // Queued work is finished before the pool stops.
      if (m_queue.empty()) return;
      std::function<void()> task = std::move(m_queue.front());
      m_queue.pop_front();
      ++m_running;
      lock.unlock();
      Run(task);
      lock.lock();
      --m_running;
      if (m_queue.empty() && m_running == 0) m_idle.notify_all();
    }
  }

  static void Run(std::function<void()> const& task) {
    try {
      task();
    } catch (std::exception const& e) {
      LoggingManager::GetLogger(L"KynClientFx.ThreadPool").errorv("task failed: %s", e.what());
    } catch (...) {
      LoggingManager::GetLogger(L"KynClientFx.ThreadPool").error("task failed with an unknown exception");
    }
  }

  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::condition_variable m_idle;
  std::deque<std::function<void()>> m_queue;
  unsigned m_running = 0;
  bool m_stopping = false;
  std::vector<std::thread> m_workers;
};

}  // namespace

HostThreadPool& HostCpuPool() {
  static CpuPool pool(std::clamp(std::thread::hardware_concurrency(), 2u, 4u));
  return pool;
}

ThreadPool& ThreadPool::GetCpuPool() { return HostCpuPool(); }

void NvDuration::Sleep() const {
  if (m_ns > 0) std::this_thread::sleep_for(std::chrono::nanoseconds(m_ns));
}
