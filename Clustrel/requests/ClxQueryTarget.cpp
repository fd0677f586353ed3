// The shared opening of the "Clx.Query." handlers.
#include "Clustrel/requests/ClxQueryTarget.h"

#include "Clustrel/dispatch/ClxJsonReaders.h"
#include "Clustrel/host/KynClientApp.h"
#include "Clustrel/requests/ClxQuery.h"
#include "Clustrel/store/ClxManager.h"

namespace ClxQueryTarget {

// Asks the host application on every call and keeps no pointer here, so a handler gets the project
// as it is now.
KynDb* OpenProject() { return KynClientApp::App().Project(); }

KynElementId ReadId(Json::Value const& request, char const* name) {
  return ClxJson::ReadElementId(ClxJson::Member(request, name));
}

RefCountedCPtr<CustomGroup> Group(Json::Value const& request, char const* name) {
  KynDb* db = OpenProject();
  if (!db) return nullptr;
  // An id that reads as 0 is not stopped here; it goes to the store's lookup like any other.
  return ClxManager::GetCustomGroup(*db, ReadId(request, name));
}

RefCountedCPtr<CustomGroupFolder> Folder(Json::Value const& request, char const* name) {
  KynDb* db = OpenProject();
  if (!db) return nullptr;
  return ClxManager::GetCustomGroupFolder(*db, ReadId(request, name));
}

RefCountedCPtr<CustomGroup> ValidGroup(Json::Value const& request, MemberNames names) {
  // Runs before the project is asked for. Group then reads "id" whatever names lists, so names
  // must hold "id" for this check to cover it.
  if (!ClxQuery::RequestIsValid(request, names)) return nullptr;
  return Group(request);
}

RefCountedCPtr<CustomGroupFolder> ValidFolder(Json::Value const& request, MemberNames names) {
  if (!ClxQuery::RequestIsValid(request, names)) return nullptr;
  return Folder(request);
}

}  // namespace ClxQueryTarget
