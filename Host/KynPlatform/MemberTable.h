// Member links of ElementGroupsMembers: (group, member) keyed rows with a signed
// 32-bit membership priority.
#pragma once

#include <optional>

#include "Clustrel/host/KynTypes.h"
#include "Host/KynPlatform/SqliteStatement.h"

class SqliteDb;

class MemberTable {
 public:
  explicit MemberTable(SqliteDb& db) : m_db(db) {}
  bool Prepare();

  // NotFound when group or member is not an element; Error when the link exists.
  KynDbStatus Insert(KynElementId groupId, KynElementId memberId, int priority);
  // NotFound when there is no such link.
  KynDbStatus Delete(KynElementId groupId, KynElementId memberId);
  bool HasMember(KynElementId groupId, KynElementId memberId) const;
  IdSet<KynElementId> QueryMembers(KynElementId groupId) const;   // ascending
  int QueryMemberPriority(KynElementId groupId, KynElementId memberId) const;
  // Over links to members of memberClass or a derived class; none without such a member.
  std::optional<int> QueryMaxMemberPriority(KynElementId groupId, KynClassId memberClass) const;

 private:
  SqliteDb& m_db;
  SqliteStatement m_insert, m_delete, m_priority, m_members, m_maxPriority;
};
