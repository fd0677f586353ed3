// The sharing client's worker: one thread that runs the client's calls in the
// order they were made. Everything that touches the store and the cache runs here,
// so those connections are never shared between threads.
#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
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

  // Queues work; the task finishes with its result. Work that throws finishes
  // the task as failed, with one log line: no store content can end the host.
  template <class Result>
  AsyncTask<Result> Run(std::function<Result()> work) {
    auto guarded = [work = std::move(work)]() -> Result {
      try {
        return work();
      } catch (std::exception const& e) {
        return Failed<Result>(e.what());
      } catch (...) {
        return Failed<Result>("an unknown exception");
      }
    };
    auto packaged = std::make_shared<std::packaged_task<Result()>>(std::move(guarded));
    AsyncTask<Result> task(packaged->get_future().share());
    Post([packaged] { (*packaged)(); });
    return task;
  }

 private:
  template <class Result>
  static Result Failed(char const* what) {
    Result failed;
    failed.success = false;
    failed.error = LogException(what);
    return failed;
  }
  // Logs the exception a call ended with; answers the task's error text.
  static Utf8String LogException(char const* what);
  void Post(std::function<void()> job);
  void Loop();

  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::deque<std::function<void()>> m_jobs;
  bool m_stopping = false;
  std::thread m_thread;   // last: starts after the queue exists
};

}  // namespace Tamsync
