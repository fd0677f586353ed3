// Opening and checking the host's SQLite files.
#include "Host/Util/SqliteFile.h"

namespace SqliteFile {

namespace {

int FlagsOf(Access access) {
  switch (access) {
    case Access::ReadOnly: return SQLITE_OPEN_READONLY;
    case Access::ReadWrite: return SQLITE_OPEN_READWRITE;
    case Access::ReadWriteCreate: break;
  }
  return SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
}

// SQLite gives a null or empty file name for a database that has no file of its own, in-memory or
// temporary.
bool InMemory(sqlite3* connection) {
  char const* file = sqlite3_db_filename(connection, "main");
  return !file || !*file;
}

}  // namespace

// On success the caller owns the connection and must close it; on failure it is null and nothing
// is left to close.
HostStatus Open(char const* path, Access access, int busyTimeoutMs, sqlite3*& connection, Locking locking) {
  connection = nullptr;
  // Without SQLite's own mutex, the owner must keep the connection to one thread at a time.
  int const flags = FlagsOf(access) | (locking == Locking::ByOwner ? SQLITE_OPEN_NOMUTEX : 0);
  int const rc = sqlite3_open_v2(path, &connection, flags, nullptr);
  if (rc != SQLITE_OK) {
    // A failed open usually still yields a handle, which holds the reason and has to be closed; it
    // is null when SQLite could not allocate one. The text is copied before the close frees it.
    Utf8String const reason = connection ? sqlite3_errmsg(connection) : sqlite3_errstr(rc);
    sqlite3_close_v2(connection);
    connection = nullptr;
    return HostStatus::Error(HostError::Io, reason);
  }
  sqlite3_busy_timeout(connection, busyTimeoutMs);
  return HostStatus::Ok();
}

HostStatus MakeDurable(sqlite3* connection, bool writable) {
  if (writable) {
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(connection, "PRAGMA journal_mode=WAL", -1, &statement, nullptr);
    Utf8String mode;
    if (rc == SQLITE_OK && (rc = sqlite3_step(statement)) == SQLITE_ROW) {
      auto const* text = reinterpret_cast<char const*>(sqlite3_column_text(statement, 0));
      mode = text ? text : "";
    }
    Utf8String const reason = sqlite3_errmsg(connection);
    sqlite3_finalize(statement);
    // An in-memory database cannot use WAL and answers "memory"; a file answering the same has not
    // switched and is refused.
    bool const kept = mode == "wal" || (mode == "memory" && InMemory(connection));
    if (!kept) return HostStatus::Error(HostError::Database, rc == SQLITE_ROW ? Utf8String("WAL refused") : reason);
  }
  // This setting belongs to the connection and is not stored in the file, so read-only connections
  // set it too.
  if (sqlite3_exec(connection, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr) != SQLITE_OK)
    return HostStatus::Error(HostError::Database, sqlite3_errmsg(connection));
  return HostStatus::Ok();
}

Utf8String IntegrityCheck(sqlite3* connection) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(connection, "PRAGMA integrity_check", -1, &statement, nullptr) != SQLITE_OK)
    return "cannot run integrity_check";
  Utf8String const result = IntegrityCheck(statement);
  sqlite3_finalize(statement);
  return result;
}

// A sound database gives the single row "ok", otherwise the problems come joined by line breaks.
// The statement is reset, not finalized, so its owner can run it again.
Utf8String IntegrityCheck(sqlite3_stmt* statement) {
  Utf8String result;
  while (sqlite3_step(statement) == SQLITE_ROW) {
    if (!result.empty()) result += "\n";
    auto const* text = reinterpret_cast<char const*>(sqlite3_column_text(statement, 0));
    result += text ? text : "";
  }
  sqlite3_reset(statement);
  return result;
}

}  // namespace SqliteFile
