// Adding members to a group in batches — from the display or the selection —
// and taking them back by id or by batch. Every add stamps its members with one
// new membership priority, so one user action can be undone as a whole.
#include <algorithm>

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

// A removal the host refused (a read-only project, another writer holding the
// file): the members removed before it are abandoned with the scope.
Utf8String RemoveFailed(KynElementId id, CustomGroup const& group, KynDbStatus status) {
  return Utf8PrintfString("Failed to remove ConstructionPhysicalElement(id: %llu) from CustomGroup(id: %llu). "
                          "KynDbStatus: %d",
                          Decimal(id), Decimal(group.GetElementId()), status);
}

}  // namespace

int ClxManager::GetMaxMemberPriority(CustomGroup const& group) {
  // Links to other elements (written by another host) do not count.
  KynClassId const physical = group.GetDb().Schemas().GetClassId("ConstructionPlanning", "ConstructionPhysicalElement");
  return std::max(-1, ElementGroupsMembers::QueryMaxMemberPriority(group, physical).value_or(-1));
}

int ClxManager::InsertMember(IElementGroup const& group, ConstructionPhysicalElement const& member, int priority) {
  if (KynDbStatus const status = group._OnMemberInsert(member)) return status;
  if (KynDbStatus const status = ElementGroupsMembers::Insert(group.GetGroupElement(), member, priority)) return status;
  group._OnMemberInserted(member);
  return 0;
}

int ClxManager::InsertEachMember(IElementGroup const& group, std::vector<NewMember> const& members) {
  std::vector<MemberLink> links;
  std::vector<ConstructionPhysicalElement const*> elements;   // of links, place by place
  links.reserve(members.size());
  elements.reserve(members.size());
  for (NewMember const& member : members) {
    if (group._OnMemberInsert(*member.element) != 0) continue;
    links.push_back({member.element->GetElementId(), member.priority});
    elements.push_back(member.element.get());
  }
  std::vector<KynElementId> linked;
  if (KynDbStatus const status = ElementGroupsMembers::InsertEach(group.GetGroupElement(), links, &linked))
    return status;
  // linked keeps the order of links, so one walk pairs each with its element.
  size_t next = 0;
  for (size_t i = 0; i < links.size() && next < linked.size(); ++i)
    if (links[i].member == linked[next]) {
      group._OnMemberInserted(*elements[i]);
      ++next;
    }
  return 0;
}

int ClxManager::InsertNewMembers(IElementGroup const& group,
                                 std::vector<RefCountedCPtr<ConstructionAssembly>> const& members, int priority,
                                 size_t& added) {
  added = 0;
  std::vector<KynElementId> ids;
  ids.reserve(members.size());
  for (RefCountedCPtr<ConstructionAssembly> const& member : members) {
    if (KynDbStatus const status = group._OnMemberInsert(*member)) return status;
    ids.push_back(member->GetElementId());
  }
  if (KynDbStatus const status = ElementGroupsMembers::InsertNew(group.GetGroupElement(), ids, priority, &added))
    return status;
  for (RefCountedCPtr<ConstructionAssembly> const& member : members) group._OnMemberInserted(*member);
  return 0;
}

int ClxManager::RemoveMember(IElementGroup const& group, KynElement const& member) {
  if (KynDbStatus const status = group._OnMemberDelete(member)) return status;
  if (KynDbStatus const status = ElementGroupsMembers::Delete(group.GetGroupElement(), member)) return status;
  group._OnMemberDeleted(member);
  return 0;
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
    static_cast<void>(scope.Commit("No Elements Added"));   // a failure either way
    return Failure;
  }
  if (!scope.Commit("Elements added to CustomGroup")) return Failure;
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
  // Read only while the batch is worked out, before any insert hook could change
  // the selection, so it needs no copy.
  IdSet<KynElementId> const& selection = SelectionSetManager::GetManager(db).GetElements();
  std::vector<RefCountedCPtr<ConstructionAssembly>> const assemblies =
      ClxSelectionBatch::AssembliesToAdd(db, selection, {});

  // Assemblies that are members already are kept out by the write itself.
  size_t added = 0;
  if (InsertNewMembers(group, assemblies, batch, added) != 0) {
    scope.Fail("Failed add element");
    return Failure;
  }

  if (added == 0) {
    static_cast<void>(scope.Commit("No Elements Added"));   // a failure either way
    return Failure;
  }
  if (!scope.Commit("Selected elementes added to CustomGroup")) return Failure;
  Progress("Finished adding selected elements to Clustrel ");
  return 0;
}

int ClxManager::DeleteElements(CustomGroup const& group, IdSet<KynElementId> const& ids) {
  Finalizer::Finalizer scope("DeleteElements", group);
  KynDb& db = group.GetDb();
  for (KynElementId const id : ids) {
    RefCountedCPtr<ConstructionPhysicalElement> element = ConstructionPhysicalElement::Get(db, id);
    // Ids that are no members change nothing.
    if (!element || !ElementGroupsMembers::HasMember(group, *element)) continue;
    if (KynDbStatus const status = RemoveMember(group, *element)) {
      scope.Fail(RemoveFailed(id, group, status));
      return Failure;
    }
  }
  if (!scope.Commit("Elementes removed from CustomGroup")) return Failure;
  return 0;
}

int ClxManager::DeleteElementsByPriority(CustomGroup const& group, int priority) {
  Finalizer::Finalizer scope("DeleteElementsByPriority", group);
  Progress("Started removing elements from Clustrel ");
  KynDb& db = group.GetDb();
  for (KynElementId const id : ElementGroupsMembers::QueryMembers(group)) {
    RefCountedCPtr<ConstructionPhysicalElement> member = ConstructionPhysicalElement::Get(db, id);
    if (!member || ElementGroupsMembers::QueryMemberPriority(group, *member) != priority) continue;
    if (KynDbStatus const status = RemoveMember(group, *member)) {
      scope.Fail(RemoveFailed(id, group, status));
      return Failure;
    }
  }
  if (!scope.Commit("Elementes removed from CustomGroup")) return Failure;
  Progress("Finished removing elements from Clustrel ");
  return 0;
}
