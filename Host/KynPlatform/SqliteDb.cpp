// Opening and creating project files, and the open change: save, abandon,
// history, fault injection.
#include "Host/KynPlatform/SqliteDb.h"

#include <sys/stat.h>
#include <unistd.h>

#include "Clustrel/host/DateTime.h"
#include "Host/KynPlatform/AspectTable.h"
#include "Host/KynPlatform/ElementTable.h"
#include "Host/KynPlatform/MemberTable.h"
#include "Host/KynPlatform/ModelTable.h"
#include "Host/KynPlatform/ProjectSchemas.h"
#include "Host/KynPlatform/ProjectTables.h"
#include "Host/KynPlatform/SqliteStatement.h"
#include "Host/Util/SqliteFile.h"

namespace {

// Short: a busy database is reported to the change scope, whose loop retries.
constexpr int BusyTimeoutMs = 100;
// Opening has no retry loop around it: it waits for the lock itself, long enough
// for another connection's save, WAL recovery or the checkpoint of its close.
constexpr int OpenBusyTimeoutMs = 10000;
// Every use of a project connection and its statements holds the database's
// mutex, so SQLite's own lock around each call would only be taken twice.
constexpr SqliteFile::Locking OwnerLocks = SqliteFile::Locking::ByOwner;

bool IsMemoryPath(char const* path) { return Utf8String(path).Equals(":memory:"); }

bool PathExists(char const* path) {
  struct stat info;
  return stat(path, &info) == 0;
}

// The empty suffix stands for the main file itself. Results of unlink are ignored, since the side
// files need not exist.
void RemoveProjectFiles(char const* path) {
  for (char const* suffix : {"", "-wal", "-shm", "-journal"}) unlink((Utf8String(path) + suffix).c_str());
}

// Callers may pass no status, so each report goes through this null check.
void SetStatus(KynDbStatus* status, KynDbStatus value) {
  if (status) *status = value;
}

// The ProjectInfo value of key, empty when absent or unreadable.
Utf8String ReadInfo(sqlite3* connection, char const* key) {
  SqliteStatement statement;
  if (!statement.Prepare(connection, "SELECT Value FROM ProjectInfo WHERE Key = ?1")) return {};
  StatementUse use(statement);
  use.Bind(1, std::string(key));
  return use.Step() == SQLITE_ROW ? use.Text(0) : Utf8String();
}

// The cache size is negative because SQLite then counts KiB rather than pages: 65536 KiB are the
// 64 MB.
bool Configure(sqlite3* connection, bool readonly) {
  // Up to 64 MB of page cache (taken only as used): a project of a million parts
  // keeps its indexes in memory while it is built and browsed.
  return SqliteFile::MakeDurable(connection, !readonly).IsOk() &&
         ProjectTables::Exec(connection, "PRAGMA cache_size=-65536;") == SQLITE_OK;
}

}  // namespace

// The new object owns the connection and its destructor closes it, so the opening functions close
// it themselves only while no SqliteDb exists. The statements made here are empty until Prepare
// fills them; the integrity check waits for its first use.
SqliteDb::SqliteDb(sqlite3* connection, Utf8String path, bool readonly)
    : m_connection(connection), m_path(std::move(path)), m_readonly(readonly) {
  m_elements = std::make_unique<ElementTable>(*this);
  m_models = std::make_unique<ModelTable>(*this);
  m_members = std::make_unique<MemberTable>(*this);
  m_aspects = std::make_unique<AspectTable>(*this);
  m_rows = std::make_unique<ElementRowReader>(*this);
  m_recordChange = std::make_unique<SqliteStatement>();
  m_dataVersion = std::make_unique<SqliteStatement>();
  m_beginRead = std::make_unique<SqliteStatement>();
  m_endRead = std::make_unique<SqliteStatement>();
  m_integrityCheck = std::make_unique<SqliteStatement>();
}

SqliteDb::~SqliteDb() {
  // Statements first: a connection with live statements does not close.
  m_elements.reset();
  m_models.reset();
  m_members.reset();
  m_aspects.reset();
  m_rows.reset();
  m_recordChange.reset();
  m_dataVersion.reset();
  m_beginRead.reset();
  m_endRead.reset();
  m_integrityCheck.reset();
  // Ends the open change and drops what it had not saved. The result is ignored: with no
  // transaction open, as after a failed start, SQLite merely answers an error.
  Exec("ROLLBACK");
  sqlite3_close_v2(m_connection);
  m_fileLock.reset();
}

