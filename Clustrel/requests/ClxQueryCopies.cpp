// The copy requests: a group or a folder duplicated with everything below it,
// beside its source. Without an open project, or for an id that names no group
// or folder, they answer a failure with a null body and change nothing.
#include "Clustrel/requests/ClxQuery.h"
#include "Clustrel/requests/ClxQueryTarget.h"
#include "Clustrel/store/ClxManager.h"

namespace {

char const* const IdMember[] = {"id", nullptr};

}  // namespace

int ClxQuery::HandleMakeCustomGroupCopy(Json::Value&, Json::Value const& request) {
  RefCountedCPtr<CustomGroup> group = ClxQueryTarget::ValidGroup(request, IdMember);
  if (!group) return ClxManager::Failure;
  return ClxManager::MakeCustomGroupCopy(*group);
}

int ClxQuery::HandleMakeCustomGroupFolderCopy(Json::Value&, Json::Value const& request) {
  RefCountedCPtr<CustomGroupFolder> folder = ClxQueryTarget::ValidFolder(request, IdMember);
  if (!folder) return ClxManager::Failure;
  return ClxManager::MakeCustomGroupFolderCopy(*folder);
}
