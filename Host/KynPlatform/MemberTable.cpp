// Reading and writing member links.
#include "Host/KynPlatform/MemberTable.h"

#include "Host/KynPlatform/SqliteDb.h"

bool MemberTable::Prepare() {
  sqlite3* c = m_db.GetConnection();
  // The existence checks are key lookups; they keep links to nothing out of the table.
  return m_insert.Prepare(c,
                          "INSERT INTO ElementGroupsMembers(GroupId, MemberId, MemberPriority) SELECT ?1, ?2, ?3 "
                          "WHERE EXISTS(SELECT 1 FROM Element WHERE Id = ?1) "
                          "AND EXISTS(SELECT 1 FROM Element WHERE Id = ?2)") &&
         m_delete.Prepare(c, "DELETE FROM ElementGroupsMembers WHERE GroupId = ?1 AND MemberId = ?2") &&
         m_priority.Prepare(c,
                            "SELECT MemberPriority FROM ElementGroupsMembers WHERE GroupId = ?1 AND MemberId = ?2") &&
         m_members.Prepare(c, "SELECT MemberId FROM ElementGroupsMembers WHERE GroupId = ?1 ORDER BY MemberId") &&
         // Walks MemberByPriority from the top: the first link of the class ends it.
         m_maxPriority.Prepare(c,
                               "SELECT m.MemberPriority, e.ClassId FROM ElementGroupsMembers m "
                               "JOIN Element e ON e.Id = m.MemberId WHERE m.GroupId = ?1 "
                               "ORDER BY m.MemberPriority DESC");
}

KynDbStatus MemberTable::Insert(KynElementId groupId, KynElementId memberId, int priority) {
  std::lock_guard lock(m_db.Mutex());
  if (KynDbStatus status = m_db.BeginWrite()) return status;
  if (KynDbStatus planned = m_db.Faults().OnWrite(WriteSite::MemberInsert, groupId)) return planned;
  StatementUse use(m_insert);
  use.BindId(1, groupId).BindId(2, memberId).Bind(3, static_cast<int64_t>(priority));
  if (int rc = use.Run()) return SqliteDb::StatusFromSqlite(rc);
  return sqlite3_changes(m_db.GetConnection()) == 0 ? KYNDB_STATUS_NotFound : KYNDB_STATUS_Success;
}

KynDbStatus MemberTable::Delete(KynElementId groupId, KynElementId memberId) {
  std::lock_guard lock(m_db.Mutex());
  if (KynDbStatus status = m_db.BeginWrite()) return status;
  if (KynDbStatus planned = m_db.Faults().OnWrite(WriteSite::MemberDelete, groupId)) return planned;
  StatementUse use(m_delete);
  use.BindId(1, groupId).BindId(2, memberId);
  if (int rc = use.Run()) return SqliteDb::StatusFromSqlite(rc);
  return sqlite3_changes(m_db.GetConnection()) == 0 ? KYNDB_STATUS_NotFound : KYNDB_STATUS_Success;
}

bool MemberTable::HasMember(KynElementId groupId, KynElementId memberId) const {
  std::lock_guard lock(m_db.Mutex());
  StatementUse use(m_priority);
  use.BindId(1, groupId).BindId(2, memberId);
  return use.Step() == SQLITE_ROW;
}

IdSet<KynElementId> MemberTable::QueryMembers(KynElementId groupId) const {
  std::lock_guard lock(m_db.Mutex());
  IdSet<KynElementId> ids;
  StatementUse use(m_members);
  use.BindId(1, groupId);
  while (use.Step() == SQLITE_ROW) ids.insert(ids.end(), use.Id(0));
  return ids;
}

int MemberTable::QueryMemberPriority(KynElementId groupId, KynElementId memberId) const {
  std::lock_guard lock(m_db.Mutex());
  StatementUse use(m_priority);
  use.BindId(1, groupId).BindId(2, memberId);
  return use.Step() == SQLITE_ROW ? static_cast<int>(use.Int(0)) : 0;
}

std::optional<int> MemberTable::QueryMaxMemberPriority(KynElementId groupId, KynClassId memberClass) const {
  std::lock_guard lock(m_db.Mutex());
  StatementUse use(m_maxPriority);
  use.BindId(1, groupId);
  while (use.Step() == SQLITE_ROW)
    if (m_db.SchemaData().IsOfClass(use.Id(1), memberClass)) return static_cast<int>(use.Int(0));
  return std::nullopt;
}
