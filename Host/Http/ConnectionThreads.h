// The server's connection threads: every accepted connection runs on a thread of
// its own until it closes, so an open event stream never takes a thread that a
// request needs. Threads are started as connections come and kept for the next
// one; past the limit a connection waits until one closes.
#pragma once

#include <httplib.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class ConnectionThreads : public httplib::TaskQueue {
 public:
  explicit ConnectionThreads(size_t limit) : m_limit(limit) {}
  ~ConnectionThreads() override { shutdown(); }

  void enqueue(std::function<void()> connection) override;
  // Runs what was queued, then joins every thread.
  void shutdown() override;

 private:
  void Work();

  size_t const m_limit;
  std::mutex m_mutex;
  std::condition_variable m_ready;
  std::deque<std::function<void()>> m_queue;
  std::vector<std::thread> m_threads;
  size_t m_idle = 0;
  bool m_stopping = false;
};
