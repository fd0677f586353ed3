// The ElementGroupsMembers relationship over the member table of the element's database.
#include "Clustrel/host/ElementGroupsMembers.h"

#include "Host/KynPlatform/MemberTable.h"
#include "Host/KynPlatform/SqliteDb.h"

namespace {

// Each operation finds the member table of an element's own database and passes ids on to it.
// Without such a table, writes answer Error and queries answer as for a group without members.
// Inserting and copying also require the elements passed in to be persistent, while deleting and
// querying leave unknown ids to the table. Optional outputs are reset before the first check, so
// an early return leaves no old value in them.
MemberTable* MembersOf(KynElement const& group) {
  SqliteDb* db = SqliteDb::Of(group.GetDb());
  return db ? &db->Members() : nullptr;
}

}  // namespace

KynDbStatus ElementGroupsMembers::Insert(KynElement const& group, KynElement const& member, int priority) {
  MemberTable* members = MembersOf(group);
  // Checked before persistence, so a missing table gives Error even when an element is not stored
  // either.
  if (!members) return KYNDB_STATUS_Error;
  if (!group.IsPersistent() || !member.IsPersistent()) return KYNDB_STATUS_NotFound;
  // The member's id goes to the group's table, so both elements must belong to the same database.
  return members->Insert(group.GetElementId(), member.GetElementId(), priority);
}

KynDbStatus ElementGroupsMembers::InsertEach(KynElement const& group, std::vector<MemberLink> const& links,
                                             std::vector<KynElementId>* linked) {
  if (linked) linked->clear();
  MemberTable* members = MembersOf(group);
  if (!members) return KYNDB_STATUS_Error;
  // Only the group can be checked here; the members come as links, not as elements.
  if (!group.IsPersistent()) return KYNDB_STATUS_NotFound;
  return members->InsertEach(group.GetElementId(), links, linked);
}

KynDbStatus ElementGroupsMembers::InsertNew(KynElement const& group, std::vector<KynElementId> const& memberIds,
                                            int priority, size_t* inserted) {
  // Set to zero first, so a caller adding up counts can read it after a failure too.
  if (inserted) *inserted = 0;
  MemberTable* members = MembersOf(group);
  if (!members) return KYNDB_STATUS_Error;
  if (!group.IsPersistent()) return KYNDB_STATUS_NotFound;
  return members->InsertNew(group.GetElementId(), memberIds, priority, inserted);
}

KynDbStatus ElementGroupsMembers::CopyLinks(KynElement const& source, KynElement const& copy, KynClassId memberClass,
                                            KynElementId* refused) {
  if (refused) *refused = 0;
  // The copy's table serves both ids, so the source's links must be in that database as well.
  MemberTable* members = MembersOf(copy);
  if (!members) return KYNDB_STATUS_Error;
  if (!source.IsPersistent() || !copy.IsPersistent()) return KYNDB_STATUS_NotFound;
  return members->CopyLinks(source.GetElementId(), copy.GetElementId(), memberClass, refused);
}

KynDbStatus ElementGroupsMembers::Delete(KynElement const& group, KynElement const& member) {
  MemberTable* members = MembersOf(group);
  if (!members) return KYNDB_STATUS_Error;
  // Neither element is checked for persistence; the table's status is returned as it is.
  return members->Delete(group.GetElementId(), member.GetElementId());
}

bool ElementGroupsMembers::HasMember(KynElement const& group, KynElement const& member) {
  MemberTable* members = MembersOf(group);
  // False also when there is no table.
  return members && members->HasMember(group.GetElementId(), member.GetElementId());
}

IdSet<KynElementId> ElementGroupsMembers::QueryMembers(KynElement const& group) {
  MemberTable* members = MembersOf(group);
  return members ? members->QueryMembers(group.GetElementId()) : IdSet<KynElementId>();
}

std::vector<MemberLink> ElementGroupsMembers::QueryMemberLinks(KynElement const& group) {
  MemberTable* members = MembersOf(group);
  return members ? members->QueryMemberLinks(group.GetElementId()) : std::vector<MemberLink>();
}

std::optional<int> ElementGroupsMembers::QueryMaxMemberPriority(KynElement const& group, KynClassId memberClass) {
  MemberTable* members = MembersOf(group);
  // Empty also when there is no table, which keeps it apart from a real priority of 0.
  return members ? members->QueryMaxMemberPriority(group.GetElementId(), memberClass) : std::nullopt;
}

int ElementGroupsMembers::QueryMemberPriority(KynElement const& group, KynElement const& member) {
  MemberTable* members = MembersOf(group);
  // A missing table gives 0, which Insert here also accepts as a priority; HasMember is the call
  // that tells membership.
  return members ? members->QueryMemberPriority(group.GetElementId(), member.GetElementId()) : 0;
}
