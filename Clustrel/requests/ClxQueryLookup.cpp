// The read-only lookup requests: root folder, folder label, group type and
// whether an id names a group.
#include "Clustrel/dispatch/ClxJsonReaders.h"
#include "Clustrel/requests/ClxQuery.h"
#include "Clustrel/requests/ClxQueryTarget.h"
#include "Clustrel/store/ClxManager.h"

namespace {

// Resolves an id, or the project's root, to a folder or group and copies one fact about it into
// the response. The handlers return their failure before the first write to the response, so a
// refused request leaves the body as it was passed in. The null at the end of this list marks
// where the member names stop.
char const* const IdMember[] = {"id", nullptr};

}  // namespace

int ClxQuery::HandleGetRootCustomGroupFolder(Json::Value& response, Json::Value const&) {
  KynDb* db = ClxQueryTarget::OpenProject();
  if (!db) return ClxManager::Failure;
  RefCountedCPtr<CustomGroupFolder> root = ClxManager::GetRootCustomGroupFolder(*db);
  if (!root) return ClxManager::Failure;
  response["id"] = Json::UInt64(root->GetElementId());
  return 0;
}

int ClxQuery::HandleGetCustomGroupFolderInfo(Json::Value& response, Json::Value const& request) {
  RefCountedCPtr<CustomGroupFolder> folder = ClxQueryTarget::ValidFolder(request, IdMember);
  if (!folder) return ClxManager::Failure;
  response["label"] = folder->GetUserLabel();
  return 0;
}

int ClxQuery::HandleGetGroupType(Json::Value& response, Json::Value const& request) {
  RefCountedCPtr<CustomGroup> group = ClxQueryTarget::ValidGroup(request, IdMember);
  if (!group) return ClxManager::Failure;
  response["type"] = ClxManager::GetGroupType(*group);
  return 0;
}

int ClxQuery::HandleCheckGroupExist(Json::Value& response, Json::Value const& request) {
  if (!RequestIsValid(request, IdMember)) return ClxManager::Failure;
  KynDb* db = ClxQueryTarget::OpenProject();
  if (!db) return ClxManager::Failure;
  // The checks are made separately above because ValidGroup gives a null group for a bad request
  // and an unknown id alike, and only the latter may answer false with status 0.
  response["exist"] = CustomGroup::GetForEdit(*db, ClxQueryTarget::ReadId(request)).IsValid();
  return 0;
}
