// The sharing client's worker: one thread that runs the client's calls in the
// order they were made. Everything that touches the store and the cache runs here,
// so those connections are never shared between threads.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include "Clustrel/host/Tamsync.h"

namespace Tamsync {

class SharingWorker {
 public:
  SharingWorker();
  // Runs what is queued, then stops the thread.
  ~SharingWorker();
  SharingWorker(SharingWorker const&) = delete;
  SharingWorker& operator=(SharingWorker const&) = delete;

  // Queues work; the task finishes with its result.
  template <class Result>
  AsyncTask<Result> Run(std::function<Result()> work) {
    auto packaged = std::make_shared<std::packaged_task<Result()>>(std::move(work));
    AsyncTask<Result> task(packaged->get_future().share());
    Post([packaged] { (*packaged)(); });
    return task;
  }

 private:
  void Post(std::function<void()> job);
  void Loop();

  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::deque<std::function<void()>> m_jobs;
  bool m_stopping = false;
  std::thread m_thread;   // last: starts after the queue exists
};

}  // namespace Tamsync
