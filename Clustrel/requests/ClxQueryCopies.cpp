// The copy requests: a group or a folder duplicated with everything below it,
// beside its source. Without an open project, or for an id that names no group
// or folder, they answer a failure with a null body and change nothing.
#include "Clustrel/dispatch/ClxJsonReaders.h"
#include "Clustrel/host/KynClientApp.h"
#include "Clustrel/requests/ClxQuery.h"
#include "Clustrel/store/ClxManager.h"

namespace {

char const* const IdMember[] = {"id", nullptr};

KynDb* OpenProject() { return KynClientApp::App().Project(); }

KynElementId ReadId(Json::Value const& request) { return ClxJson::ReadElementId(ClxJson::Member(request, "id")); }

}  // namespace

int ClxQuery::HandleMakeCustomGroupCopy(Json::Value&, Json::Value const& request) {
  if (!RequestIsValid(request, IdMember)) return ClxManager::Failure;
  KynDb* db = OpenProject();
  if (!db) return ClxManager::Failure;
  RefCountedCPtr<CustomGroup> group = ClxManager::GetCustomGroup(*db, ReadId(request));
  if (!group) return ClxManager::Failure;
  return ClxManager::MakeCustomGroupCopy(*group);
}

int ClxQuery::HandleMakeCustomGroupFolderCopy(Json::Value&, Json::Value const& request) {
  if (!RequestIsValid(request, IdMember)) return ClxManager::Failure;
  KynDb* db = OpenProject();
  if (!db) return ClxManager::Failure;
  RefCountedCPtr<CustomGroupFolder> folder = ClxManager::GetCustomGroupFolder(*db, ReadId(request));
  if (!folder) return ClxManager::Failure;
  return ClxManager::MakeCustomGroupFolderCopy(*folder);
}
