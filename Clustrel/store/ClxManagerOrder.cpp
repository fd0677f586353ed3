// Ordering sibling groups by "Priority" (the larger is listed first): moving a
// group up or down, renumbering a group's children so that their priorities
// rise strictly in the host's child order, writing a whole order chosen by the
// user interface, and dumping sibling priorities to the log.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <source_location>
#include <utility>

#include "Clustrel/dispatch/ClxLog.h"
#include "Clustrel/dispatch/Finalizer.h"
#include "Clustrel/store/ClxManager.h"

namespace {

constexpr char const* PriorityProperty = "Priority";

int PriorityOf(KynElement const& element) { return element.GetPropertyValueInt32(PriorityProperty); }

// Writes the priority and updates the stored group; the update's status.
KynDbStatus UpdatePriority(CustomGroup& group, int priority) {
  group.SetPropertyValue(PriorityProperty, priority);
  KynDbStatus status = KYNDB_STATUS_Error;
  RefCountedCPtr<CustomGroup> updated = group.Update(&status);
  if (status == KYNDB_STATUS_Success && !updated) status = KYNDB_STATUS_Error;
  return status;
}

}  // namespace

// A trace of a normal reorder, not a fault: at debug level, and the siblings
// are not even read unless someone takes debug lines.
void ClxManager::LogChildPriorities(CustomGroup const& group) {
  NativeLogger& log = ClxLog::Get(ClxLog::Clustrel);
  if (!log.isSeverityEnabled(NativeSeverity::LOG_DEBUG)) return;
  KynDb& db = group.GetDb();
  if (RefCountedCPtr<CustomGroup> parent = CustomGroup::Get(db, group.GetParentId())) {
    for (KynElementId const id : parent->QueryChildGroups())
      if (RefCountedCPtr<CustomGroup> child = GetCustomGroup(db, id))
        log.debug(Utf8PrintfString("----- %s  %d", child->GetUserLabel().c_str(), PriorityOf(*child)).c_str());
  }
  log.debug("----- ");
}

namespace {

// The children that have a place in the visible order, in the host's order, read
// in one statement: a pass over many siblings reads no snapshot per sibling.
std::vector<KynChildOrder> VisibleChildren(CustomGroup const& parent) {
  std::vector<KynChildOrder> children = parent.QueryChildGroupOrder();
  std::erase_if(children, [](KynChildOrder const& child) { return ClxManager::IsHiddenGroup(child); });
  return children;
}

// Separates equal priorities among children (VisibleChildren of parent), whose
// priorities then follow what was written. False when a write or the save
// failed: what children holds is then no longer what the database holds.
bool SeparateEqualPriorities(CustomGroup const& parent, std::vector<KynChildOrder>& children) {
  // Opened with the first update: a pass with nothing to separate saves
  // nothing, so reading a tree works in a read-only project too.
  std::optional<Finalizer::Finalizer> scope;
  KynDb& db = parent.GetDb();
  // Walked in rising priority (ties in the host's order), so the pass only
  // separates equal priorities and never undoes an order the user gave by
  // reordering: walked in creation order it would.
  std::vector<std::pair<int, size_t>> walk;   // (priority, place in children): sorted, ties stay in order
  walk.reserve(children.size());
  for (size_t i = 0; i < children.size(); ++i) walk.emplace_back(children[i].priority, i);
  std::sort(walk.begin(), walk.end());
  bool first = true;
  int last = 0;
  for (auto const& [priority, index] : walk) {
    if (first) {
      first = false;
      last = priority;
      continue;
    }
    if (priority > last) {
      last = priority;
      continue;
    }
    // At the top of the range the rest share the highest value instead of wrapping round.
    if (last < INT_MAX) ++last;
    if (priority == last) continue;   // already sharing the top
    KynChildOrder& child = children[index];
    if (!scope) scope.emplace("ValidateChildrenPriorities", parent, std::source_location::current());
    RefCountedPtr<CustomGroup> group = CustomGroup::GetForEdit(db, child.id);
    KynDbStatus const status = group ? UpdatePriority(*group, last) : KYNDB_STATUS_NotFound;
    if (status != KYNDB_STATUS_Success) {
      // Later updates would land in the change after the abandon and be saved
      // by whoever saves next, so the walk ends with the first failure.
      scope->Fail(Utf8PrintfString("Failed to Update CustomGroup priorities.KynDbStatus: %d", status));
      return false;
    }
    child.priority = last;
  }
  return !scope || scope->Commit("CustomGroup priorities updated");   // a failed save is logged
}

}  // namespace

