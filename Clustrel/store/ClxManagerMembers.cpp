// Adding members to a group in batches — from the display or the selection —
// and taking them back by id or by batch. Every add stamps its members with one
// new membership priority, so one user action can be undone as a whole.
#include "Clustrel/dispatch/ClxDisplayedElements.h"
#include "Clustrel/dispatch/ClxLog.h"
#include "Clustrel/dispatch/Finalizer.h"
#include "Clustrel/host/Selection.h"
#include "Clustrel/store/ClxManager.h"
#include "Clustrel/store/ClxSelectionBatch.h"

namespace {

void Progress(char const* text) { ClxLog::Get(ClxLog::Clustrel).info(text); }

unsigned long long Decimal(KynElementId id) { return static_cast<unsigned long long>(id); }

// Only a group that already holds a member at the largest int has no next batch.
constexpr char const* NoBatchLeft = "No membership priority left for a new batch";

}  // namespace

int ClxManager::GetMaxMemberPriority(CustomGroup const& group) {
  KynDb& db = group.GetDb();
  int highest = -1;
  for (KynElementId const id : ElementGroupsMembers::QueryMembers(group)) {
    RefCountedCPtr<ConstructionPhysicalElement> member = ConstructionPhysicalElement::Get(db, id);
    if (!member) continue;
    int const priority = ElementGroupsMembers::QueryMemberPriority(group, *member);
    if (priority > highest) highest = priority;
  }
  return highest;
}

int ClxManager::InsertMember(IElementGroup const& group, ConstructionPhysicalElement const& member, int priority) {
  if (KynDbStatus const status = group._OnMemberInsert(member)) return status;
  if (KynDbStatus const status = ElementGroupsMembers::Insert(group.GetGroupElement(), member, priority)) return status;
  group._OnMemberInserted(member);
  return 0;
}

void ClxManager::RemoveMember(IElementGroup const& group, KynElement const& member) {
  if (group._OnMemberDelete(member) != 0) return;
  if (ElementGroupsMembers::Delete(group.GetGroupElement(), member) != 0) return;
  group._OnMemberDeleted(member);
}

int ClxManager::AddElements(CustomGroup const& group) {
  Finalizer::Finalizer scope("AddElements", group);
  Progress("Started adding visible elements to Clustrel ");
  KynDb& db = group.GetDb();

  IdSet<KynElementId> ids;
  ClxDisplayedElements::Collect(ids);
  int batch = 0;
  if (!ClxSelectionBatch::NextPriority(GetMaxMemberPriority(group), batch)) {
    scope.Fail(NoBatchLeft);
    return Failure;
  }

  bool added = false;
  for (KynElementId const id : ids) {
    RefCountedCPtr<ConstructionPhysicalElement> element = ConstructionPhysicalElement::Get(db, id);
    if (!element) {
      scope.Fail(Utf8PrintfString("Invalid ConstructionPhysicalElement. id: %llu", Decimal(id)));
      return Failure;
    }
    if (ids.Contains(element->GetParentId())) continue;   // the parent is added instead
    if (ElementGroupsMembers::HasMember(group, *element)) continue;
    if (InsertMember(group, *element, batch) != 0) {
      scope.Fail(Utf8PrintfString("Failed to to add ConstructionPhysicalElement(id: %llu) to CustomGroup(id: %llu)",
                                  Decimal(id), Decimal(group.GetElementId())));
      return Failure;
    }
    added = true;
  }

  if (!added) {
    scope.Commit("No Elements Added");
    return Failure;
  }
  scope.Commit("Elements added to CustomGroup");
  Progress("Finished adding visible elements to Clustrel ");
  return 0;
}

int ClxManager::AddSelectedElements(CustomGroup const& group) {
  Finalizer::Finalizer scope("AddSelectedElements", group);
  Progress("Started adding selected elements to Clustrel ");
  KynDb& db = group.GetDb();

  int batch = 0;
  if (!ClxSelectionBatch::NextPriority(GetMaxMemberPriority(group), batch)) {
    scope.Fail(NoBatchLeft);
    return Failure;
  }
  IdSet<KynElementId> const members = ElementGroupsMembers::QueryMembers(group);
  // A copy: the hooks of an insert may change the selection.
  IdSet<KynElementId> const selection = SelectionSetManager::GetManager(db).GetElements();

  bool added = false;
  for (RefCountedCPtr<ConstructionAssembly> const& assembly :
       ClxSelectionBatch::AssembliesToAdd(db, selection, members)) {
    if (InsertMember(group, *assembly, batch) != 0) {
      scope.Fail("Failed add element");
      return Failure;
    }
    added = true;
  }

  if (!added) {
    scope.Commit("No Elements Added");
    return Failure;
  }
  scope.Commit("Selected elementes added to CustomGroup");
  Progress("Finished adding selected elements to Clustrel ");
  return 0;
}

int ClxManager::DeleteElements(CustomGroup const& group, IdSet<KynElementId> const& ids) {
  Finalizer::Finalizer scope("DeleteElements", group);
  KynDb& db = group.GetDb();
  // Ids that are no members, and removals the host refuses, change nothing.
  for (KynElementId const id : ids)
    if (RefCountedCPtr<ConstructionPhysicalElement> element = ConstructionPhysicalElement::Get(db, id))
      RemoveMember(group, *element);
  scope.Commit("Elementes removed from CustomGroup");
  return 0;
}

int ClxManager::DeleteElementsByPriority(CustomGroup const& group, int priority) {
  Finalizer::Finalizer scope("DeleteElementsByPriority", group);
  Progress("Started removing elements from Clustrel ");
  KynDb& db = group.GetDb();
  for (KynElementId const id : ElementGroupsMembers::QueryMembers(group)) {
    RefCountedCPtr<ConstructionPhysicalElement> member = ConstructionPhysicalElement::Get(db, id);
    if (!member) continue;
    if (ElementGroupsMembers::QueryMemberPriority(group, *member) == priority) RemoveMember(group, *member);
  }
  scope.Commit("Elementes removed from CustomGroup");
  Progress("Finished removing elements from Clustrel ");
  return 0;
}
