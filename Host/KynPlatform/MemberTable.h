// Member links of ElementGroupsMembers: (group, member) keyed rows with a signed
// 32-bit membership priority.
#pragma once

#include <optional>
#include <vector>

#include "Clustrel/host/ElementGroupsMembers.h"
#include "Clustrel/host/KynTypes.h"
#include "Host/KynPlatform/SqliteStatement.h"

class SqliteDb;

class MemberTable {
 public:
  explicit MemberTable(SqliteDb& db) : m_db(db) {}
  bool Prepare();

  // NotFound when group or member is not an element; Error when the link exists.
  KynDbStatus Insert(KynElementId groupId, KynElementId memberId, int priority);
  // Each link on its own, as Insert would write it: one that Insert would refuse
  // is left out. *linked gets the members linked, in the order given.
  KynDbStatus InsertEach(KynElementId groupId, std::vector<MemberLink> const& links, std::vector<KynElementId>* linked);
  // The links not there yet, all or none; each link is one counted write for the
  // fault plan. NotFound when the group is not an element.
  KynDbStatus InsertNew(KynElementId groupId, std::vector<KynElementId> const& memberIds, int priority,
                        size_t* inserted);
  // Every link of source into copy, all or none; each link is one counted write
  // (one statement copies them once all are checked).
  // Error with *refused set when a member is not of memberClass or is no element.
  KynDbStatus CopyLinks(KynElementId sourceId, KynElementId copyId, KynClassId memberClass, KynElementId* refused);
  // NotFound when there is no such link.
  KynDbStatus Delete(KynElementId groupId, KynElementId memberId);
  bool HasMember(KynElementId groupId, KynElementId memberId) const;
  IdSet<KynElementId> QueryMembers(KynElementId groupId) const;   // ascending
  std::vector<MemberLink> QueryMemberLinks(KynElementId groupId) const;   // ascending members
  int QueryMemberPriority(KynElementId groupId, KynElementId memberId) const;
  // Over links to members of memberClass or a derived class; none without such a member.
  std::optional<int> QueryMaxMemberPriority(KynElementId groupId, KynClassId memberClass) const;

 private:
  bool IsElement(KynElementId id) const;

  SqliteDb& m_db;
  SqliteStatement m_insert, m_insertNew, m_elementExists, m_sourceLinks, m_copyLinks, m_delete;
  SqliteStatement m_priority, m_members, m_memberLinks, m_maxPriority;
};
