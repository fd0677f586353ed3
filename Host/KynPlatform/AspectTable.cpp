// Reading and writing aspect rows.
#include "Host/KynPlatform/AspectTable.h"

#include "Host/Util/JsonText.h"
#include "Host/KynPlatform/SqliteDb.h"

// Stores and reads aspect rows through two prepared statements that are reused, so Prepare must
// succeed before Insert or Query runs. Both hold the database's mutex throughout, because bindings
// and row position live in the shared statements. The insert selects its values only if the
// element exists, so an unknown element gives no SQL error but zero changed rows.
bool AspectTable::Prepare() {
  sqlite3* c = m_db.GetConnection();
  return m_insert.Prepare(c,
                          "INSERT INTO Aspect(ElementId, ClassId, Properties) SELECT ?1, ?2, ?3 "
                          "WHERE EXISTS(SELECT 1 FROM Element WHERE Id = ?1)") &&
         m_select.Prepare(c, "SELECT ClassId, Properties FROM Aspect WHERE ElementId = ?1 ORDER BY Id");
}

KynDbStatus AspectTable::Insert(KynElementId elementId, KynClassId classId, Utf8String const& json) {
  std::lock_guard lock(m_db.Mutex());
  if (KynDbStatus status = m_db.BeginWrite()) return status;
  // A planned failure ends the insert before the class is looked up or a row written.
  if (KynDbStatus planned = m_db.Faults().OnWrite(WriteSite::Insert, elementId)) return planned;
  if (!m_db.SchemaData().GetClass(classId)) return KYNDB_STATUS_NotFound;
  StatementUse use(m_insert);
  use.BindId(1, elementId).BindId(2, classId).Bind(3, json);
  if (int rc = use.Run()) return SqliteDb::StatusFromSqlite(rc);
  // Zero changes mean the element was not found. Read under the lock, before another write can
  // replace the count.
  return sqlite3_changes(m_db.GetConnection()) == 0 ? KYNDB_STATUS_NotFound : KYNDB_STATUS_Success;
}

std::vector<std::pair<KynClassId, Json::Value>> AspectTable::Query(KynElementId elementId) const {
  std::lock_guard lock(m_db.Mutex());
  std::vector<std::pair<KynClassId, Json::Value>> aspects;
  StatementUse use(m_select);
  use.BindId(1, elementId);
  while (use.Step() == SQLITE_ROW) {
    Json::Value properties(Json::objectValue);
    Utf8String const json = use.Text(1);
    // A column that is not JSON reads as an aspect without properties.
    (void)JsonText::Read(json.data(), json.size(), properties);
    aspects.emplace_back(use.Id(0), std::move(properties));
  }
  return aspects;
}
