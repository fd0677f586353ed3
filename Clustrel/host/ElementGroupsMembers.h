// Membership links from a group element to member elements, each with a signed
// 32-bit membership priority.
#pragma once

#include <optional>
#include <vector>

#include "Clustrel/host/KynElement.h"

// The host-side face of an element that groups others: the group element and
// the hooks called around each membership change.
class IElementGroup {
 public:
  virtual ~IElementGroup() = default;
  virtual KynElement const& GetGroupElement() const = 0;
  // A non-zero status from a pre-hook refuses the change.
  virtual KynDbStatus _OnMemberInsert(KynElement const& member) const = 0;
  virtual void _OnMemberInserted(KynElement const& member) const = 0;
  virtual KynDbStatus _OnMemberDelete(KynElement const& member) const = 0;
  virtual void _OnMemberDeleted(KynElement const& member) const = 0;
};

// One member link: the member's id and its membership priority.
struct MemberLink {
  KynElementId member = 0;
  int priority = 0;
  bool operator==(MemberLink const&) const = default;
};

struct ElementGroupsMembers {
  static KynDbStatus Insert(KynElement const& group, KynElement const& member, int priority);
  // Links each member of links with its priority as Insert would, one link at a
  // time: a link there already (or given twice), one to an element that is not
  // stored and one the project refuses are left out, and the others still come
  // in. *linked receives the members linked, in the order given. A non-success
  // status when the group is not stored or the write failed: then nothing of
  // links is linked.
  static KynDbStatus InsertEach(KynElement const& group, std::vector<MemberLink> const& links,
                                std::vector<KynElementId>* linked);
  // Links every stored element of memberIds not linked yet, in one write that is
  // all or nothing; links already there keep their priority. *inserted counts the
  // new links. NotFound when the group is not stored.
  static KynDbStatus InsertNew(KynElement const& group, std::vector<KynElementId> const& memberIds, int priority,
                               size_t* inserted);
  // Links into copy every member of source with its priority in source, in one
  // write that is all or nothing. A member not of memberClass (or a class derived
  // from it) refuses the copy with Error and its id in *refused.
  static KynDbStatus CopyLinks(KynElement const& source, KynElement const& copy, KynClassId memberClass,
                               KynElementId* refused);
  static KynDbStatus Delete(KynElement const& group, KynElement const& member);
  static bool HasMember(KynElement const& group, KynElement const& member);
  // Ascending ids, no duplicates.
  static IdSet<KynElementId> QueryMembers(KynElement const& group);
  // Every link of the group, in ascending member order.
  static std::vector<MemberLink> QueryMemberLinks(KynElement const& group);
  // The link's priority; 0 when there is no such link.
  static int QueryMemberPriority(KynElement const& group, KynElement const& member);
  // The highest priority of the group's links to members of memberClass (or a
  // class derived from it); none when it has no such member.
  static std::optional<int> QueryMaxMemberPriority(KynElement const& group, KynClassId memberClass);
};
