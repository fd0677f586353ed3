// Reading and writing element rows.
#include "Host/KynPlatform/ElementTable.h"

#include <algorithm>
#include <unordered_map>

#include "Host/KynPlatform/ElementFactory.h"
#include "Host/KynPlatform/JsonIdArray.h"
#include "Host/KynPlatform/ProjectTables.h"
#include "Host/Util/JsonText.h"
#include "Host/KynPlatform/SqliteDb.h"

namespace {

// A tree view's working set; larger listings evict their oldest snapshots.
constexpr size_t SnapshotCacheLimit = 16384;

// This order is shared by the select, the insert, BindFields and RowData, and the update numbers
// its parameters to match. A change here must be made in all of them. Id is left out, so a query
// that also selects it shifts these columns by one.
constexpr char const* ElementColumns =
    "ClassId, ModelId, ParentId, ParentRelClassId, CodeSpecId, CodeScope, CodeValue, UserLabel, Priority, "
    "JsonProperties";

// Binds the stored fields of data from index first on, in ElementColumns order.
void BindFields(StatementUse& use, KynElement::Data const& data, int first) {
  // With first = 1, as insert and update pass it, classId goes to ?1 and the JSON to ?10. The
  // row's own id is not bound here.
  use.BindId(first, data.classId)
      .BindId(first + 1, data.modelId)
      .BindId(first + 2, data.parentId)
      .BindId(first + 3, data.parentRelClassId)
      .BindId(first + 4, data.code.GetCodeSpecId())
      .Bind(first + 5, data.code.GetScope())
      .Bind(first + 6, data.code.GetValue())
      .Bind(first + 7, data.userLabel)
      .Bind(first + 8, static_cast<int64_t>(data.priority));
  // An empty object is stored as NULL so most rows need no parsing.
  if (data.jsonProperties.isObject() && data.jsonProperties.empty())
    use.BindNull(first + 9);
  else
    use.Bind(first + 9, JsonText::Write(data.jsonProperties));
}

}  // namespace

ElementTable::ElementTable(SqliteDb& db) : m_db(db), m_snapshots(SnapshotCacheLimit) {}

void ElementTable::DropSnapshots() const {
  m_snapshots.Clear();
  m_written.clear();
}

// Only ids in m_written lose their snapshot. If the change inserted 7 and updated 5, both are
// forgotten, while an untouched 9 stays cached because the rollback did not alter its row.
void ElementTable::ChangeUndone() const {
  for (KynElementId const id : m_written) m_snapshots.Erase(id);
  m_written.clear();
}

