// Deleting groups and folders, and clearing the selection of a group that is
// about to go. What the host removes along with an element (its owned
// children, its member links) is the host's affair.
#include <algorithm>
#include <set>
#include <vector>

#include "Clustrel/dispatch/ClxLog.h"
#include "Clustrel/dispatch/Finalizer.h"
#include "Clustrel/host/Selection.h"
#include "Clustrel/rules/GeneratedClxManager.h"
#include "Clustrel/store/ClxManager.h"

namespace {

// Drops the cached generated rule sets of the groups placed directly in the
// folder and in every folder below it (groups below those groups are not
// visited). Walks with a stack of its own and visits each folder once, so
// neither a deep tree nor a corrupt parent cycle can run away.
void InvalidateGroupsOfFolder(CustomGroupFolder const& folder) {
  for (KynElementId const id : folder.QueryGroups())
    if (RefCountedCPtr<CustomGroup> group = ClxManager::GetCustomGroup(folder.GetDb(), id))
      GeneratedClxManager::InvalidateRuleSet(*group);
}

void InvalidateGroupsOfFolderTree(CustomGroupFolder const& top) {
  KynDb& db = top.GetDb();
  std::set<KynElementId> visited{top.GetElementId()};
  InvalidateGroupsOfFolder(top);
  std::vector<KynElementId> pending = top.QueryChildFolders();
  std::reverse(pending.begin(), pending.end());
  while (!pending.empty()) {
    KynElementId const id = pending.back();
    pending.pop_back();
    if (!visited.insert(id).second) continue;
    RefCountedCPtr<CustomGroupFolder> folder = ClxManager::GetCustomGroupFolder(db, id);
    if (!folder) continue;
    InvalidateGroupsOfFolder(*folder);
    std::vector<KynElementId> const children = folder->QueryChildFolders();
    pending.insert(pending.end(), children.rbegin(), children.rend());
  }
}

// Deletes every group of the list (each with what the host removes along with
// it) and saves them as one change, "CustomGroup Deleted"; the first refused
// delete abandons them all.
int DeleteGroupsInOneChange(std::vector<CustomGroup const*> const& groups) {
  // A group the root folder lies below (a damaged tree) would take the root with it.
  for (CustomGroup const* group : groups) {
    if (KynElementId const root = ClxManager::RootFolderAtOrBelow(group->GetDb(), group->GetElementId())) {
      ClxLog::ErrorIn(ClxLog::Clustrel, "ClxManager.DeleteCustomGroup", "the root folder is never deleted: %llu",
                      static_cast<unsigned long long>(root));
      return ClxManager::Failure;
    }
  }
  Finalizer::Finalizer scope("DeleteCustomGroup", *groups.front());
  ClxLog::Get(ClxLog::Clustrel).info("Started removing Clustrel  ");
  for (CustomGroup const* group : groups) {
    ClxManager::ClearSelectionForGroup(*group);
    GeneratedClxManager::InvalidateRuleSet(*group);
    KynDbStatus const status = group->Delete();
    if (status != KYNDB_STATUS_Success) {
      scope.Fail(Utf8PrintfString("Failed to delete CustomGroup.KynDbStatus: %d", status));
      return ClxManager::Failure;
    }
  }
  if (!scope.Commit("CustomGroup Deleted")) return ClxManager::Failure;
  ClxLog::Get(ClxLog::Clustrel).info("Finished removing Clustrel ");
  return 0;
}

}  // namespace

int ClxManager::ClearSelectionForGroup(CustomGroup const& group) {
  SelectionSetManager& selection = SelectionSetManager::GetManager(group.GetDb());
  // A generated group's contents are not listed anywhere to compare against.
  if (GeneratedClxManager::GroupEntryExist(group)) {
    selection.EmptyAll();
    return 0;
  }
  for (KynElementId const member : ElementGroupsMembers::QueryMembers(group)) {
    if (selection.IsSelected(member)) {
      selection.EmptyAll();
      break;
    }
  }
  return 0;
}

int ClxManager::DeleteCustomGroup(CustomGroup const& group) {
  return DeleteGroupsInOneChange({&group});
}

int ClxManager::DeleteChildGroupByPriority(CustomGroup const& parent, int priority) {
  // Only hidden batch groups: a visible sibling may carry the same number (the
  // user's own order puts it there) and must never go as a batch.
  std::vector<RefCountedCPtr<CustomGroup>> held;
  std::vector<CustomGroup const*> batch;
  for (KynElementId const id : parent.QueryChildGroups()) {
    RefCountedCPtr<CustomGroup> child = GetCustomGroup(parent.GetDb(), id);
    if (!child || !IsHiddenGroup(*child) || child->GetPropertyValueInt32("Priority") != priority) continue;
    batch.push_back(child.get());
    held.push_back(std::move(child));
  }
  if (batch.empty()) {
    ClxLog::ErrorIn(ClxLog::Clustrel, "ClxManager.DeleteChildGroupByPriority",
                    "CustomGroup %llu has no hidden batch group with priority %d",
                    static_cast<unsigned long long>(parent.GetElementId()), priority);
    return Failure;
  }
  return DeleteGroupsInOneChange(batch);
}

int ClxManager::DeleteCustomGroupFolder(CustomGroupFolder const& folder) {
  // Without the root the project could never hold a group again.
  if (KynElementId const root = RootFolderAtOrBelow(folder.GetDb(), folder.GetElementId())) {
    ClxLog::ErrorIn(ClxLog::Clustrel, "ClxManager.DeleteCustomGroupFolder", "the root folder is never deleted: %llu",
                    static_cast<unsigned long long>(root));
    return Failure;
  }
  Finalizer::Finalizer scope("DeleteCustomGroupFolder", folder);
  InvalidateGroupsOfFolderTree(folder);
  if (folder.Delete() != KYNDB_STATUS_Success) {
    scope.Fail("Failed to delete CustomGroupFolder");
    return Failure;
  }
  if (!scope.Commit("CustomGroupFolder Deleted")) return Failure;
  return 0;
}
