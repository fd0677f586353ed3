// Telling whether a group tree holds a query group whose results the rule sets
// draw (an advanced query, or a plain query text), the test that decides which
// rule set shows it and what the group information request reports.
#include <vector>

#include "Clustrel/rules/QueryText.h"
#include "Clustrel/store/ClxManager.h"

namespace {

constexpr char const* StoredQueryPath = "$.UserProps.AdvancedQuery";

bool HoldsAdvancedQuery(CustomGroup const& group) { return QueryText::DrawsQuery(group); }

// The children of a stored group with whether each stores an advanced query.
std::vector<KynChildHolding> ChildGroups(KynDb& db, KynElementId parentId, KynClassId groupClass) {
  return db.Elements().QueryChildHolding(parentId, groupClass, StoredQueryPath);
}

// Whether the row alone tells what the snapshot would: a group of exactly the
// group class resolves, and with readable properties and no code value it is no
// plain query group, so its stored query decides. Anything else is read whole.
bool RowTells(KynChildHolding const& child, KynClassId groupClass) {
  if (child.classId != groupClass) return false;
  if (child.holds == KynChildHolding::Holds::Yes) return true;
  return child.holds == KynChildHolding::Holds::No && child.codeValue.empty();
}

}  // namespace

bool ClxManager::HasAdvancedQuery(CustomGroup const& group, bool includeDescendants) {
  bool found = HoldsAdvancedQuery(group);
  if (!includeDescendants || !group.IsPersistent()) return found;

  // Every group below is visited, hit or not, so that each child that does not
  // resolve is logged. Each id once: a damaged parent cycle cannot loop. Most
  // children are told by their row, so a large tree is not read snapshot by
  // snapshot.
  KynDb& db = group.GetDb();
  KynClassId const groupClass = db.Schemas().GetClassId("ConstructionPlanning", "CustomGroup");
  IdSet<KynElementId> visited{group.GetElementId()};
  std::vector<KynChildHolding> pending = ChildGroups(db, group.GetElementId(), groupClass);
  while (!pending.empty()) {
    KynChildHolding const child = std::move(pending.back());
    pending.pop_back();
    if (!visited.insert(child.id).second) continue;
    if (RowTells(child, groupClass)) {
      found = child.holds == KynChildHolding::Holds::Yes || found;
    } else {
      RefCountedCPtr<CustomGroup> snapshot = GetCustomGroup(db, child.id);
      if (!snapshot) continue;
      found = HoldsAdvancedQuery(*snapshot) || found;
    }
    std::vector<KynChildHolding> grandChildren = ChildGroups(db, child.id, groupClass);
    pending.insert(pending.end(), std::make_move_iterator(grandChildren.begin()),
                   std::make_move_iterator(grandChildren.end()));
  }
  return found;
}
