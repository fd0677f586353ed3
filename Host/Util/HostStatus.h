// What a host module answers when an operation can fail: ok, or the kind of failure
// with a message that says what failed. Ok holds nothing but a null pointer, so an
// operation that succeeds pays nothing for the message it did not need.
// Each face the library sees (KynDbStatus, SharingResult) converts at its own edge.
#pragma once

#include <memory>
#include <string>

#include "Clustrel/host/KynTypes.h"

enum class HostError {
  BadInput,   // a text or request that is not of the form asked for
  NotFound,   // what was named does not exist
  Io,         // a file that cannot be opened, read or written
  Refused,    // not allowed: another user's item, a file another process holds
  Database,   // a database refused a write or a statement; DbStatus() says how
};

class [[nodiscard]] HostStatus {
 public:
  HostStatus() = default;
  static HostStatus Ok() { return HostStatus(); }
  static HostStatus Error(HostError kind, std::string message);
  // A database failure that keeps the database's own status for the KynDb face
  // (KYNDB_STATUS_Error when given success).
  static HostStatus Database(KynDbStatus status, std::string message);

  HostStatus(HostStatus const& other);
  HostStatus& operator=(HostStatus const& other);
  HostStatus(HostStatus&&) noexcept = default;
  HostStatus& operator=(HostStatus&&) noexcept = default;
  ~HostStatus() = default;

  bool IsOk() const { return m_failure == nullptr; }
  // Meaningful only when not ok.
  HostError Kind() const;
  // Empty when ok.
  std::string const& Message() const;
  // KYNDB_STATUS_Success when ok; the database's status for a database failure;
  // KYNDB_STATUS_NotFound for NotFound and KYNDB_STATUS_Error for any other failure.
  KynDbStatus DbStatus() const;

 private:
  struct Failure {
    HostError kind;
    KynDbStatus dbStatus;
    std::string message;
  };
  explicit HostStatus(Failure failure) : m_failure(std::make_unique<Failure>(std::move(failure))) {}

  std::unique_ptr<Failure> m_failure;
};
