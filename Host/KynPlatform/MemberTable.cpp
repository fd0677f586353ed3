// Reading and writing member links.
#include "Host/KynPlatform/MemberTable.h"

#include <map>
#include <unordered_set>
#include <vector>

#include "Host/KynPlatform/JsonIdArray.h"
#include "Host/KynPlatform/SqliteDb.h"

namespace {

// Runs write (which answers a status and leaves its rows in the open change) for an
// existing group inside a savepoint: all of its rows or none. *written counts them.
template <class WriteFn>
KynDbStatus AllOrNone(SqliteDb& db, SqliteStatement const& elementExists, KynElementId groupId, WriteFn write,
                      int64_t* written) {
  if (KynDbStatus status = db.BeginWrite()) return status;
  {
    StatementUse use(elementExists);
    use.BindId(1, groupId);
    if (use.Step() != SQLITE_ROW) return KYNDB_STATUS_NotFound;
  }
  sqlite3* c = db.GetConnection();
  int64_t const changesBefore = sqlite3_total_changes64(c);
  if (int rc = sqlite3_exec(c, "SAVEPOINT MemberLinks", nullptr, nullptr, nullptr)) return SqliteDb::StatusFromSqlite(rc);
  KynDbStatus const result = write();
  int64_t const changes = sqlite3_total_changes64(c) - changesBefore;
  if (result != KYNDB_STATUS_Success) {
    sqlite3_exec(c, "ROLLBACK TO MemberLinks", nullptr, nullptr, nullptr);
    db.ChangesUndone(changes);
  } else if (written) {
    *written = changes;
  }
  sqlite3_exec(c, "RELEASE MemberLinks", nullptr, nullptr, nullptr);
  return result;
}

}  // namespace

bool MemberTable::Prepare() {
  sqlite3* c = m_db.GetConnection();
  // A one-row insert after two key lookups: an INSERT … SELECT may write many
  // rows, so SQLite would keep a statement journal (a copy of every page it
  // touches) for each call.
  return m_insert.Prepare(c, "INSERT INTO ElementGroupsMembers(GroupId, MemberId, MemberPriority) VALUES (?1, ?2, ?3)") &&
         // All links in one statement over a JSON array of ids: the key keeps a link
         // that is there already, and an id that is no element links nothing. The
         // group is looked up once per call.
         m_insertNew.Prepare(c,
                             "INSERT OR IGNORE INTO ElementGroupsMembers(GroupId, MemberId, MemberPriority) "
                             "SELECT ?1, e.Id, ?3 FROM json_each(?2) j JOIN Element e ON e.Id = j.value") &&
         m_elementExists.Prepare(c, "SELECT 1 FROM Element WHERE Id = ?1") &&
         m_sourceLinks.Prepare(c,
                               "SELECT m.MemberId, e.ClassId FROM ElementGroupsMembers m "
                               "LEFT JOIN Element e ON e.Id = m.MemberId WHERE m.GroupId = ?1 ORDER BY m.MemberId") &&
         m_copyLinks.Prepare(c,
                             "INSERT INTO ElementGroupsMembers(GroupId, MemberId, MemberPriority) "
                             "SELECT ?2, MemberId, MemberPriority FROM ElementGroupsMembers WHERE GroupId = ?1") &&
         m_delete.Prepare(c, "DELETE FROM ElementGroupsMembers WHERE GroupId = ?1 AND MemberId = ?2") &&
         m_priority.Prepare(c,
                            "SELECT MemberPriority FROM ElementGroupsMembers WHERE GroupId = ?1 AND MemberId = ?2") &&
         m_members.Prepare(c, "SELECT MemberId FROM ElementGroupsMembers WHERE GroupId = ?1 ORDER BY MemberId") &&
         m_memberLinks.Prepare(c,
                               "SELECT MemberId, MemberPriority FROM ElementGroupsMembers WHERE GroupId = ?1 "
                               "ORDER BY MemberId") &&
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
  // Links to nothing are kept out of the table.
  if (!IsElement(groupId) || !IsElement(memberId)) return KYNDB_STATUS_NotFound;
  StatementUse use(m_insert);
  use.BindId(1, groupId).BindId(2, memberId).Bind(3, static_cast<int64_t>(priority));
  if (int rc = use.Run()) return SqliteDb::StatusFromSqlite(rc);
  return KYNDB_STATUS_Success;
}

