// What the sharing manager's operations share: waiting for the sharing client's
// tasks and writing their failure lines.
#pragma once

#include "Clustrel/dispatch/ClxLog.h"
#include "Clustrel/host/Tamsync.h"

namespace ClxSharingTasks {

// Blocks until the task has finished; true when it succeeded.
template <class Result>
bool Succeeded(Tamsync::AsyncTask<Result> const& task) {
  task.Wait();
  return task.GetResult().IsSuccess();
}

// For the "%llu" of the failure lines.
inline unsigned long long Id(QoInstanceKey const& key) { return key.GetInstanceId(); }

// One failure line of the operation named by where ("ClxSharingManager::X").
template <class... Args>
void Fail(char const* where, char const* format, Args... args) {
  ClxLog::ErrorIn(ClxLog::ClxSharing, where, format, args...);
}

}  // namespace ClxSharingTasks
