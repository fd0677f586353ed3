// Opening the sharing client's SQLite files and the two transaction scopes.
#include "Host/Tamsync/SharingDatabase.h"

#include "Host/Util/SqliteFile.h"

namespace Tamsync {

HostStatus SharingDatabase::Open(Utf8String const& path, int busyTimeoutMs, char const* schemaSql,
                                 std::unique_ptr<SharingDatabase>& db) {
  db = nullptr;
  sqlite3* connection = nullptr;
  if (HostStatus opened = SqliteFile::Open(path.c_str(), SqliteFile::Access::ReadWriteCreate, busyTimeoutMs, connection);
      !opened.IsOk())
    return HostStatus::Error(HostError::Io, "cannot open " + path + ": " + opened.Message());
  std::unique_ptr<SharingDatabase> opened(new SharingDatabase(connection));
  // A host that holds the file locked makes WAL the step that fails; the next call tries again.
  if (HostStatus durable = SqliteFile::MakeDurable(connection, true); !durable.IsOk())
    return HostStatus::Error(HostError::Io, "cannot open " + path + ": " + durable.Message());
  {
    WriteTransaction transaction(*opened);
    if (transaction.BeginResult() != SQLITE_OK || opened->Exec(schemaSql) != SQLITE_OK ||
        transaction.Commit() != SQLITE_OK)
      return HostStatus::Error(HostError::Io, "cannot prepare " + path + ": " + opened->LastError());
  }
  db = std::move(opened);
  return HostStatus::Ok();
}

SharingDatabase::~SharingDatabase() { sqlite3_close_v2(m_connection); }

int SharingDatabase::Exec(char const* sql) { return sqlite3_exec(m_connection, sql, nullptr, nullptr, nullptr); }

Utf8String SharingDatabase::LastError() const { return Utf8String(sqlite3_errmsg(m_connection)); }

WriteTransaction::WriteTransaction(SharingDatabase& db) : m_db(db) {
  m_begin = m_db.Exec("BEGIN IMMEDIATE");
  m_open = m_begin == SQLITE_OK;
}

WriteTransaction::~WriteTransaction() {
  if (m_open) m_db.Exec("ROLLBACK");
}

int WriteTransaction::Commit() {
  if (!m_open) return SQLITE_MISUSE;
  int rc = m_db.Exec("COMMIT");
  // A COMMIT that failed on a busy reader leaves the transaction open; it is
  // rolled back by the destructor.
  if (rc == SQLITE_OK) m_open = false;
  return rc;
}

ReadTransaction::ReadTransaction(SharingDatabase& db) : m_db(db) { m_begin = m_db.Exec("BEGIN"); }

ReadTransaction::~ReadTransaction() {
  if (m_begin == SQLITE_OK) m_db.Exec("COMMIT");
}

HostStatus DatabaseFailure(SharingDatabase const& db, char const* what) {
  return HostStatus::Error(HostError::Database, Utf8String(what) + ": " + db.LastError());
}

}  // namespace Tamsync