// The chain stops at the first statement that fails, leaving the later ones unprepared, so the
// table must not be used after false.
bool ElementTable::Prepare() {
  sqlite3* c = m_db.GetConnection();
  Utf8String const select = Utf8String("SELECT ") + ElementColumns + " FROM Element WHERE Id = ?1";
  Utf8String const insert =
      Utf8String("INSERT INTO Element(") + ElementColumns + ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)";
  // json_each has an id column of its own, so Id must be qualified with e; the names in
  // ElementColumns do not clash with its columns. Id comes first, which puts the stored fields at
  // column 1.
  Utf8String const selectMany =
      Utf8String("SELECT e.Id, ") + ElementColumns + " FROM json_each(?1) j JOIN Element e ON e.Id = j.value";
  return m_select.Prepare(c, select.c_str()) && m_selectMany.Prepare(c, selectMany.c_str()) &&
         m_insert.Prepare(c, insert.c_str()) &&
         m_update.Prepare(c,
                          "UPDATE Element SET ModelId = ?2, ParentId = ?3, ParentRelClassId = ?4, CodeSpecId = ?5, "
                          "CodeScope = ?6, CodeValue = ?7, UserLabel = ?8, Priority = ?9, JsonProperties = ?10 "
                          "WHERE Id = ?11 AND ClassId = ?1") &&
         m_children.Prepare(c, "SELECT Id, ClassId FROM Element WHERE ParentId = ?1 ORDER BY Id") &&
         m_childOrder.Prepare(c,
                              "SELECT Id, ClassId, Priority, UserLabel, CodeValue FROM Element WHERE ParentId = ?1 "
                              "ORDER BY Id") &&
         // NULL for properties that are not JSON, '' where the path holds nothing.
         m_childHolding.Prepare(c,
                                "SELECT Id, ClassId, CodeValue, CASE WHEN JsonProperties IS NULL THEN '' "
                                "WHEN json_valid(JsonProperties) THEN coalesce(json_type(JsonProperties, ?2), '') END "
                                "FROM Element WHERE ParentId = ?1 ORDER BY Id") &&
         m_byCode.Prepare(c,
                          "SELECT Id FROM Element WHERE CodeSpecId = ?1 AND CodeScope = ?2 AND CodeValue = ?3 "
                          "AND CodeValue <> '' ORDER BY Id LIMIT 1") &&
         m_exists.Prepare(c, "SELECT 1 FROM Element WHERE Id = ?1") &&
         // "Priority > 0" as written lets the partial index ElementByParentPriority answer it.
         m_maxChildPriority.Prepare(
             c, "SELECT MAX(Priority) FROM Element WHERE ParentId = ?1 AND ClassId = ?2 AND Priority > 0") &&
         m_ofClass.Prepare(c, "SELECT Id FROM Element WHERE ClassId = ?1") &&
         // The ids come as one JSON array, so any number of them binds as one value.
         m_parentLinks.Prepare(c,
                               "SELECT e.Id, e.ClassId, e.ParentId FROM json_each(?1) j JOIN Element e "
                               "ON e.Id = j.value") &&
         // UNION (not UNION ALL) ends the walk even if a parent cycle was ever written.
         m_subtree.Prepare(c,
                           "WITH RECURSIVE Tree(Id) AS (SELECT ?1 UNION SELECT e.Id FROM Element e JOIN Tree t "
                           "ON e.ParentId = t.Id) SELECT Id FROM Tree") &&
         m_deleteElement.Prepare(c, "DELETE FROM Element WHERE Id = ?1") &&
         m_deleteAspects.Prepare(c, "DELETE FROM Aspect WHERE ElementId = ?1") &&
         m_deleteGroupLinks.Prepare(c, "DELETE FROM ElementGroupsMembers WHERE GroupId = ?1") &&
         m_deleteMemberLinks.Prepare(c, "DELETE FROM ElementGroupsMembers WHERE MemberId = ?1") &&
         m_deleteModel.Prepare(c, "DELETE FROM Model WHERE Id = ?1") &&
         // Older projects have no GlobalIds to delete.
         (!ProjectTables::HasTable(c, "ElementGlobalId") ||
          m_deleteGlobalId.Prepare(c, "DELETE FROM ElementGlobalId WHERE ElementId = ?1"));
}

// The row's class decides the kind of element built, so the kind is looked up before data is moved
// away.
KynElementCPtr ElementTable::Snapshot(KynElement::Data data) const {
  ElementKind const kind = m_db.SchemaData().KindOf(data.classId);
  return KynElementCPtr(ElementFactory::Make(m_db, kind, std::move(data)));
}

KynElementCPtr ElementTable::Remember(KynElement::Data data) const {
  // The id is copied first because data is moved from on the next line and the cache still needs
  // its key.
  KynElementId const id = data.id;
  KynElementCPtr snapshot = Snapshot(std::move(data));
  m_snapshots.Put(id, snapshot);
  return snapshot;
}

// Answers from the cache and reads the row only on a miss, then keeps it. An id without a row
// gives null and is not remembered, so a later call asks the database again.
KynElementCPtr ElementTable::GetElement(KynElementId id) const {
  std::lock_guard lock(m_db.Mutex());
  if (id == 0) return nullptr;
  if (KynElementCPtr cached = m_snapshots.Find(id)) return cached;

  StatementUse use(m_select);
  use.BindId(1, id);
  if (use.Step() != SQLITE_ROW) return nullptr;
  return RememberRow(id, use, 0);
}

