// The read-only facade through which other host modules read groups and their
// contents without messages. Each function forwards to the store operation of
// the same name: same arguments, same result, same logging.
#pragma once

#include <json/json.h>

#include "Clustrel/host/Strathel.h"

class ClxProxy {
 public:
  // Null, with the store's miss line, when id names no group.
  static RefCountedCPtr<CustomGroup> GetCustomGroup(KynDb& db, KynElementId id);
  static int GetCustomGroupElements(KynDb& db, char const* groupId, bool recursive, IdSet<KynElementId>& out);
  // The documents of "Clx.Query.GetCustomGroupElements", "Clx.Query.GetCustomGroupFolders"
  // and "Clx.Query.GetCustomGroups".
  static int QueryCustomGroupElements(KynDb& db, char const* groupId, bool recursive, Json::Value& out);
  static int QueryCustomGroupFolders(CustomGroup const& group, Json::Value& out);
  static int QueryCustomGroups(CustomGroupFolder const& folder, Json::Value& out);
};
