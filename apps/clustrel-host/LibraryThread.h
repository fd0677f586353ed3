// The one thread that owns the library and the project: the library is not
// thread-safe, so other threads hand it work and wait for the work to be done.
// Between tasks, and at least every idle period while busy, it runs the idle
// work (looking for changes other processes saved, passing on notifications).
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class LibraryThread {
 public:
  explicit LibraryThread(std::chrono::milliseconds idlePeriod);
  // Runs what is queued, then ends the thread.
  ~LibraryThread();
  LibraryThread(LibraryThread const&) = delete;
  LibraryThread& operator=(LibraryThread const&) = delete;

  // Runs task on the library thread and returns when it is done; an exception
  // it throws is thrown here.
  void Call(std::function<void()> task);
  // Work for the library thread every idle period; empty for none.
  void SetIdle(std::function<void()> idle);

 private:
  void Work();

  std::chrono::milliseconds const m_idlePeriod;
  std::mutex m_mutex;
  std::condition_variable m_queued;
  std::deque<std::function<void()>> m_tasks;
  std::function<void()> m_idle;
  bool m_stopping = false;
  std::thread m_thread;
};
