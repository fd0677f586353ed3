// The change scope of a store operation: its changes are saved as one unit
// under a change description (Commit) or abandoned with a logged reason (Fail,
// or the scope's end without either, which means an exception left the
// operation). Each action runs at most once; the destructor never throws.
#pragma once

#include <source_location>

#include "Clustrel/host/KynDb.h"
#include "Clustrel/host/KynTypes.h"

namespace Finalizer {

class Finalizer {
 public:
  // where is the operation's own source position; its file names the scope's
  // log lines.
  Finalizer(char const* operation, KynDb& db, std::source_location where = std::source_location::current());
  Finalizer(char const* operation, KynElement const& element,
            std::source_location where = std::source_location::current());
  ~Finalizer();
  Finalizer(Finalizer const&) = delete;
  Finalizer& operator=(Finalizer const&) = delete;

  // Saves with up to 10 retries 10 ms apart; true when saved. A save that
  // never succeeds (a read-only project, another writer holding the file) is
  // logged once and its changes are abandoned: left pending, the next save of
  // any other operation would write what this one answered as failed. False
  // too when the scope has already ended.
  [[nodiscard]] bool Commit(char const* description);

  // As Commit; when the save succeeds, value replaces what slot holds. After a
  // failed save slot keeps its old value.
  template <class T>
  [[nodiscard]] bool Commit(char const* description, RefCountedCPtr<T>& slot, RefCountedCPtr<T> value) {
    if (!m_failureArmed) return false;
    bool const saved = Save(description);
    m_failureArmed = false;
    if (saved) slot = std::move(value);
    return saved;
  }

  // Logs the reason and abandons the open change.
  void Fail(Utf8String const& reason);
  // Abandons the open change without a line: for an operation that only looks
  // at what its changes would make.
  void Abandon();

  static constexpr int MaxSaveRetries = 10;
  static constexpr int64_t RetryDelayNanoseconds = 10000000;

 private:
  bool Save(char const* description);
  void RunFailure(char const* reason);
  // "source path::operation", the place its lines name.
  Utf8String Where() const { return Utf8String(m_sourcePath) + "::" + m_operation; }

  char const* m_operation;
  KynDb& m_db;
  char const* m_sourcePath;
  bool m_failureArmed = true;
};

}  // namespace Finalizer