// The result matches ids position by position, with null for a 0 or an id without a row. For {5,
// 0, 9} with only 5 cached, slot 0 is filled at once, slot 1 stays null, and 9 goes to unread and
// is filled in the last loop.
std::vector<KynElementCPtr> ElementTable::GetElements(std::vector<KynElementId> const& ids) const {
  std::lock_guard lock(m_db.Mutex());
  std::vector<KynElementCPtr> snapshots(ids.size());
  std::vector<KynElementId> unread;
  size_t kept = 0;
  for (size_t i = 0; i < ids.size(); ++i) {
    if (ids[i] == 0) continue;
    if ((snapshots[i] = m_snapshots.Find(ids[i])))
      ++kept;
    else
      unread.push_back(ids[i]);
  }
  if (unread.empty()) return snapshots;
  // Only as many new snapshots are kept as fit beside the ones found: a batch
  // larger than the cache would otherwise evict its own, and read again it would
  // find none of them. The rest are held here only.
  size_t room = m_snapshots.Limit() > kept ? m_snapshots.Limit() - kept : 0;
  std::unordered_map<KynElementId, KynElementCPtr> read;
  read.reserve(unread.size());
  {
    StatementUse use(m_selectMany);
    use.Bind(1, JsonIdArray(unread));
    while (use.Step() == SQLITE_ROW) {
      KynElementId const id = use.Id(0);
      // An id listed twice in the request joins twice and returns two rows. Skipping the second
      // saves building it again and keeps it from using up room.
      if (read.count(id)) continue;
      // With a limit of 16384, 16000 snapshots found and 1000 unread, room starts at 384: the
      // first 384 rows read go into the cache and the other 616 live only in read and the result.
      bool const keep = room > 0;
      if (keep) --room;
      read.emplace(id, keep ? RememberRow(id, use, 1) : Snapshot(RowData(id, use, 1)));
    }
  }
  // Rows come back in no promised order, so they are placed by id rather than as read. This also
  // gives repeated ids the same snapshot.
  for (size_t i = 0; i < ids.size(); ++i) {
    if (snapshots[i] || ids[i] == 0) continue;
    auto const found = read.find(ids[i]);
    if (found != read.end()) snapshots[i] = found->second;
  }
  return snapshots;
}

// The use must stand on a row. first is 0 for the single select and 1 where e.Id precedes the
// fields. A NULL in the JSON column leaves jsonProperties as Data constructs it, the counterpart
// of BindFields storing an empty object as NULL.
KynElement::Data ElementTable::RowData(KynElementId id, StatementUse const& use, int first) const {
  KynElement::Data data;
  data.id = id;
  data.classId = use.Id(first);
  data.modelId = use.Id(first + 1);
  data.parentId = use.Id(first + 2);
  data.parentRelClassId = use.Id(first + 3);
  data.code = KynCode(use.Id(first + 4), use.Text(first + 5), use.Text(first + 6));
  data.userLabel = use.Text(first + 7);
  data.priority = static_cast<int32_t>(use.Int(first + 8));
  if (!use.IsNull(first + 9)) {
    Utf8String const json = use.Text(first + 9);
    // A column that is not JSON reads as no properties.
    (void)JsonText::Read(json.data(), json.size(), data.jsonProperties);
  }
  return data;
}

KynElementCPtr ElementTable::RememberRow(KynElementId id, StatementUse const& use, int first) const {
  return Remember(RowData(id, use, first));
}

// Each step runs only while the earlier ones succeeded, so a planned failure or an unknown class
// is reported before any row is written. The status pointer may be null; the returned 0 then still
// tells of the failure.
KynElementId ElementTable::InsertData(KynElement::Data const& data, KynDbStatus* status) {
  std::lock_guard lock(m_db.Mutex());
  KynDbStatus result = m_db.BeginWrite();
  // No element id is passed because none exists yet, so a fault plan narrowed to one element does
  // not count inserts.
  if (result == KYNDB_STATUS_Success) result = m_db.Faults().OnWrite(WriteSite::Insert);
  if (result == KYNDB_STATUS_Success && !m_db.SchemaData().GetClass(data.classId)) result = KYNDB_STATUS_Error;
  KynElementId id = 0;
  if (result == KYNDB_STATUS_Success) {
    StatementUse use(m_insert);
    BindFields(use, data, 1);
    int const rc = use.Run();
    if (rc == SQLITE_OK) {
      // The last rowid belongs to the connection, not to the statement. The lock held since the
      // top keeps another insert through this table from changing it before it is read.
      id = static_cast<KynElementId>(sqlite3_last_insert_rowid(m_db.GetConnection()));
      m_written.insert(id);
    } else
      result = SqliteDb::StatusFromSqlite(rc);
  }
  if (status) *status = result;
  return id;
}

