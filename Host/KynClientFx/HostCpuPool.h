// The host's CPU pool as its own modules use it: they queue work on it; the
// library only waits for that work to finish.
#pragma once

#include <functional>

#include "Clustrel/host/ThreadPool.h"

class HostThreadPool : public ThreadPool {
 public:
  // A task that throws is logged and the pool goes on.
  virtual void Enqueue(std::function<void()> task) = 0;
};

// The pool ThreadPool::GetCpuPool answers.
HostThreadPool& HostCpuPool();
