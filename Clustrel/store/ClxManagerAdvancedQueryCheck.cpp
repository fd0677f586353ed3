// Telling whether a group tree holds a query group whose results the rule sets
// draw (an advanced query, or a plain query text), the test that decides which
// rule set shows it and what the group information request reports.
#include <vector>

#include "Clustrel/rules/QueryText.h"
#include "Clustrel/store/ClxManager.h"

namespace {

bool HoldsAdvancedQuery(CustomGroup const& group) { return QueryText::DrawsQuery(group); }

}  // namespace

bool ClxManager::HasAdvancedQuery(CustomGroup const& group, bool includeDescendants) {
  bool found = HoldsAdvancedQuery(group);
  if (!includeDescendants) return found;

  // Every group below is visited, hit or not, so that each child that does not
  // resolve is logged. Each id once: a damaged parent cycle cannot loop.
  KynDb& db = group.GetDb();
  IdSet<KynElementId> visited{group.GetElementId()};
  std::vector<KynElementId> pending = group.QueryChildGroups();
  while (!pending.empty()) {
    KynElementId const id = pending.back();
    pending.pop_back();
    if (!visited.insert(id).second) continue;
    RefCountedCPtr<CustomGroup> child = GetCustomGroup(db, id);
    if (!child) continue;
    found = HoldsAdvancedQuery(*child) || found;
    std::vector<KynElementId> const grandChildren = child->QueryChildGroups();
    pending.insert(pending.end(), grandChildren.begin(), grandChildren.end());
  }
  return found;
}
