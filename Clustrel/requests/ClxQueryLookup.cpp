// The read-only lookup requests: root folder, folder label, group type and
// whether an id names a group.
#include "Clustrel/dispatch/ClxJsonReaders.h"
#include "Clustrel/host/KynClientApp.h"
#include "Clustrel/requests/ClxQuery.h"
#include "Clustrel/store/ClxManager.h"

namespace {

char const* const IdMember[] = {"id", nullptr};

// The open project, or null. Every handler below answers a failure without one.
KynDb* OpenProject() { return KynClientApp::App().Project(); }

}  // namespace

int ClxQuery::HandleGetRootCustomGroupFolder(Json::Value& response, Json::Value const&) {
  KynDb* db = OpenProject();
  if (!db) return ClxManager::Failure;
  RefCountedCPtr<CustomGroupFolder> root = ClxManager::GetRootCustomGroupFolder(*db);
  if (!root) return ClxManager::Failure;
  response["id"] = Json::UInt64(root->GetElementId());
  return 0;
}

int ClxQuery::HandleGetCustomGroupFolderInfo(Json::Value& response, Json::Value const& request) {
  if (!RequestIsValid(request, IdMember)) return ClxManager::Failure;
  KynDb* db = OpenProject();
  if (!db) return ClxManager::Failure;
  KynElementId const id = ClxJson::ReadElementId(ClxJson::Member(request, "id"));
  RefCountedCPtr<CustomGroupFolder> folder = ClxManager::GetCustomGroupFolder(*db, id);
  if (!folder) return ClxManager::Failure;
  response["label"] = folder->GetUserLabel();
  return 0;
}

int ClxQuery::HandleGetGroupType(Json::Value& response, Json::Value const& request) {
  if (!RequestIsValid(request, IdMember)) return ClxManager::Failure;
  KynDb* db = OpenProject();
  if (!db) return ClxManager::Failure;
  KynElementId const id = ClxJson::ReadElementId(ClxJson::Member(request, "id"));
  RefCountedCPtr<CustomGroup> group = ClxManager::GetCustomGroup(*db, id);
  if (!group) return ClxManager::Failure;
  response["type"] = ClxManager::GetGroupType(*group);
  return 0;
}

int ClxQuery::HandleCheckGroupExist(Json::Value& response, Json::Value const& request) {
  if (!RequestIsValid(request, IdMember)) return ClxManager::Failure;
  KynDb* db = OpenProject();
  if (!db) return ClxManager::Failure;
  KynElementId const id = ClxJson::ReadElementId(ClxJson::Member(request, "id"));
  response["exist"] = CustomGroup::GetForEdit(*db, id).IsValid();
  return 0;
}
