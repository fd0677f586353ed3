// One SQLite connection of the sharing client (to the shared item store or to a
// user's cache): WAL so that hosts of several users read while one writes, a busy
// timeout so that short write transactions of other processes are waited out, and
// synchronous=FULL because a stored item is other users' data too.
#pragma once

#include <sqlite3.h>

#include <memory>

#include "Clustrel/host/Tamsync.h"
#include "Host/KynPlatform/FaultPlan.h"
#include "Host/Util/HostStatus.h"

namespace Tamsync {

class SharingDatabase {
 public:
  // Opens or creates the file into db and runs schemaSql in one write transaction
  // (it must be repeatable: CREATE ... IF NOT EXISTS). An Io failure, and db null,
  // when the file cannot be opened, is not a database, or stays locked past the
  // busy timeout.
  static HostStatus Open(Utf8String const& path, int busyTimeoutMs, char const* schemaSql,
                         std::unique_ptr<SharingDatabase>& db);
  ~SharingDatabase();
  SharingDatabase(SharingDatabase const&) = delete;
  SharingDatabase& operator=(SharingDatabase const&) = delete;

  sqlite3* Connection() const { return m_connection; }
  // Runs statements without results; the SQLite result code.
  int Exec(char const* sql);
  // The text of the connection's last error.
  Utf8String LastError() const;

 private:
  explicit SharingDatabase(sqlite3* connection) : m_connection(connection) {}
  sqlite3* m_connection;
};

// A write transaction begun at once (BEGIN IMMEDIATE), so it never has to upgrade
// a read lock and cannot deadlock with another writer. Rolled back unless committed.
class WriteTransaction {
 public:
  explicit WriteTransaction(SharingDatabase& db);
  ~WriteTransaction();
  WriteTransaction(WriteTransaction const&) = delete;
  WriteTransaction& operator=(WriteTransaction const&) = delete;

  // The result code of BEGIN.
  int BeginResult() const { return m_begin; }
  int Commit();

 private:
  SharingDatabase& m_db;
  int m_begin;
  bool m_open;
};

// A read transaction: every statement inside sees the same snapshot.
class ReadTransaction {
 public:
  explicit ReadTransaction(SharingDatabase& db);
  ~ReadTransaction();
  ReadTransaction(ReadTransaction const&) = delete;
  ReadTransaction& operator=(ReadTransaction const&) = delete;
  int BeginResult() const { return m_begin; }

 private:
  SharingDatabase& m_db;
  int m_begin;
};

// A Database failure whose message is what + the connection's last error.
HostStatus DatabaseFailure(SharingDatabase const& db, char const* what);

}  // namespace Tamsync
