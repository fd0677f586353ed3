// Opening the sharing client's SQLite files and the two transaction scopes.
#include "Host/Tamsync/SharingDatabase.h"

namespace Tamsync {

std::unique_ptr<SharingDatabase> SharingDatabase::Open(Utf8String const& path, int busyTimeoutMs,
                                                       char const* schemaSql, Utf8String& error) {
  sqlite3* connection = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &connection, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc != SQLITE_OK) {
    error = "cannot open " + path + ": " + (connection ? sqlite3_errmsg(connection) : sqlite3_errstr(rc));
    sqlite3_close_v2(connection);
    return nullptr;
  }
  std::unique_ptr<SharingDatabase> db(new SharingDatabase(connection));
  sqlite3_busy_timeout(connection, busyTimeoutMs);

  // Switching to WAL needs the file to itself for a moment; a host that holds it
  // locked makes this the step that fails, and the next call tries again.
  sqlite3_stmt* statement = nullptr;
  rc = sqlite3_prepare_v2(connection, "PRAGMA journal_mode=WAL", -1, &statement, nullptr);
  Utf8String mode;
  if (rc == SQLITE_OK && (rc = sqlite3_step(statement)) == SQLITE_ROW) {
    auto const* text = reinterpret_cast<char const*>(sqlite3_column_text(statement, 0));
    mode = text ? text : "";
  }
  Utf8String modeError = db->LastError();
  sqlite3_finalize(statement);
  if (mode != "wal") {
    error = "cannot open " + path + ": " + (rc == SQLITE_ROW ? Utf8String("WAL refused") : modeError);
    return nullptr;
  }
  if (db->Exec("PRAGMA synchronous=FULL") != SQLITE_OK) {
    error = "cannot open " + path + ": " + db->LastError();
    return nullptr;
  }
  WriteTransaction transaction(*db);
  if (transaction.BeginResult() != SQLITE_OK || db->Exec(schemaSql) != SQLITE_OK || transaction.Commit() != SQLITE_OK) {
    error = "cannot prepare " + path + ": " + db->LastError();
    return nullptr;
  }
  return db;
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
