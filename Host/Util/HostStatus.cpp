// The failure behind a HostStatus lives on the heap so that ok stays one null pointer.
#include "Host/Util/HostStatus.h"

HostStatus HostStatus::Error(HostError kind, std::string message) {
  KynDbStatus const dbStatus = kind == HostError::NotFound ? KYNDB_STATUS_NotFound : KYNDB_STATUS_Error;
  return HostStatus(Failure{kind, dbStatus, std::move(message)});
}

HostStatus HostStatus::Database(KynDbStatus status, std::string message) {
  // A failure must never read as success on the KynDb face.
  if (status == KYNDB_STATUS_Success) status = KYNDB_STATUS_Error;
  return HostStatus(Failure{HostError::Database, status, std::move(message)});
}

HostStatus::HostStatus(HostStatus const& other)
    : m_failure(other.m_failure ? std::make_unique<Failure>(*other.m_failure) : nullptr) {}

HostStatus& HostStatus::operator=(HostStatus const& other) {
  if (this != &other) m_failure = other.m_failure ? std::make_unique<Failure>(*other.m_failure) : nullptr;
  return *this;
}

HostError HostStatus::Kind() const {
  return m_failure ? m_failure->kind : HostError::BadInput;
}

std::string const& HostStatus::Message() const {
  static std::string const none;
  return m_failure ? m_failure->message : none;
}

KynDbStatus HostStatus::DbStatus() const {
  return m_failure ? m_failure->dbStatus : KYNDB_STATUS_Success;
}