KynElementCPtr ElementTable::Insert(KynElement& element, KynDbStatus* status) {
  std::lock_guard lock(m_db.Mutex());
  // An element that already has a row is refused, since inserting it would store a second copy
  // under a new id.
  if (element.IsPersistent()) {
    if (status) *status = KYNDB_STATUS_Error;
    return nullptr;
  }
  // Works on a copy: the new id goes into the returned snapshot, while the caller's element is
  // left as it was. The snapshot is built from this data without reading the row back.
  KynElement::Data data = element.GetData();
  data.id = InsertData(data, status);
  if (data.id == 0) return nullptr;
  return Remember(std::move(data));
}

// The class is part of the WHERE clause, so an update cannot change an element's class: a
// different classId matches no row and ends as NotFound.
KynElementCPtr ElementTable::Update(KynElement const& element, KynDbStatus* status) {
  std::lock_guard lock(m_db.Mutex());
  KynElementId const id = element.GetElementId();
  KynDbStatus result = m_db.BeginWrite();
  if (result == KYNDB_STATUS_Success) result = m_db.Faults().OnWrite(WriteSite::Update, id);
  if (result == KYNDB_STATUS_Success && id == 0) result = KYNDB_STATUS_NotFound;
  if (result == KYNDB_STATUS_Success) {
    StatementUse use(m_update);
    BindFields(use, element.GetData(), 1);
    // ?11 follows the ten parameters that BindFields has just filled.
    use.BindId(11, id);
    int const rc = use.Run();
    if (rc != SQLITE_OK)
      result = SqliteDb::StatusFromSqlite(rc);
    else if (sqlite3_changes(m_db.GetConnection()) == 0)
      result = KYNDB_STATUS_NotFound;   // no such element, or one of another class
  }
  if (status) *status = result;
  // The old snapshot goes even when the update failed; the next read then takes the row from the
  // database. Recording the id in m_written makes ChangeUndone drop the new snapshot kept below if
  // the change is rolled back.
  m_snapshots.Erase(id);
  m_written.insert(id);
  if (result != KYNDB_STATUS_Success) return nullptr;
  return Remember(element.GetData());
}

// Collects the element and its descendants, deletes them one by one inside a savepoint, then
// forgets their snapshots. A failure on any of them brings back the ones already deleted, while
// earlier writes of the open change stay.
KynDbStatus ElementTable::Delete(KynElement const& element) {
  std::lock_guard lock(m_db.Mutex());
  KynElementId const root = element.GetElementId();
  KynDbStatus result = m_db.BeginWrite();
  if (result != KYNDB_STATUS_Success) return result;
  if (!Exists(root)) return KYNDB_STATUS_NotFound;

  // The whole list is read before the first delete, because the walk follows ParentId links that
  // the deletes remove.
  std::vector<KynElementId> ids;
  {
    StatementUse use(m_subtree);
    use.BindId(1, root);
    while (use.Step() == SQLITE_ROW) ids.push_back(use.Id(0));
  }

  // All or nothing: a failure half way leaves the open change as it was.
  sqlite3* c = m_db.GetConnection();
  // A rollback does not lower SQLite's total change counter, so the rows undone are worked out as
  // a difference. If it stood at 120 here and at 125 when a delete failed, 5 changes are reported
  // as undone.
  int64_t const changesBefore = sqlite3_total_changes64(c);
  // If the savepoint cannot be opened, nothing has been deleted yet, so returning here leaves both
  // rows and snapshots untouched.
  if (int rc = sqlite3_exec(c, "SAVEPOINT ElementDelete", nullptr, nullptr, nullptr)) return SqliteDb::StatusFromSqlite(rc);
  for (KynElementId id : ids) {
    // The plan is asked once per element, so a countdown can fail in the middle of a subtree and
    // exercise the rollback below.
    result = m_db.Faults().OnWrite(WriteSite::Delete, id);
    if (result == KYNDB_STATUS_Success) result = DeleteOne(id);
    if (result != KYNDB_STATUS_Success) break;
  }
  if (result != KYNDB_STATUS_Success) {
    sqlite3_exec(c, "ROLLBACK TO ElementDelete", nullptr, nullptr, nullptr);
    m_db.ChangesUndone(sqlite3_total_changes64(c) - changesBefore);
  }
  // Needed on both paths: ROLLBACK TO undoes the work but leaves the savepoint open, and RELEASE
  // removes it. After success it merges the deletes into the surrounding change.
  sqlite3_exec(c, "RELEASE ElementDelete", nullptr, nullptr, nullptr);
  // This runs after a failure too. The rows are back then, and dropping their snapshots costs no
  // more than reading them again.
  for (KynElementId const id : ids) {
    m_snapshots.Erase(id);
    m_written.insert(id);
  }
  return result;
}