// Stops at the first statement that fails. SQLite resolves table names while preparing, so the
// project tables must exist by now; Create therefore makes them before it calls this.
bool SqliteDb::Prepare() {
  return m_elements->Prepare() && m_models->Prepare() && m_members->Prepare() && m_aspects->Prepare() && m_rows->Prepare() &&
         m_recordChange->Prepare(m_connection, "INSERT INTO ChangeHistory(Description, Time) VALUES (?1, ?2)") &&
         m_dataVersion->Prepare(m_connection, "PRAGMA data_version") && m_beginRead->Prepare(m_connection, "BEGIN") &&
         m_endRead->Prepare(m_connection, "ROLLBACK");
}

int SqliteDb::Exec(char const* sql) const { return ProjectTables::Exec(m_connection, sql); }

// Tables, schemas and start rows are written in one transaction that a single COMMIT ends. The
// existence check has to come before the file is opened, because each later failure removes the
// files at path and would otherwise delete a project that was already there.
std::unique_ptr<SqliteDb> SqliteDb::Create(char const* path, NvGuid const& projectGuid, KynDbStatus* status) {
  SetStatus(status, KYNDB_STATUS_Error);
  if (!path || !*path) return nullptr;
  bool const inMemory = IsMemoryPath(path);
  if (!inMemory && PathExists(path)) return nullptr;

  sqlite3* connection = nullptr;
  if (!SqliteFile::Open(path, SqliteFile::Access::ReadWriteCreate, BusyTimeoutMs, connection, OwnerLocks).IsOk()) {
    if (!inMemory) RemoveProjectFiles(path);
    return nullptr;
  }
  std::unique_ptr<SqliteDb> db;
  bool ok = Configure(connection, false) && ProjectTables::Exec(connection, "BEGIN IMMEDIATE") == SQLITE_OK &&
            ProjectTables::Create(connection) == SQLITE_OK;
  std::unique_ptr<ProjectFileLock> fileLock;
  if (ok && !inMemory) {
    fileLock = ProjectFileLock::Share(path, 0);
    ok = fileLock != nullptr;
  }
  if (ok) {
    db.reset(new SqliteDb(connection, path, false));
    db->m_fileLock = std::move(fileLock);
    // The BEGIN IMMEDIATE above already took the write lock, so the write state is set by hand
    // before Seed and WriteProjectStart write through db.
    db->m_writing = true;
    db->m_changesAtBegin = sqlite3_total_changes64(connection);
    db->m_guid = projectGuid;
    ok = db->Prepare() && ProjectSchemas::Seed(*db) && ProjectSchemas::WriteProjectStart(*db, projectGuid) &&
         db->Exec("COMMIT") == SQLITE_OK;
  } else {
    // No SqliteDb took the connection over on this path, so nothing else would close it.
    sqlite3_close_v2(connection);
  }
  if (!ok) {
    // Destroying db rolls back and closes the connection before its files are removed; it does
    // nothing when db was never made.
    db.reset();
    if (!inMemory) RemoveProjectFiles(path);
    return nullptr;
  }
  // The project's first state is not a user change, so it leaves no history row.
  db->m_writing = false;
  db->m_schemaChanged = false;
  // COMMIT ended the transaction, and the connection has to hold an open one between calls.
  db->BeginRead();
  SetStatus(status, KYNDB_STATUS_Success);
  return db;
}

// The status is set ahead of each stage, so that an early return needs no report of its own:
// NotFound while the path is checked, Busy when the file lock is not obtained, Error for whatever
// fails later, and Success only at the end.
std::unique_ptr<SqliteDb> SqliteDb::Open(char const* path, bool readonly, KynDbStatus* status) {
  SetStatus(status, KYNDB_STATUS_NotFound);
  if (!path || !*path || IsMemoryPath(path) || !PathExists(path)) return nullptr;
  // A file being replaced is waited for, and the new one opened.
  std::unique_ptr<ProjectFileLock> fileLock = ProjectFileLock::Share(path, OpenBusyTimeoutMs);
  SetStatus(status, fileLock ? KYNDB_STATUS_Error : KYNDB_STATUS_Busy);
  if (!fileLock) return nullptr;
  sqlite3* connection = nullptr;
  SqliteFile::Access const access = readonly ? SqliteFile::Access::ReadOnly : SqliteFile::Access::ReadWrite;
  // Every read of the opening (format, WAL set-up, schemas, statements) waits for the lock.
  bool const opened = SqliteFile::Open(path, access, OpenBusyTimeoutMs, connection, OwnerLocks).IsOk();
  // The format is checked before Configure runs, so a database that is no project is turned away
  // before its settings are touched.
  if (!opened || !ReadInfo(connection, "Format").Equals(ProjectTables::FormatName) || !Configure(connection, readonly)) {
    sqlite3_close_v2(connection);
    return nullptr;
  }
  std::unique_ptr<SqliteDb> db(new SqliteDb(connection, path, readonly));
  db->m_fileLock = std::move(fileLock);
  // Returning here destroys db, which closes the connection and then releases the file lock.
  if (!db->FinishOpening()) return nullptr;
  SetStatus(status, KYNDB_STATUS_Success);
  return db;
}

