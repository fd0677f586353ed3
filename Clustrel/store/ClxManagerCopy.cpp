// Copies of groups and folders with everything below them. A copy lands beside
// its source under the first free numbered name; the subtree below keeps its
// labels. The walks are iterative so that deep trees cannot exhaust the stack,
// and build top-down: an element is inserted before its children are copied.
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "Clustrel/dispatch/ClxLog.h"
#include "Clustrel/dispatch/Finalizer.h"
#include "Clustrel/host/NvGuid.h"
#include "Clustrel/rules/QueryText.h"
#include "Clustrel/sharing/GroupDataDocument.h"
#include "Clustrel/store/ClxManager.h"

namespace {

using IdsSeen = std::unordered_set<KynElementId>;

unsigned long long Decimal(KynElementId id) { return static_cast<unsigned long long>(id); }

// base followed by the smallest positive number that no label in taken has.
Utf8String FirstFreeName(Utf8String const& base, std::unordered_set<std::string> const& taken) {
  for (unsigned long long n = 1;; ++n) {
    Utf8String candidate = base + std::to_string(n);
    if (!taken.count(candidate)) return candidate;
  }
}

// Gives a new element the target parent, unless target is 0 or it has it already.
void Reparent(KynElement& copy, KynElementId target) {
  if (target == 0) return;
  KynClassId const ownsChildren = copy.GetDb().Schemas().GetClassId("SorkCore", "ElementOwnsChildElements");
  if (copy.GetParentId() != target || copy.GetParentRelClassId() != ownsChildren)
    copy.SetParentId(target, ownsChildren);
}

// A query group is one by its code, scoped to its parent: the copy keeps the
// query, scoped to its own parent. An advanced query group's code value is its
// identity in the rule sets, so its copy gets a new one, as an edit does. Other
// groups keep the empty code they are created with.
void CopyQueryCode(CustomGroup const& source, CustomGroup& copy) {
  if (std::strcmp(ClxManager::GetGroupType(source), "queryClx") != 0) return;
  KynCode const& code = source.GetCode();
  Utf8String const value =
      QueryText::StoredAdvancedQuery(source).isNull() ? code.GetValue() : NvGuid::Create().ToString();
  copy.SetCode(KynCode(code.GetCodeSpecId(), ClxManager::FormatScopeId(copy.GetParentId()), value));
}

// Creates and inserts the copy of one group, not of what lies below it.
int CopyOne(CustomGroup const& source, KynElementId target, bool rename, RefCountedCPtr<CustomGroup>& stored) {
  RefCountedPtr<CustomGroup> copy = CustomGroup::Create(source, 0, KynCode::CreateEmpty());
  if (!copy) {
    ClxLog::ErrorIn(ClxLog::Clustrel, "ClxManager.CopyCustomGroupRecursevely", "Failed to create new CustomGroup");
    return ClxManager::Failure;
  }
  copy->CopyFrom(source);
  // A copy was never exported or imported: the source's sharing record would
  // make the next reload take it for an outdated copy of the shared item.
  GroupDataDocument::ClearSharingRecord(*copy);
  Reparent(*copy, target);
  CopyQueryCode(source, *copy);
  if (rename) copy->SetUserLabel(ClxManager::MakeCopyName(*copy).c_str());
  KynDbStatus status = 0;
  stored = copy->Insert(&status);
  if (status != 0 || !stored) {
    ClxLog::ErrorIn(ClxLog::Clustrel, "ClxManager.CopyCustomGroupRecursevely",
                    "Failed to insert new CustomGroup. KynDbStatus: %d", status);
    return ClxManager::Failure;
  }
  return 0;
}

// Every member of source into copy, each with the priority it has in source.
// A member that cannot be copied fails the copy: a copy short of members would
// pass for a complete one.
int CopyMembers(CustomGroup const& source, CustomGroup const& copy) {
  // Only construction elements are members of a group, as its insert hook holds.
  KynClassId const physical = source.GetDb().Schemas().GetClassId("ConstructionPlanning", "ConstructionPhysicalElement");
  KynElementId refused = 0;
  if (ElementGroupsMembers::CopyLinks(source, copy, physical, &refused) != 0) {
    ClxLog::ErrorIn(ClxLog::Clustrel, "ClxManager.CopyCustomGroupRecursevely", "Failed to copy element with id : %llu",
                    Decimal(refused));
    return ClxManager::Failure;
  }
  return 0;
}

// Creates and inserts the copy of one folder, not of what lies below it.
int CopyOne(CustomGroupFolder const& source, KynElementId target, bool rename,
            RefCountedCPtr<CustomGroupFolder>& stored) {
  RefCountedPtr<CustomGroupFolder> copy = CustomGroupFolder::Create(source, 0, KynCode::CreateEmpty());
  if (!copy) {
    ClxLog::ErrorIn(ClxLog::Clustrel, "ClxManager.CopyCustomGroupFolderRecursevely",
                    "Failed to create new CustomGroupFolder");
    return ClxManager::Failure;
  }
  copy->CopyFrom(source);
  Reparent(*copy, target);
  if (rename) copy->SetUserLabel(ClxManager::MakeFolderCopyName(*copy).c_str());
  KynDbStatus status = 0;
  stored = copy->Insert(&status);
  if (status != 0 || !stored) {
    ClxLog::ErrorIn(ClxLog::Clustrel, "ClxManager.CopyCustomGroupFolderRecursevely",
                    "Failed to insert new CustomGroupFolder. KynDbStatus: %d", status);
    return ClxManager::Failure;
  }
  return 0;
}

// The root folder has no parent folder, so a copy of it would be a second
// root that no listing shows: refused with one line, also for a folder the root
// lies below (a damaged tree).
bool RefusedRootCopy(CustomGroupFolder const& source, char const* operation) {
  KynElementId const root = ClxManager::RootFolderAtOrBelow(source.GetDb(), source.GetElementId());
  if (root == 0) return false;
  Utf8String const where = Utf8String("ClxManager.") + operation;
  ClxLog::ErrorIn(ClxLog::Clustrel, where.c_str(), "the root folder is never copied: %llu", Decimal(root));
  return true;
}

// One group (or folder) of a walk: its source, its copy and how far its
// children have been copied. seen holds the sources visited and the copies made,
// so neither a corrupt parent cycle nor a copy placed inside its own source is
// walked twice.
template <class T>
struct Frame {
  RefCountedCPtr<T> held;   // keeps source alive; null for the caller's own element
  T const* source;
  RefCountedCPtr<T> copy;
  std::vector<KynElementId> children;
  size_t next = 0;
};

// The tree a walk follows: a group's child groups, a folder's child folders.
std::vector<KynElementId> ChildrenOf(CustomGroup const& group) { return group.QueryChildGroups(); }
std::vector<KynElementId> ChildrenOf(CustomGroupFolder const& folder) { return folder.QueryChildFolders(); }

template <class T>
RefCountedCPtr<T> Find(KynDb& db, KynElementId id);
template <>
RefCountedCPtr<CustomGroup> Find(KynDb& db, KynElementId id) {
  return ClxManager::GetCustomGroup(db, id);
}
template <>
RefCountedCPtr<CustomGroupFolder> Find(KynDb& db, KynElementId id) {
  return ClxManager::GetCustomGroupFolder(db, id);
}

// The walk of both copies: the tree below source copied top-down below
// topCopy, the children renamed when renameChildren says so. finish(source,
// copy) runs once all of a node's children are copied, and a failure there or
// in any copy ends the walk with it.
template <class T, class Finish>
int CopyTreeBelow(T const& source, RefCountedCPtr<T> const& topCopy, bool renameChildren, Finish finish) {
  KynDb& db = source.GetDb();
  IdsSeen seen{source.GetElementId(), topCopy->GetElementId()};
  std::vector<Frame<T>> stack;
  stack.push_back({nullptr, &source, topCopy, ChildrenOf(source)});

  while (!stack.empty()) {
    Frame<T>& top = stack.back();
    if (top.next == top.children.size()) {
      if (finish(*top.source, *top.copy) != 0) return ClxManager::Failure;
      stack.pop_back();
      continue;
    }
    KynElementId const childId = top.children[top.next++];
    if (seen.count(childId)) continue;
    RefCountedCPtr<T> child = Find<T>(db, childId);
    if (!child) continue;
    RefCountedCPtr<T> childCopy;
    if (CopyOne(*child, top.copy->GetElementId(), renameChildren, childCopy) != 0) return ClxManager::Failure;
    seen.insert({childId, childCopy->GetElementId()});
    std::vector<KynElementId> grandChildren = ChildrenOf(*child);
    T const* childSource = child.get();
    stack.push_back({std::move(child), childSource, std::move(childCopy), std::move(grandChildren)});
  }
  return 0;
}

}  // namespace

