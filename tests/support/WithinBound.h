// Running a call that might never return (a walk round a damaged tree) so that
// the test fails instead of hanging: the call runs on a thread of its own and
// is waited for a bounded time.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <string>
#include <thread>

// call's result. One that does not come back within 30 s ends the process
// with a message naming it: the thread cannot be stopped, and it still uses
// the project the fixture would close under it.
template <class Result>
Result WithinBound(std::string const& name, std::function<Result()> call) {
  std::packaged_task<Result()> task(std::move(call));
  std::future<Result> answer = task.get_future();
  std::thread(std::move(task)).detach();
  if (answer.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
    std::fprintf(stderr, "FAILED: %s did not answer within 30 s\n", name.c_str());
    std::fflush(stderr);
    std::_Exit(EXIT_FAILURE);
  }
  return answer.get();
}
