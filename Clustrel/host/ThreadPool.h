// The host's CPU thread pool and its duration type.
#pragma once

#include <cstdint>

class ThreadPool {
 public:
  static ThreadPool& GetCpuPool();
  virtual ~ThreadPool() = default;
  // Blocks until every queued task has run.
  virtual void WaitForIdle() = 0;
};

class NvDuration {
 public:
  explicit NvDuration(int64_t nanoseconds) : m_ns(nanoseconds) {}
  int64_t Nanoseconds() const { return m_ns; }
  void Sleep() const;

 private:
  int64_t m_ns;
};
