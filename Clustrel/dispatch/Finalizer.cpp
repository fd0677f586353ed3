// Saving, abandoning and the exception-safe end of a change scope.
#include "Clustrel/dispatch/Finalizer.h"

#include "Clustrel/dispatch/ClxLog.h"
#include "Clustrel/dispatch/TwlCommonException.h"
#include "Clustrel/host/ThreadPool.h"

namespace Finalizer {

// Guards the pending changes of one operation on a KynDb. m_failureArmed is true while the scope
// is open; Commit, Fail and Abandon clear it, and the destructor acts only if it is still set. The
// operation name and the database are kept by pointer and reference, so both must outlive the
// scope.
Finalizer::Finalizer(char const* operation, KynDb& db, std::source_location where)
    : m_operation(operation), m_db(db), m_sourcePath(where.file_name()) {}

Finalizer::Finalizer(char const* operation, KynElement const& element, std::source_location where)
    : Finalizer(operation, element.GetDb(), where) {}

Finalizer::~Finalizer() {
  if (!m_failureArmed) return;
  try {
    RunFailure("exception");
  } catch (...) {
    std::source_location const here = std::source_location::current();
    Utf8String const context = Utf8PrintfString("%s %s(%u):\n    %s", here.function_name(), here.file_name(),
                                                unsigned(here.line()), "\n  <Unexpected exception>");
    // Dropping the handle destroys the wrapper, which logs it.
    WrapCurrentException(context.c_str());
  }
}

bool Finalizer::Save(char const* description) {
  // Work queued on the CPU pool finishes before the first attempt; the retries do not wait for it
  // again.
  ThreadPool::GetCpuPool().WaitForIdle();
  KynDbStatus result = m_db.SaveChanges(description);
  // At most 11 attempts with 10 pauses, so a lasting failure takes at least 100 ms.
  for (int retry = 0; result != 0 && retry < MaxSaveRetries; ++retry) {
    NvDuration(RetryDelayNanoseconds).Sleep();
    result = m_db.SaveChanges(description);
  }
  if (result != 0) {
    ClxLog::ErrorIn(ClxLog::Clustrel, Where().c_str(), "Database save changes failed with code: %d", result);
    m_db.AbandonChanges();
    return false;
  }
  return true;
}

bool Finalizer::Commit(char const* description) {
  if (!m_failureArmed) return false;
  bool const saved = Save(description);
  // Cleared after Save, so if Save throws, the destructor still abandons the changes.
  m_failureArmed = false;
  return saved;
}

void Finalizer::Fail(Utf8String const& reason) {
  if (!m_failureArmed) return;
  RunFailure(reason.c_str());
}

void Finalizer::Abandon() {
  if (!m_failureArmed) return;
  m_failureArmed = false;
  m_db.AbandonChanges();
}

void Finalizer::RunFailure(char const* reason) {
  // Cleared first, so a throw from the lines below cannot make the destructor run this again.
  m_failureArmed = false;
  ClxLog::ErrorIn(ClxLog::Clustrel, Where().c_str(), "%s", reason);
  m_db.AbandonChanges();
}

}  // namespace Finalizer