std::unique_ptr<SqliteDb> SqliteDb::OpenInMemory(char const* name, KynDbStatus* status) {
  SetStatus(status, KYNDB_STATUS_NotFound);
  if (!name || !*name) return nullptr;
  // The slash before the name matters: memdb shares a database among the connections of a process
  // only when its name begins with one. The name "demo" gives "file:/demo?vfs=memdb".
  Utf8String const uri = Utf8String("file:/") + name + "?vfs=memdb";
  sqlite3* connection = nullptr;
  // Opening an unknown name makes an empty database, which holds no project.
  bool const opened =
      sqlite3_open_v2(uri.c_str(), &connection, SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr) ==
      SQLITE_OK;
  if (!opened || !ReadInfo(connection, "Format").Equals(ProjectTables::FormatName)) {
    // sqlite3_open_v2 can hand back a handle even when it fails, so the connection is closed in
    // both cases; closing null does nothing.
    sqlite3_close_v2(connection);
    return nullptr;
  }
  std::unique_ptr<SqliteDb> db(new SqliteDb(connection, uri, false));
  SetStatus(status, KYNDB_STATUS_Error);
  if (!db->FinishOpening()) return nullptr;
  SetStatus(status, KYNDB_STATUS_Success);
  return db;
}

// Shared end of Open and OpenInMemory. On false the caller drops the object, which closes the
// connection.
bool SqliteDb::FinishOpening() {
  NvGuid::FromString(m_guid, ReadInfo(m_connection, "ProjectGuid").c_str());
  if (!LoadSchemas() || !Prepare()) return false;
  // Opening is over, so a lock is now waited for 100 ms instead of the 10 seconds Open allows, and
  // then reported as busy.
  sqlite3_busy_timeout(m_connection, BusyTimeoutMs);
  BeginRead();
  return true;
}

// Opens read-only, so asking about a path never creates a file there. It can wait up to 10 seconds
// for a lock, and answers false as well when the file cannot be opened.
bool SqliteDb::IsProjectFile(char const* path) {
  if (!path || !PathExists(path)) return false;
  sqlite3* connection = nullptr;
  bool const opened = SqliteFile::Open(path, SqliteFile::Access::ReadOnly, OpenBusyTimeoutMs, connection).IsOk();
  bool const isProject = opened && ReadInfo(connection, "Format").Equals(ProjectTables::FormatName);
  sqlite3_close_v2(connection);
  return isProject;
}

KynElements& SqliteDb::Elements() { return *m_elements; }
KynElements const& SqliteDb::Elements() const { return *m_elements; }
KynModels& SqliteDb::Models() { return *m_models; }

SqliteDb* SqliteDb::Of(KynDb& db) { return dynamic_cast<SqliteDb*>(&db); }

// Extended SQLite codes keep the primary code in their low byte, hence the mask:
// SQLITE_BUSY_SNAPSHOT is 517, and 517 & 0xff is 5, SQLITE_BUSY, which gives Busy.
KynDbStatus SqliteDb::StatusFromSqlite(int rc) {
  switch (rc & 0xff) {
    case SQLITE_OK:
    case SQLITE_DONE:
    case SQLITE_ROW: return KYNDB_STATUS_Success;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return KYNDB_STATUS_Busy;
    case SQLITE_READONLY: return KYNDB_STATUS_ReadOnly;
    default: return KYNDB_STATUS_Error;
  }
}

