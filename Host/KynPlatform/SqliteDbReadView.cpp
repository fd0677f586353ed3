// The read view of the open change, and what other connections committed.
//
// The open change is a deferred transaction whose read view is pinned the moment
// it begins (by reading SQLite's data version), so everything read until the next
// begin comes from one committed state. Another connection (another process on
// the same file) may commit meanwhile; the data version then differs at the next
// begin. What was cached from the old view (element snapshots, the schemas when
// their rows changed) is dropped then, and a write whose change began on an
// overtaken view is refused: what it was computed from may be stale.
#include "Host/KynPlatform/ElementTable.h"
#include "Host/KynPlatform/ProjectSchemas.h"
#include "Host/KynPlatform/SqliteDb.h"
#include "Host/KynPlatform/SqliteStatement.h"

namespace {

// How many schema, class and property rows the file holds; builders only ever
// add rows, so a different answer means the schemas changed.
Utf8String SchemaRows(sqlite3* connection) {
  SqliteStatement statement;
  if (!statement.Prepare(connection,
                         "SELECT (SELECT COUNT(*) FROM Schema) || ':' || (SELECT COUNT(*) FROM Class) || ':' || "
                         "(SELECT COUNT(*) FROM Property)"))
    return {};
  StatementUse use(statement);
  return use.Step() == SQLITE_ROW ? use.Text(0) : Utf8String();
}

}  // namespace

bool SqliteDb::LoadSchemas() {
  if (!m_schemas.Load(m_connection)) return false;
  m_schemaRows = SchemaRows(m_connection);
  ProjectSchemas::FindCoreClasses(m_schemas, m_core);
  return true;
}

int64_t SqliteDb::DataVersion() const {
  StatementUse use(*m_dataVersion);
  return use.Step() == SQLITE_ROW ? use.Int(0) : -1;
}

void SqliteDb::BeginRead() {
  StatementUse(*m_beginRead).Run();
  AdoptView(DataVersion());
}

void SqliteDb::AdoptView(int64_t version) {
  if (version == m_viewVersion) return;
  bool const known = m_viewVersion >= 0;
  m_viewVersion = version;
  if (!known) return;   // the first view of this connection: nothing was cached before it
  m_elements->DropSnapshots();
  if (SchemaRows(m_connection) != m_schemaRows) LoadSchemas();
  m_changedElsewhere = true;
}

bool SqliteDb::RefreshView() {
  std::lock_guard lock(m_mutex);
  // While the open change holds the write lock nobody else can have committed.
  if (!m_writing) {
    StatementUse(*m_endRead).Run();
    BeginRead();
  }
  bool const changed = m_changedElsewhere;
  m_changedElsewhere = false;
  return changed;
}

KynDbStatus SqliteDb::BeginWrite() {
  std::lock_guard lock(m_mutex);
  if (m_readonly) return KYNDB_STATUS_ReadOnly;
  if (m_writing) return KYNDB_STATUS_Success;
  // Nothing is written yet: restart the change as a write transaction, so the write
  // lock and a current view of the file are taken together (a read view that another
  // connection has overtaken could never be turned into a write).
  Exec("ROLLBACK");
  int const rc = Exec("BEGIN IMMEDIATE");
  if (rc != SQLITE_OK) {
    BeginRead();
    return StatusFromSqlite(rc);
  }
  int64_t const version = DataVersion();
  if (version != m_viewVersion) {
    // Another connection committed since this change began reading: refuse, and
    // read its state from now on, so that a retry works on what is there.
    Exec("ROLLBACK");
    BeginRead();
    return KYNDB_STATUS_Busy;
  }
  // Nobody committed since the view began, so the snapshots read in it still hold.
  m_writing = true;
  m_changesAtBegin = sqlite3_total_changes64(m_connection);
  return KYNDB_STATUS_Success;
}
