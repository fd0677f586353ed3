// Reading and writing the GlobalId rows.
#include "Host/KynPlatform/GlobalIdTable.h"

#include "Host/KynPlatform/ProjectTables.h"
#include "Host/KynPlatform/SqliteDb.h"

// Keeps element-to-GlobalId rows behind four statements that are prepared once and reused. Prepare
// must run first: it records its outcome in m_prepared, and the other methods test that flag
// before using a statement. Each method holds the database mutex from start to end, so binding and
// stepping a shared statement are not interleaved with another thread's call.
bool GlobalIdTable::Prepare() {
  std::lock_guard lock(m_db.Mutex());
  sqlite3* c = m_db.GetConnection();
  // The table test comes first and && stops there, so no statement is compiled against a missing
  // table.
  m_prepared = ProjectTables::HasTable(c, "ElementGlobalId") &&
               m_insert.Prepare(c, "INSERT INTO ElementGlobalId(ElementId, GlobalId) VALUES (?1, ?2)") &&
               m_find.Prepare(c, "SELECT ElementId FROM ElementGlobalId WHERE GlobalId = ?1 ORDER BY ElementId") &&
               m_of.Prepare(c, "SELECT GlobalId FROM ElementGlobalId WHERE ElementId = ?1") &&
               m_all.Prepare(c, "SELECT ElementId, GlobalId FROM ElementGlobalId ORDER BY ElementId");
  return m_prepared;
}

KynDbStatus GlobalIdTable::Insert(KynElementId elementId, Utf8String const& globalId) {
  std::lock_guard lock(m_db.Mutex());
  if (!m_prepared) return KYNDB_STATUS_NotFound;
  if (KynDbStatus status = m_db.BeginWrite()) return status;
  // Asked before the statement runs, so a planned failure writes no row.
  if (KynDbStatus planned = m_db.Faults().OnWrite(WriteSite::Insert, elementId)) return planned;
  StatementUse use(m_insert);
  use.BindId(1, elementId).Bind(2, globalId);
  return SqliteDb::StatusFromSqlite(use.Run());
}

std::vector<KynElementId> GlobalIdTable::Find(Utf8String const& globalId) const {
  std::lock_guard lock(m_db.Mutex());
  std::vector<KynElementId> ids;
  if (!m_prepared) return ids;
  StatementUse use(m_find);
  use.Bind(1, globalId);
  while (use.Step() == SQLITE_ROW) ids.push_back(use.Id(0));
  return ids;
}

Utf8String GlobalIdTable::GlobalIdOf(KynElementId elementId) const {
  std::lock_guard lock(m_db.Mutex());
  if (!m_prepared) return {};
  StatementUse use(m_of);
  use.BindId(1, elementId);
  return use.Step() == SQLITE_ROW ? use.Text(0) : Utf8String();
}

void GlobalIdTable::All(std::vector<KynElementId>& ids, std::vector<Utf8String>& globalIds) const {
  std::lock_guard lock(m_db.Mutex());
  // Cleared before the m_prepared test, so a caller's old contents do not survive an early return.
  ids.clear();
  globalIds.clear();
  if (!m_prepared) return;
  StatementUse use(m_all);
  while (use.Step() == SQLITE_ROW) {
    ids.push_back(use.Id(0));
    globalIds.push_back(use.Text(1));
  }
}
