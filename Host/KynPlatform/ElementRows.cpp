// The row reads of the host's own readers.
#include "Host/KynPlatform/ElementRows.h"

#include "Host/KynPlatform/SqliteDb.h"

namespace {

// ElementRow's columns in its field order; ReadRow depends on it.
constexpr char const* RowColumnNames[] = {"Id",       "ClassId",   "ParentId",  "ModelId",
                                          "Priority", "UserLabel", "CodeValue", "CodeScope"};

// The column list, each name prefixed with table and a point when a join needs it.
Utf8String RowColumns(char const* table = nullptr) {
  Utf8String columns;
  for (char const* name : RowColumnNames) {
    if (!columns.empty()) columns += ", ";
    if (table) columns += Utf8String(table) + ".";
    columns += name;
  }
  return columns;
}

// Columns are read by position, so the numbers 0 to 7 must follow RowColumnNames; a name added or
// moved there has to be matched here. The use must stand on a row, after a Step that returned
// SQLITE_ROW.
ElementRow ReadRow(StatementUse const& use) {
  ElementRow row;
  row.id = use.Id(0);
  row.classId = use.Id(1);
  row.parentId = use.Id(2);
  row.modelId = use.Id(3);
  row.priority = static_cast<int32_t>(use.Int(4));
  row.userLabel = use.Text(5);
  row.codeValue = use.Text(6);
  row.codeScope = use.Text(7);
  return row;
}

// The column's text as SQLite holds it, valid until the statement steps again.
std::string_view ColumnText(SqliteStatement const& statement, int column) {
  // The text is fetched before its length: sqlite3_column_text may convert the value, and only
  // then does sqlite3_column_bytes give the size of what the pointer shows. SQL NULL gives a null
  // pointer and becomes an empty view.
  auto const* text = reinterpret_cast<char const*>(sqlite3_column_text(statement.Get(), column));
  return text ? std::string_view(text, static_cast<size_t>(sqlite3_column_bytes(statement.Get(), column)))
              : std::string_view();
}

}  // namespace

bool ElementRowReader::Prepare() {
  sqlite3* c = m_db.GetConnection();
  Utf8String const fromElement = "SELECT " + RowColumns() + " FROM Element ";
  // The join names its columns through e, so a column of the link table with the same name cannot
  // make them ambiguous.
  Utf8String const fromLinks = "SELECT " + RowColumns("e") + " FROM ElementGroupsMembers m JOIN Element e ";
  return m_ofClass.Prepare(c, (fromElement + "WHERE ClassId = ?1").c_str()) &&
         m_byId.Prepare(c, (fromElement + "WHERE Id = ?1").c_str()) &&
         m_children.Prepare(c, (fromElement + "WHERE ParentId = ?1 ORDER BY Id").c_str()) &&
         m_members.Prepare(c, (fromLinks + "ON e.Id = m.MemberId WHERE m.GroupId = ?1 ORDER BY e.Id").c_str()) &&
         m_groupsOf.Prepare(c, (fromLinks + "ON e.Id = m.GroupId WHERE m.MemberId = ?1 ORDER BY e.Id").c_str()) &&
         m_allIds.Prepare(c, "SELECT Id FROM Element ORDER BY Id") &&
         m_aspectsOfClass.Prepare(c, "SELECT ElementId, Properties FROM Aspect WHERE ClassId = ?1") &&
         m_aspectOf.Prepare(c, "SELECT Properties FROM Aspect WHERE ElementId = ?1 AND ClassId = ?2");
}

// The mutex is recursive, so the reads below can lock it again on the thread that already holds it
// this way.
std::unique_lock<std::recursive_mutex> ElementRowReader::Hold() const {
  return std::unique_lock<std::recursive_mutex>(m_db.Mutex());
}

// Serves the statements whose single parameter ?1 is an id. All rows are collected before the lock
// is released; no match gives an empty vector.
std::vector<ElementRow> ElementRowReader::ReadRows(SqliteStatement const& statement, int64_t key) {
  std::lock_guard lock(m_db.Mutex());
  std::vector<ElementRow> rows;
  StatementUse use(statement);
  use.Bind(1, key);
  while (use.Step() == SQLITE_ROW) rows.push_back(ReadRow(use));
  return rows;
}

std::vector<ElementRow> ElementRowReader::OfClass(KynClassId classId) {
  return ReadRows(m_ofClass, static_cast<int64_t>(classId));
}

std::vector<ElementRow> ElementRowReader::Children(KynElementId parentId) {
  return ReadRows(m_children, static_cast<int64_t>(parentId));
}

std::vector<ElementRow> ElementRowReader::Members(KynElementId groupId) {
  return ReadRows(m_members, static_cast<int64_t>(groupId));
}

std::vector<ElementRow> ElementRowReader::GroupsOf(KynElementId memberId) {
  return ReadRows(m_groupsOf, static_cast<int64_t>(memberId));
}

// At most the front row is used, and out keeps its old content when the id has no row.
bool ElementRowReader::Row(KynElementId id, ElementRow& out) {
  std::vector<ElementRow> rows = ReadRows(m_byId, static_cast<int64_t>(id));
  if (rows.empty()) return false;
  out = std::move(rows.front());
  return true;
}

IdSet<KynElementId> ElementRowReader::AllIds() {
  std::lock_guard lock(m_db.Mutex());
  IdSet<KynElementId> ids;
  // The statement sorts by Id, so each new id belongs at the end, which is what the end() hint
  // tells the set.
  StatementUse use(m_allIds);
  while (use.Step() == SQLITE_ROW) ids.insert(ids.end(), use.Id(0));
  return ids;
}

bool ElementRowReader::AspectText(KynElementId elementId, KynClassId aspectClassId,
                                  std::function<void(std::string_view json)> const& found) {
  std::lock_guard lock(m_db.Mutex());
  StatementUse use(m_aspectOf);
  use.BindId(1, elementId).BindId(2, aspectClassId);
  if (use.Step() != SQLITE_ROW) return false;
  // The callback runs with the lock held and the statement still on its row, because the view
  // points into SQLite's memory. It must copy what it wants to keep, and must not call AspectText
  // itself, which would step the same statement.
  found(ColumnText(m_aspectOf, 0));
  return true;
}

// The callback runs between steps of the shared statement, under the lock. Calling this method
// again from inside it would disturb the walk, and a slow callback keeps other threads waiting.
void ElementRowReader::ForEachAspectText(
    KynClassId aspectClassId, std::function<void(KynElementId elementId, std::string_view json)> const& each) {
  std::lock_guard lock(m_db.Mutex());
  StatementUse use(m_aspectsOfClass);
  use.BindId(1, aspectClassId);
  while (use.Step() == SQLITE_ROW) each(use.Id(0), ColumnText(m_aspectsOfClass, 1));
}