// The rollback must come before LoadSchemas, or the cache would be filled again from the rows
// being dropped. The reload is needed only when the change added classes or properties, which the
// cache then holds without rows behind them.
void SqliteDb::RestartChange() {
  Exec("ROLLBACK");
  BeginRead();
  m_writing = false;
  m_elements->ChangeUndone();
  if (m_schemaChanged) LoadSchemas();
  m_schemaChanged = false;
}

KynDbStatus SqliteDb::SaveChanges(char const* description) {
  std::lock_guard lock(m_mutex);
  // Counted before any check, so refused and planned failures are attempts too.
  ++m_saveAttempts;
  if (m_readonly) return KYNDB_STATUS_ReadOnly;
  if (KynDbStatus planned = m_faults.OnWrite(WriteSite::Save)) return planned;
  // Needed even when nothing was written before, because the history row is itself a write.
  // Success is zero, so any other status returns here.
  if (KynDbStatus status = BeginWrite()) return status;

  {
    StatementUse use(*m_recordChange);
    use.Bind(1, std::string(description ? description : "")).Bind(2, DateTime::GetCurrentTimeUtc().ToString());
    if (int rc = use.Run()) return StatusFromSqlite(rc);
  }
  // Taken before COMMIT so that a failed commit can name its row: if the row got id 7, only row 7
  // is deleted. After a busy COMMIT the transaction is still open and m_writing still true, so a
  // retry goes on with the same change.
  int64_t const recordId = sqlite3_last_insert_rowid(m_connection);
  if (int rc = Exec("COMMIT")) {
    // The change stays pending; its history row must not be written twice on a retry.
    Utf8String const undo = "DELETE FROM ChangeHistory WHERE Id = " + std::to_string(recordId);
    Exec(undo.c_str());
    return StatusFromSqlite(rc);
  }
  // Reached only once the commit succeeded; until then the change can still be abandoned, and the
  // element table must not take it as saved.
  m_elements->ChangeSaved();
  BeginRead();
  m_writing = false;
  m_schemaChanged = false;
  ++m_savedChanges;
  return KYNDB_STATUS_Success;
}

// Answers Success whether or not there was anything to roll back.
KynDbStatus SqliteDb::AbandonChanges() {
  std::lock_guard lock(m_mutex);
  RestartChange();
  return KYNDB_STATUS_Success;
}

void SqliteDb::FailWrites(WriteFault const& fault) {
  std::lock_guard lock(m_mutex);
  m_faults.Arm(fault);
}
void SqliteDb::ClearFaults() {
  std::lock_guard lock(m_mutex);
  m_faults.Clear();
}
int SqliteDb::PlannedFailures() const {
  std::lock_guard lock(m_mutex);
  return m_faults.Failed();
}
int SqliteDb::SaveAttempts() const {
  std::lock_guard lock(m_mutex);
  return m_saveAttempts;
}
int64_t SqliteDb::SavedChanges() const {
  std::lock_guard lock(m_mutex);
  return m_savedChanges;
}

// Reads on the project's own connection, inside the open change. An empty list means either no
// history or a statement that could not be prepared.
std::vector<SqliteDb::ChangeRecord> SqliteDb::ChangeHistory() const {
  std::lock_guard lock(m_mutex);
  std::vector<ChangeRecord> records;
  SqliteStatement statement;
  if (!statement.Prepare(m_connection, "SELECT Id, Description, Time FROM ChangeHistory ORDER BY Id")) return records;
  StatementUse use(statement);
  while (use.Step() == SQLITE_ROW) records.push_back({use.Int(0), use.Text(1), use.Text(2)});
  return records;
}

// SQLite's counter runs for the life of the connection, so it is compared with its value when the
// write began. Starting at 40, three inserted rows make 43 and the answer is true; if they are
// rolled back to a savepoint, ChangesUndone(3) lifts the start to 43 and it is false again.
bool SqliteDb::HasPendingChanges() const {
  std::lock_guard lock(m_mutex);
  return m_writing && sqlite3_total_changes64(m_connection) > m_changesAtBegin;
}

Utf8String SqliteDb::IntegrityCheck() const {
  std::lock_guard lock(m_mutex);
  // A preparation that failed is tried again on the next call; one that succeeded is reused.
  if (!m_integrityCheck->IsPrepared() && !m_integrityCheck->Prepare(m_connection, "PRAGMA integrity_check"))
    return "cannot run integrity_check";
  return SqliteFile::IntegrityCheck(m_integrityCheck->Get());
}