KynDbStatus MemberTable::InsertEach(KynElementId groupId, std::vector<MemberLink> const& links,
                                    std::vector<KynElementId>* linked) {
  std::lock_guard lock(m_db.Mutex());
  // Each link meets what Insert meets, in the order given: the change begun as
  // a write and the fault plan asked, one counted write per link; a member
  // linked already (or given again) would hit the key. The links that pass go
  // in with one statement per priority (a batch shares one).
  IdSet<KynElementId> const existing = QueryMembers(groupId);
  std::unordered_set<KynElementId> taken;
  taken.reserve(existing.size() + links.size());
  taken.insert(existing.begin(), existing.end());
  std::map<int, std::vector<KynElementId>> membersByPriority;
  std::vector<KynElementId> passed;
  passed.reserve(links.size());
  for (MemberLink const& link : links) {
    if (m_db.BeginWrite() != KYNDB_STATUS_Success) continue;
    if (m_db.Faults().OnWrite(WriteSite::MemberInsert, groupId) != KYNDB_STATUS_Success) continue;
    if (!taken.insert(link.member).second) continue;
    membersByPriority[link.priority].push_back(link.member);
    passed.push_back(link.member);
  }
  if (passed.empty()) return KYNDB_STATUS_Success;

  std::unordered_set<KynElementId> notElements;
  auto write = [&]() -> KynDbStatus {
    for (auto const& [priority, members] : membersByPriority) {
      StatementUse use(m_insertNew);
      use.BindId(1, groupId).Bind(2, JsonIdArray(members)).Bind(3, static_cast<int64_t>(priority));
      if (int rc = use.Run()) return SqliteDb::StatusFromSqlite(rc);
      // Fewer rows than members: some are no elements (rare; looked up one by one).
      if (sqlite3_changes(m_db.GetConnection()) != static_cast<int>(members.size()))
        for (KynElementId const id : members)
          if (!IsElement(id)) notElements.insert(id);
    }
    return KYNDB_STATUS_Success;
  };
  if (KynDbStatus const status = AllOrNone(m_db, m_elementExists, groupId, write, nullptr)) return status;
  if (linked)
    for (KynElementId const id : passed)
      if (!notElements.count(id)) linked->push_back(id);
  return KYNDB_STATUS_Success;
}

KynDbStatus MemberTable::InsertNew(KynElementId groupId, std::vector<KynElementId> const& memberIds, int priority,
                                   size_t* inserted) {
  std::lock_guard lock(m_db.Mutex());
  auto write = [&]() -> KynDbStatus {
    // The plan is asked once per link before the one statement writes them all: a
    // planned failure at any link still leaves nothing written.
    for (size_t link = 0; link < memberIds.size(); ++link)
      if (KynDbStatus planned = m_db.Faults().OnWrite(WriteSite::MemberInsert, groupId)) return planned;
    if (memberIds.empty()) return KYNDB_STATUS_Success;
    StatementUse use(m_insertNew);
    use.BindId(1, groupId).Bind(2, JsonIdArray(memberIds)).Bind(3, static_cast<int64_t>(priority));
    if (int rc = use.Run()) return SqliteDb::StatusFromSqlite(rc);
    return KYNDB_STATUS_Success;
  };
  int64_t written = 0;
  KynDbStatus const result = AllOrNone(m_db, m_elementExists, groupId, write, &written);
  if (inserted) *inserted = static_cast<size_t>(written);
  return result;
}

KynDbStatus MemberTable::CopyLinks(KynElementId sourceId, KynElementId copyId, KynClassId memberClass,
                                   KynElementId* refused) {
  std::lock_guard lock(m_db.Mutex());
  auto write = [&]() -> KynDbStatus {
    // Each link is checked and counted as a write in member order, as linking
    // one at a time would; one statement then writes them all.
    {
      StatementUse links(m_sourceLinks);
      links.BindId(1, sourceId);
      for (int step = links.Step(); step != SQLITE_DONE; step = links.Step()) {
        if (step != SQLITE_ROW) return SqliteDb::StatusFromSqlite(step);
        if (refused) *refused = links.Id(0);
        if (links.IsNull(1) || !m_db.SchemaData().IsOfClass(links.Id(1), memberClass)) return KYNDB_STATUS_Error;
        if (KynDbStatus planned = m_db.Faults().OnWrite(WriteSite::MemberInsert, copyId)) return planned;
      }
    }
    StatementUse copy(m_copyLinks);
    copy.BindId(1, sourceId).BindId(2, copyId);
    if (int rc = copy.Run()) return SqliteDb::StatusFromSqlite(rc);
    if (refused) *refused = 0;
    return KYNDB_STATUS_Success;
  };
  return AllOrNone(m_db, m_elementExists, copyId, write, nullptr);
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

bool MemberTable::IsElement(KynElementId id) const {
  StatementUse use(m_elementExists);
  use.BindId(1, id);
  return use.Step() == SQLITE_ROW;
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

std::vector<MemberLink> MemberTable::QueryMemberLinks(KynElementId groupId) const {
  std::lock_guard lock(m_db.Mutex());
  std::vector<MemberLink> links;
  StatementUse use(m_memberLinks);
  use.BindId(1, groupId);
  while (use.Step() == SQLITE_ROW) links.push_back({use.Id(0), static_cast<int>(use.Int(1))});
  return links;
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