Utf8String ClxManager::MakeCopyName(CustomGroup const& copy) {
  KynDb& db = copy.GetDb();
  std::vector<KynElementId> siblings;
  if (RefCountedCPtr<CustomGroup> parentGroup = CustomGroup::Get(db, copy.GetParentId()))
    siblings = parentGroup->QueryChildGroups();
  else if (RefCountedCPtr<CustomGroupFolder> parentFolder = GetCustomGroupFolder(db, copy.GetParentId()))
    siblings = parentFolder->QueryGroups();
  std::unordered_set<std::string> labels;
  for (KynElementId const id : siblings)
    if (RefCountedCPtr<CustomGroup> sibling = GetCustomGroup(db, id)) labels.insert(sibling->GetUserLabel());
  return FirstFreeName(copy.GetUserLabel(), labels);
}

Utf8String ClxManager::MakeFolderCopyName(CustomGroupFolder const& copy) {
  KynDb& db = copy.GetDb();
  std::unordered_set<std::string> labels;
  // A folder without a parent folder has no siblings.
  if (RefCountedCPtr<CustomGroupFolder> parent = CustomGroupFolder::Get(db, copy.GetParentId()))
    for (KynElementId const id : parent->QueryChildFolders())
      if (RefCountedCPtr<CustomGroupFolder> sibling = GetCustomGroupFolder(db, id))
        labels.insert(sibling->GetUserLabel());
  return FirstFreeName(copy.GetUserLabel(), labels);
}