void ClxManager::ValidateChildrenPriorities(CustomGroup const& parent) {
  // Hidden batch groups keep their number: it is also their members' batch
  // priority, which a renumbering would part them from.
  std::vector<KynChildOrder> children = VisibleChildren(parent);
  SeparateEqualPriorities(parent, children);
}

RefCountedPtr<CustomGroup> ClxManager::GetReorderNeighbour(CustomGroup const& group, bool up) {
  // Read before the renumbering below, on purpose: the caller's view of the group.
  int64_t const own = PriorityOf(group);
  KynDb& db = group.GetDb();
  RefCountedCPtr<CustomGroup> parent = CustomGroup::Get(db, group.GetParentId());
  if (!parent) return nullptr;   // a top-level group: its folder orders nothing

  LogChildPriorities(group);
  // A hidden batch group is no place in the visible order: swapping with it
  // moves nothing the user sees and hands its batch number to a visible group.
  std::vector<KynChildOrder> children = VisibleChildren(*parent);
  if (!SeparateEqualPriorities(*parent, children)) children = VisibleChildren(*parent);
  LogChildPriorities(group);

  // Distances in 64 bits: two int32 priorities can lie more than INT_MAX apart.
  int64_t best = std::numeric_limits<int64_t>::max();
  KynElementId nearest = 0;
  for (KynChildOrder const& sibling : children) {
    if (sibling.id == group.GetElementId()) continue;
    int64_t const priority = sibling.priority;
    if (up ? priority <= own : priority > own) continue;
    int64_t const distance = up ? priority - own : own - priority;
    if (distance < best) {   // ties keep the earlier sibling
      best = distance;
      nearest = sibling.id;
    }
  }
  return nearest ? GetCustomGroupForEdit(db, nearest) : nullptr;
}

int ClxManager::ReorderCustomGroup(RefCountedCPtr<CustomGroup>& group, char const* direction) {
  if (!group) {
    ClxLog::PassedElementInvalid("ReorderCustomGroup");
    return Failure;
  }
  if (IsHiddenGroup(*group)) {
    ClxLog::ErrorIn(ClxLog::Clustrel, "ClxManager.ReorderCustomGroup",
                    "CustomGroup %llu is a hidden batch group: it keeps its batch's priority",
                    static_cast<unsigned long long>(group->GetElementId()));
    return Failure;
  }
  bool const up = direction != nullptr && std::strcmp(direction, "up") == 0;
  RefCountedPtr<CustomGroup> neighbour = GetReorderNeighbour(*group, up);
  if (!neighbour) return 0;

  Finalizer::Finalizer scope("ReorderCustomGroup", *group);
  KynElementPtr copy = group->CopyForEdit();
  CustomGroup& moved = static_cast<CustomGroup&>(*copy);
  int const ownPriority = PriorityOf(*group);
  int const neighbourPriority = PriorityOf(*neighbour);

  moved.SetPropertyValue(PriorityProperty, neighbourPriority);
  KynDbStatus status = KYNDB_STATUS_Error;
  RefCountedCPtr<CustomGroup> updated = moved.Update(&status);
  if (status == KYNDB_STATUS_Success && !updated) status = KYNDB_STATUS_Error;
  if (status == KYNDB_STATUS_Success) status = UpdatePriority(*neighbour, ownPriority);
  if (status != KYNDB_STATUS_Success) {
    scope.Fail(Utf8PrintfString("Failed to Update reordered CustomGroup.KynDbStatus: %d", status));
    return Failure;
  }
  if (!scope.Commit("CustomGroup Reorder", group, updated)) return Failure;
  LogChildPriorities(*group);
  return 0;
}

int ClxManager::SetChildrenPriorities(CustomGroup const& anchor,
                                      std::vector<std::pair<int, KynElementId>>&& priorities) {
  std::vector<std::pair<int, KynElementId>> const order = std::move(priorities);
  Finalizer::Finalizer scope("SetChildrenPriorities", anchor);
  KynDb& db = anchor.GetDb();
  for (auto const& [priority, id] : order) {
    RefCountedPtr<CustomGroup> group = CustomGroup::GetForEdit(db, id);
    if (!group) continue;
    KynDbStatus const status = UpdatePriority(*group, priority);
    if (status != KYNDB_STATUS_Success) {
      // As in the renumbering pass: nothing after the abandon may stay pending.
      scope.Fail(Utf8PrintfString("Failed to Update CustomGroup priorities.KynDbStatus: %d", status));
      return Failure;
    }
  }
  if (!scope.Commit("CustomGroup priorities updated")) return Failure;
  return 0;
}
