// Creating groups and folders and renaming them. Every change runs in its own
// change scope: saved under its description, or abandoned with its reason.
#include <algorithm>
#include <climits>

#include "Clustrel/dispatch/ClxLog.h"
#include "Clustrel/dispatch/Finalizer.h"
#include "Clustrel/rules/GeneratedClxManager.h"
#include "Clustrel/store/ClxManager.h"

namespace {

constexpr KynElementId RootSubjectId = 1;
constexpr char const* GroupPartitionName = "GroupInformationPartitionModel";

// The model below the root subject's partition "GroupInformationPartitionModel";
// every folder lives in it.
RefCountedCPtr<CustomGroupModel> DefaultCustomGroupModel(KynDb& db) {
  // Found in two steps: the partition's code is built from the root subject and the name, and the
  // model is the one below the element with that code. A missing subject or a model id of 0 ends
  // in null, which CreateCustomGroupFolder turns into a failed change.
  RefCountedCPtr<Subject> root = Subject::Get(db, RootSubjectId);
  if (!root) return nullptr;
  KynElementId const modelId = db.Models().QuerySubModelId(InformationPartitionElement::CreateCode(*root, GroupPartitionName));
  if (modelId == 0) return nullptr;
  return CustomGroupModel::Get(db, modelId);
}

// The insert's status; a stored element that did not come back counts as a failure.
KynDbStatus InsertStatus(bool stored, KynDbStatus status) {
  // Success with nothing stored becomes Error; a status that already reports a failure passes
  // through, so the message logged by the caller keeps the original code.
  if (status == KYNDB_STATUS_Success && !stored) return KYNDB_STATUS_Error;
  return status;
}

// Shared by both CreateCustomGroup overloads, since the parent may be a group or a folder. Each
// exit after the scope opens either fails it with a reason or commits it, and a new exit must do
// the same. The caller gets the object that was inserted, or null when any step fails.
template <class Parent>
RefCountedPtr<CustomGroup> CreateGroup(Parent const& parent, int priority, char const* label, bool generated) {
  Finalizer::Finalizer scope("CreateCustomGroup", parent);
  RefCountedPtr<CustomGroup> group = CustomGroup::Create(parent, priority, KynCode::CreateEmpty());
  if (!group) {
    scope.Fail("Failed to create new CustomGroup");
    return nullptr;
  }
  // The entry travels with the insert, so a group that cannot carry one is never stored.
  if (generated && GeneratedClxManager::CreateGroupEntry(*group) != 0) {
    scope.Fail("Failed to create generated CustomGroup entry");
    return nullptr;
  }
  group->SetUserLabel(label);
  // Starts as a failure, so an insert that leaves the status unwritten is not taken for a success.
  KynDbStatus status = KYNDB_STATUS_Error;
  bool const stored = group->Insert(&status).IsValid();
  status = InsertStatus(stored, status);
  if (status != KYNDB_STATUS_Success) {
    scope.Fail(Utf8PrintfString("Failed to insert new CustomGroup.KynDbStatus: %d", status));
    return nullptr;
  }
  // A stored group is not enough: when the commit fails the caller gets null as well.
  if (!scope.Commit("CustomGroup Added")) return nullptr;
  return group;
}

}  // namespace

// Yields 0 for a group not yet stored or when the class is not found, without asking the database;
// CreateCustomGroup then gives the new child priority 1.
int ClxManager::GetMaxChildPriority(CustomGroup const& group) {
  KynDb& db = group.GetDb();
  KynClassId const groups = db.Schemas().GetClassId("ConstructionPlanning", "CustomGroup");
  if (!group.IsPersistent() || groups == 0) return 0;
  return db.Elements().QueryMaxChildPriority(group.GetElementId(), groups);
}

RefCountedPtr<CustomGroup> ClxManager::CreateCustomGroup(CustomGroup const& parent, char const* label, bool generated) {
  // A new child is listed first: one above its highest sibling. At the top of the
  // range it shares that place rather than wrapping round to the bottom.
  int const highest = GetMaxChildPriority(parent);
  // With a highest sibling of 4 the child gets 5. The test comes before the addition because
  // INT_MAX + 1 overflows a signed int, which is undefined.
  int const priority = highest == INT_MAX ? INT_MAX : highest + 1;
  return CreateGroup(parent, priority, label, generated);
}

RefCountedPtr<CustomGroup> ClxManager::CreateCustomGroup(CustomGroupFolder const& parent, char const* label,
                                                         bool generated) {
  // No sibling is consulted here: a group made directly in a folder starts at priority 0, however
  // many the folder holds.
  return CreateGroup(parent, 0, label, generated);
}

