// The facade's forwarding to the store.
#include "Clustrel/dispatch/ClxProxy.h"

#include "Clustrel/store/ClxManager.h"

// Passes calls straight through to ClxManager and keeps no state of its own. Arguments, including
// a null groupId, are not checked here and statuses are not translated, so any change in what
// ClxManager accepts or returns reaches the callers of this class directly.
RefCountedCPtr<CustomGroup> ClxProxy::GetCustomGroup(KynDb& db, KynElementId id) {
  return ClxManager::GetCustomGroup(db, id);
}

int ClxProxy::GetCustomGroupElements(KynDb& db, char const* groupId, bool recursive, IdSet<KynElementId>& out) {
  return ClxManager::GetCustomGroupElements(db, groupId, recursive, out);
}

int ClxProxy::QueryCustomGroupElements(KynDb& db, char const* groupId, bool recursive, Json::Value& out) {
  return ClxManager::QueryCustomGroupElements(db, groupId, recursive, out);
}

int ClxProxy::QueryCustomGroupFolders(CustomGroup const& group, Json::Value& out) {
  return ClxManager::QueryCustomGroupFolders(group, out);
}

int ClxProxy::QueryCustomGroups(CustomGroupFolder const& folder, Json::Value& out) {
  return ClxManager::QueryCustomGroups(folder, out);
}