// Removes one element's own row and the rows keyed by its id in the other tables. It stops at the
// first error and may leave some rows deleted, so it relies on the savepoint that Delete opens.
KynDbStatus ElementTable::DeleteOne(KynElementId id) {
  for (SqliteStatement const* statement :
       {&m_deleteElement, &m_deleteAspects, &m_deleteGroupLinks, &m_deleteMemberLinks, &m_deleteModel,
        &m_deleteGlobalId}) {
    // m_deleteGlobalId stays unprepared in a project without that table and is skipped. For the
    // others, deleting no rows counts as success, so an element without aspects, links or a model
    // passes through.
    if (!statement->IsPrepared()) continue;
    StatementUse use(*statement);
    use.BindId(1, id);
    if (int rc = use.Run()) return SqliteDb::StatusFromSqlite(rc);
  }
  return KYNDB_STATUS_Success;
}

KynElementId ElementTable::QueryElementIdByCode(KynCode const& code) const {
  std::lock_guard lock(m_db.Mutex());
  // A code without a value names nothing, however many elements carry it.
  if (code.IsEmpty()) return 0;
  // When several elements carry the same code, the statement's ORDER BY Id LIMIT 1 makes the
  // answer the lowest id.
  StatementUse use(m_byCode);
  use.BindId(1, code.GetCodeSpecId()).Bind(2, code.GetScope()).Bind(3, code.GetValue());
  return use.Step() == SQLITE_ROW ? use.Id(0) : 0;
}

// Looks at direct children only, and a classId of 0 accepts every class. The class test is made
// here against the schema, since the SQL knows just the ClassId stored in each row. Rows arrive
// sorted by Id, which fits the end() hint.
IdSet<KynElementId> ElementTable::QueryChildren(KynElementId parentId, KynClassId classId) const {
  std::lock_guard lock(m_db.Mutex());
  IdSet<KynElementId> ids;
  if (parentId == 0) return ids;
  StatementUse use(m_children);
  use.BindId(1, parentId);
  while (use.Step() == SQLITE_ROW)
    if (classId == 0 || m_db.SchemaData().IsOfClass(use.Id(1), classId)) ids.insert(ids.end(), use.Id(0));
  return ids;
}

// Asks once for each class in ClassAndDerived, so that every query can use the partial index, and
// keeps the largest answer. Classes giving 30, nothing and 50 result in 50; 0 means no child of
// them has a positive priority.
int ElementTable::QueryMaxChildPriority(KynElementId parentId, KynClassId classId) const {
  std::lock_guard lock(m_db.Mutex());
  int highest = 0;
  if (parentId == 0 || classId == 0) return highest;
  for (KynClassId const cls : m_db.SchemaData().ClassAndDerived(classId)) {
    StatementUse use(m_maxChildPriority);
    use.BindId(1, parentId).BindId(2, cls);
    // MAX without matching rows still returns one row, holding NULL, so the step result alone does
    // not show whether there was a child.
    if (use.Step() == SQLITE_ROW && !use.IsNull(0)) highest = std::max(highest, static_cast<int>(use.Int(0)));
  }
  return highest;
}

// Here a classId of 0 gives an empty result, unlike in QueryChildren where it means every class.
// Children come in ascending ids, not sorted by priority; ordering by the returned fields is left
// to the caller.
std::vector<KynChildOrder> ElementTable::QueryChildOrder(KynElementId parentId, KynClassId classId) const {
  std::lock_guard lock(m_db.Mutex());
  std::vector<KynChildOrder> children;
  if (parentId == 0 || classId == 0) return children;
  StatementUse use(m_childOrder);
  use.BindId(1, parentId);
  while (use.Step() == SQLITE_ROW)
    if (m_db.SchemaData().IsOfClass(use.Id(1), classId))
      children.push_back({use.Id(0), static_cast<int>(use.Int(2)), use.Text(3), use.Text(4)});
  return children;
}

