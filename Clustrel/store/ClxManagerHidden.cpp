// Hidden batch groups: a child group labelled "Hidden" that takes one batch of
// assemblies from the selection or the display. The group's "Priority" is also
// the membership priority of its members, so the batch and its container share
// one number and can be taken back together.
#include "Clustrel/dispatch/ClxDisplayedElements.h"
#include "Clustrel/dispatch/ClxLog.h"
#include "Clustrel/dispatch/Finalizer.h"
#include "Clustrel/host/Selection.h"
#include "Clustrel/store/ClxManager.h"
#include "Clustrel/store/ClxSelectionBatch.h"

namespace {

constexpr uint32_t FromSelection = 0;
constexpr uint32_t FromDisplay = 1;

void Progress(char const* text) { ClxLog::Get(ClxLog::Clustrel).info(text); }

IdSet<KynElementId> SourceIds(KynDb& db, uint32_t source) {
  IdSet<KynElementId> ids;
  if (source == FromSelection)
    ids = SelectionSetManager::GetManager(db).GetElements();
  else if (source == FromDisplay)
    ClxDisplayedElements::Collect(ids);
  return ids;
}

}  // namespace

bool ClxManager::IsHiddenGroup(CustomGroup const& group) {
  return group.GetUserLabel() == "Hidden" && group.GetCode().GetValue().empty();
}

bool ClxManager::IsHiddenGroup(KynChildOrder const& child) {
  return child.userLabel == "Hidden" && child.codeValue.empty();
}

int ClxManager::CreateHiddenCustomGroupFolderWithElements(CustomGroup const& parent, uint32_t source) {
  Finalizer::Finalizer scope("CreateHiddenCustomGroupFolderWithElements", parent);
  KynDb& db = parent.GetDb();

  int priority = 0;
  RefCountedPtr<CustomGroup> hidden;
  if (ClxSelectionBatch::NextPriority(GetMaxChildPriority(parent), priority))
    hidden = CustomGroup::Create(parent, priority, KynCode::CreateEmpty());
  if (!hidden) {
    scope.Fail("Failed to create hidden custom group folder with elements");
    return Failure;
  }
  hidden->SetUserLabel("Hidden");
  KynDbStatus status = 0;
  RefCountedCPtr<CustomGroup> stored = hidden->Insert(&status);
  if (status != 0 || !stored) {
    scope.Fail(Utf8PrintfString("Failed to insert new hidden custom group folder with elements: %d", status));
    return Failure;
  }

  Progress("Started adding selected elements to Clustrel ");
  int const batch = stored->GetPropertyValueInt32("Priority");
  IdSet<KynElementId> const members = ElementGroupsMembers::QueryMembers(parent);
  IdSet<KynElementId> const ids = SourceIds(db, source);

  bool added = false;
  for (RefCountedCPtr<ConstructionAssembly> const& assembly : ClxSelectionBatch::AssembliesToAdd(db, ids, members)) {
    if (InsertMember(*stored, *assembly, batch) != 0) {
      scope.Fail("Failed add element");
      return Failure;
    }
    added = true;
  }

  if (!added) {
    // The call reports failure, so it must not leave an empty, invisible group behind.
    scope.Fail("No Elements Added");
    return Failure;
  }
  if (!scope.Commit("Added hidden custom group folder with elements")) return Failure;
  Progress("Finished adding selected elements to Clustrel ");
  return 0;
}
