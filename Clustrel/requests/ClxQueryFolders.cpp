// The folder requests of the tree: creating, renaming and deleting folders,
// and the two listing documents (the groups of a folder tree, the groups below
// a group). Without an open project, or for an id that names no folder or
// group, they answer a failure with a null body and change nothing.
#include "Clustrel/dispatch/ClxJsonReaders.h"
#include "Clustrel/dispatch/ClxLog.h"
#include "Clustrel/dispatch/ClxTextCheck.h"
#include "Clustrel/requests/ClxQuery.h"
#include "Clustrel/requests/ClxQueryTarget.h"
#include "Clustrel/store/ClxManager.h"

namespace {

char const* const IdMember[] = {"id", nullptr};
char const* const IdAndLabel[] = {"id", "label", nullptr};
char const* const ObjectIdMember[] = {"ObjectId", nullptr};

}  // namespace

int ClxQuery::HandleCreateCustomGroupFolder(Json::Value& response, Json::Value const& request) {
  if (!RequestIsValid(request, IdAndLabel)) return ClxManager::Failure;
  if (!ClxText::Storable(ClxLog::ClxQuery, "ClxQuery.HandleCreateCustomGroupFolder", request, {"label"}))
    return ClxManager::Failure;
  RefCountedCPtr<CustomGroupFolder> parent = ClxQueryTarget::Folder(request);
  if (!parent) return ClxManager::Failure;
  Utf8String const label = ClxJson::ReadText(ClxJson::Member(request, "label"));
  RefCountedPtr<CustomGroupFolder> created = ClxManager::CreateCustomGroupFolder(*parent, label.c_str());
  if (!created) return ClxManager::Failure;
  response["id"] = Json::UInt64(created->GetElementId());
  return 0;
}

int ClxQuery::HandleRenameCustomGroupFolder(Json::Value&, Json::Value const& request) {
  if (!RequestIsValid(request, IdAndLabel)) return ClxManager::Failure;
  if (!ClxText::Storable(ClxLog::ClxQuery, "ClxQuery.HandleRenameCustomGroupFolder", request, {"label"}))
    return ClxManager::Failure;
  // A miss is answered here: the lookup has written the request's one line.
  RefCountedCPtr<CustomGroupFolder> folder = ClxQueryTarget::Folder(request);
  if (!folder) return ClxManager::Failure;
  Utf8String const label = ClxJson::ReadText(ClxJson::Member(request, "label"));
  return ClxManager::RenameCustomGroupFolder(folder, label.c_str());
}

int ClxQuery::HandleDeleteCustomGroupFolder(Json::Value&, Json::Value const& request) {
  RefCountedCPtr<CustomGroupFolder> folder = ClxQueryTarget::ValidFolder(request, IdMember);
  if (!folder) return ClxManager::Failure;
  return ClxManager::DeleteCustomGroupFolder(*folder);
}

int ClxQuery::HandleGetCustomGroups(Json::Value& response, Json::Value const& request) {
  KynDb* db = ClxQueryTarget::OpenProject();
  if (!db) return ClxManager::Failure;
  // Without "ObjectId" the request asks for the whole tree from the root folder.
  RefCountedCPtr<CustomGroupFolder> folder;
  if (HasMembers(request, ObjectIdMember))
    folder = ClxManager::GetCustomGroupFolder(*db, ClxQueryTarget::ReadId(request, "ObjectId"));
  else
    folder = ClxManager::GetRootCustomGroupFolder(*db);
  if (!folder) return ClxManager::Failure;
  return ClxManager::QueryCustomGroups(*folder, response);
}

int ClxQuery::HandleGetCustomGroupFolders(Json::Value& response, Json::Value const& request) {
  // Unlike the other requests, a missing "ObjectId" is refused without a line.
  if (!HasMembers(request, ObjectIdMember)) return ClxManager::Failure;
  RefCountedCPtr<CustomGroup> group = ClxQueryTarget::Group(request, "ObjectId");
  if (!group) return ClxManager::Failure;
  return ClxManager::QueryCustomGroupFolders(*group, response);
}
