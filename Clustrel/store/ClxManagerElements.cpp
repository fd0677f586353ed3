// Collecting the construction elements of a group and its child groups, the
// results of query groups included.
#include <unordered_map>

#include "Clustrel/host/NvStringUtilities.h"
#include "Clustrel/store/ClxManager.h"
#include "Clustrel/store/QueryGroupResults.h"

namespace {

// Whether the elements of a class are construction elements, decided by the
// snapshot of the first member of that class met: a snapshot's type follows its class.
using ConstructionClasses = std::unordered_map<KynClassId, bool>;

// The construction elements among the group's members, their classes read in one
// statement rather than a snapshot per member.
void AddMembers(KynDb& db, CustomGroup const& group, ConstructionClasses& construction, IdSet<KynElementId>& out) {
  for (KynParentLink const& link : db.Elements().QueryParentLinks(ElementGroupsMembers::QueryMembers(group))) {
    auto [known, fresh] = construction.try_emplace(link.classId, false);
    if (fresh) known->second = ConstructionPhysicalElement::Get(db, link.id) != nullptr;
    if (known->second) out.insert(link.id);
  }
}

bool IsQueryGroup(CustomGroup const& group) {
  QoClass const* cls = group.GetElementClass();
  return cls && cls->GetName().EqualsI("CustomGroup") && !group.GetCode().GetValue().empty();
}

}  // namespace

int ClxManager::GetCustomGroupElements(KynDb& db, char const* groupId, bool recursive, IdSet<KynElementId>& out) {
  out.clear();
  uint64_t id = 0;
  NvStringUtilities::ParseUInt64(id, groupId ? groupId : "");
  if (id == 0) return Failure;
  RefCountedCPtr<CustomGroup> root = GetCustomGroup(db, id);
  if (!root) return Failure;

  // Depth-first, iterative so that deep trees cannot exhaust the stack, and
  // each group once, so that a damaged parent cycle cannot run the walk away.
  // When not recursive the walk still descends but only the first group contributes.
  bool first = true;
  QueryGroupResults queryResults(db);
  ConstructionClasses construction;
  IdSet<KynElementId> visited{root->GetElementId()};
  std::vector<RefCountedCPtr<CustomGroup>> pending{root};
  while (!pending.empty()) {
    RefCountedCPtr<CustomGroup> group = std::move(pending.back());
    pending.pop_back();
    if (first || recursive) {
      // A query group's elements come from its rule set, besides any listed members.
      if (IsQueryGroup(*group)) queryResults.Collect(*group, out);
      AddMembers(db, *group, construction, out);
      first = false;
    }
    std::vector<KynElementId> const children = group->QueryChildGroups();
    for (auto child = children.rbegin(); child != children.rend(); ++child) {
      if (!visited.insert(*child).second) continue;
      // A child that does not resolve is logged by the getter and skipped.
      if (RefCountedCPtr<CustomGroup> childGroup = GetCustomGroup(db, *child)) pending.push_back(std::move(childGroup));
    }
  }
  return 0;
}