int ClxManager::CopyCustomGroupRecursevely(CustomGroup const& source, KynElementId const& targetParent, bool rename,
                                           bool renameChildren) {
  RefCountedCPtr<CustomGroup> topCopy;
  if (CopyOne(source, targetParent, rename, topCopy) != 0) return Failure;
  // Child groups first, then the members.
  return CopyTreeBelow(source, topCopy, renameChildren, &CopyMembers);
}

int ClxManager::CopyCustomGroupFolderRecursevely(CustomGroupFolder const& source, KynElementId const& targetParent,
                                                 bool rename, bool renameChildren) {
  if (RefusedRootCopy(source, "CopyCustomGroupFolderRecursevely")) return Failure;
  RefCountedCPtr<CustomGroupFolder> topCopy;
  if (CopyOne(source, targetParent, rename, topCopy) != 0) return Failure;
  // Child folders first, then the groups placed directly in the folder.
  auto const copyGroups = [renameChildren](CustomGroupFolder const& folder, CustomGroupFolder const& copy) {
    for (KynElementId const groupId : folder.QueryGroups()) {
      RefCountedCPtr<CustomGroup> group = GetCustomGroup(folder.GetDb(), groupId);
      if (!group) continue;
      if (CopyCustomGroupRecursevely(*group, copy.GetElementId(), renameChildren, renameChildren) != 0)
        return Failure;
    }
    return 0;
  };
  return CopyTreeBelow(source, topCopy, renameChildren, copyGroups);
}

int ClxManager::MakeCustomGroupCopy(CustomGroup const& group) {
  Finalizer::Finalizer scope("MakeCustomGroupCopy", group);
  // Only the top copy is renamed; it stays beside the source.
  if (CopyCustomGroupRecursevely(group, 0, true, false) != 0) {
    scope.Fail("Failed to Copy CustomGroup");
    return Failure;
  }
  // Beside its source the copy joins the trees of the groups above the
  // source, which were built without it.
  InvalidateCacheOfRuleSetEntries(GetCustomGroup(group.GetDb(), group.GetElementId()), false);
  if (!scope.Commit("CustomGroup Copied")) return Failure;
  return 0;
}

int ClxManager::MakeCustomGroupFolderCopy(CustomGroupFolder const& folder) {
  if (RefusedRootCopy(folder, "MakeCustomGroupFolderCopy")) return Failure;
  Finalizer::Finalizer scope("MakeCustomGroupFolderCopy", folder);
  if (CopyCustomGroupFolderRecursevely(folder, 0, true, false) != 0) {
    scope.Fail("Failed to Copy CustomGroupFolder");
    return Failure;
  }
  if (!scope.Commit("CustomGroupFolder Copied")) return Failure;
  return 0;
}