// path is a JSON path for SQLite's json_type, bound as ?2. A null path, like a zero parent or
// class, gives an empty result.
std::vector<KynChildHolding> ElementTable::QueryChildHolding(KynElementId parentId, KynClassId classId,
                                                             char const* path) const {
  std::lock_guard lock(m_db.Mutex());
  std::vector<KynChildHolding> children;
  if (parentId == 0 || classId == 0 || !path) return children;
  StatementUse use(m_childHolding);
  use.BindId(1, parentId).Bind(2, std::string(path));
  while (use.Step() == SQLITE_ROW) {
    if (!m_db.SchemaData().IsOfClass(use.Id(1), classId)) continue;
    // Starts as Unreadable and changes only if column 3 is not NULL. The CASE has no ELSE, so NULL
    // comes only from text that is not valid JSON.
    KynChildHolding child{use.Id(0), use.Id(1), use.Text(2), KynChildHolding::Holds::Unreadable};
    if (!use.IsNull(3)) {
      Utf8String const type = use.Text(3);
      // For the path $.a, a row without properties and {"b":1} both give '' and so No, {"a":null}
      // gives "null" and also No, and {"a":3} gives "integer" and so Yes.
      child.holds = type.empty() || type == "null" ? KynChildHolding::Holds::No : KynChildHolding::Holds::Yes;
    }
    children.push_back(std::move(child));
  }
  return children;
}

// An id without a row is left out, so the result can be shorter than ids; callers must match by
// the id in each link, not by position.
std::vector<KynParentLink> ElementTable::QueryParentLinks(IdSet<KynElementId> const& ids) const {
  std::lock_guard lock(m_db.Mutex());
  std::vector<KynParentLink> links;
  if (ids.empty()) return links;
  links.reserve(ids.size());
  // A kept snapshot answers for its row; only the others are read.
  std::vector<KynElementId> unread;
  for (KynElementId const id : ids) {
    // A snapshot can stand in for its row because Update and Delete erase the old one as they
    // write.
    if (KynElementCPtr const kept = m_snapshots.Find(id))
      links.push_back(KynParentLink{id, kept->GetClassId(), kept->GetParentId()});
    else if (id != 0)
      unread.push_back(id);
  }
  if (!unread.empty()) {
    StatementUse use(m_parentLinks);
    use.Bind(1, JsonIdArray(unread));
    while (use.Step() == SQLITE_ROW) links.push_back(KynParentLink{use.Id(0), use.Id(1), use.Id(2)});
  }
  // Kept and read rows interleave; SQLite does not promise the order of the read ones either.
  auto const byId = [](KynParentLink const& a, KynParentLink const& b) { return a.id < b.id; };
  // For ids 3, 5 and 8 with only 5 kept, links starts as 5 and then gains 3 and 8, so it needs
  // sorting. When all came from the cache they already follow the order of ids, and the check
  // avoids the sort.
  if (!std::is_sorted(links.begin(), links.end(), byId)) std::sort(links.begin(), links.end(), byId);
  return links;
}

bool ElementTable::Exists(KynElementId id) const {
  std::lock_guard lock(m_db.Mutex());
  if (id == 0) return false;
  // A cached snapshot is proof enough because Delete erases those of the elements it removes;
  // otherwise a deleted element could still seem to exist.
  if (m_snapshots.Contains(id)) return true;
  StatementUse use(m_exists);
  use.BindId(1, id);
  return use.Step() == SQLITE_ROW;
}

// The statement has no ORDER BY, so ids are inserted without a position hint and the set puts them
// in order. Derived classes are not included.
IdSet<KynElementId> ElementTable::QueryOfClass(KynClassId classId) const {
  std::lock_guard lock(m_db.Mutex());
  IdSet<KynElementId> ids;
  StatementUse use(m_ofClass);
  use.BindId(1, classId);
  while (use.Step() == SQLITE_ROW) ids.insert(use.Id(0));
  return ids;
}