RefCountedPtr<CustomGroupFolder> ClxManager::CreateCustomGroupFolder(CustomGroupFolder const& parent,
                                                                     char const* label) {
  Finalizer::Finalizer scope("CreateCustomGroupFolder", parent);
  KynDb& db = parent.GetDb();
  // Looked up after the scope opens, so that a missing model is reported through the scope like
  // the other failures.
  RefCountedCPtr<CustomGroupModel> model = DefaultCustomGroupModel(db);
  if (!model) {
    scope.Fail("Default CustomGroupModel is not found.");
    return nullptr;
  }
  RefCountedPtr<CustomGroupFolder> folder = CustomGroupFolder::Create(*model, 0, KynCode::CreateEmpty());
  if (!folder) {
    scope.Fail("Failed to create new CustomGroupFolder");
    return nullptr;
  }
  // Made in the model, the folder still hangs below its parent folder in the tree.
  KynClassId const ownsChildren = db.Schemas().GetClassId("SorkCore", "ElementOwnsChildElements");
  // Both the parent and the relationship class are compared, because the right parent under
  // another relationship still has to be set. This must come before the insert, which stores the
  // folder with its parent.
  if (folder->GetParentId() != parent.GetElementId() || folder->GetParentRelClassId() != ownsChildren)
    folder->SetParentId(parent.GetElementId(), ownsChildren);
  folder->SetUserLabel(label);
  KynDbStatus status = KYNDB_STATUS_Error;
  bool const stored = folder->Insert(&status).IsValid();
  status = InsertStatus(stored, status);
  if (status != KYNDB_STATUS_Success) {
    scope.Fail(Utf8PrintfString("Failed to insert new CustomGroupFolder. KynDbStatus: %d", status));
    return nullptr;
  }
  if (!scope.Commit("Add CustomGroupFolder")) return nullptr;
  return folder;
}

// The null test precedes the scope because the scope is built from the dereferenced group.
int ClxManager::RenameCustomGroup(RefCountedCPtr<CustomGroup>& group, char const* name) {
  if (!group) {
    ClxLog::PassedElementInvalid("RenameCustomGroup");
    return Failure;
  }
  Finalizer::Finalizer scope("RenameCustomGroup", *group);
  KynElementPtr copy = group->CopyForEdit();
  // The reference points into the element that copy holds, so copy must outlive it. The cast
  // relies on the copy having the class of its source.
  CustomGroup& edit = static_cast<CustomGroup&>(*copy);
  edit.SetUserLabel(name);
  KynDbStatus status = KYNDB_STATUS_Error;
  RefCountedCPtr<CustomGroup> updated = edit.Update(&status);
  // The same rule as InsertStatus: an update that reports success but returns no element is a
  // failure, so the commit below is reached only with a valid updated element.
  if (status == KYNDB_STATUS_Success && !updated) status = KYNDB_STATUS_Error;
  if (status != KYNDB_STATUS_Success) {
    scope.Fail(Utf8PrintfString("Failed to rename CustomGroup. KynDbStatus: %d", status));
    return Failure;
  }
  if (!scope.Commit("CustomGroup Renamed", group, updated)) return Failure;
  return 0;
}

// Takes the same steps as RenameCustomGroup, in the same order; a change to how one handles status
// or scope belongs in the other too.
int ClxManager::RenameCustomGroupFolder(RefCountedCPtr<CustomGroupFolder>& folder, char const* name) {
  if (!folder) {
    ClxLog::PassedElementInvalid("RenameCustomGroupFolder");
    return Failure;
  }
  Finalizer::Finalizer scope("RenameCustomGroupFolder", *folder);
  KynElementPtr copy = folder->CopyForEdit();
  CustomGroupFolder& edit = static_cast<CustomGroupFolder&>(*copy);
  edit.SetUserLabel(name);
  KynDbStatus status = KYNDB_STATUS_Error;
  RefCountedCPtr<CustomGroupFolder> updated = edit.Update(&status);
  if (status == KYNDB_STATUS_Success && !updated) status = KYNDB_STATUS_Error;
  if (status != KYNDB_STATUS_Success) {
    scope.Fail(Utf8PrintfString("Failed to rename CustomGroupFolder.KynDbStatus: %d", status));
    return Failure;
  }
  if (!scope.Commit("CustomGroupFolder Renamed", folder, updated)) return Failure;
  return 0;
}
