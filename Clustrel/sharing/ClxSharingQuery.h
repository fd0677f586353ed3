// The handlers of the "Clx.SharingQuery." messages.
#pragma once

#include <json/json.h>

#include "Clustrel/dispatch/ClxValidation.h"

class ClxSharingQuery {
 public:
  // HasMembers, with one error line to "Tollan.Clustrel" when it fails.
  static bool RequestIsValid(Json::Value const& request, MemberNames names);

  static int HandleCopyShareableItem(Json::Value& response, Json::Value const& request);
  static int HandleCreateShareableFolder(Json::Value& response, Json::Value const& request);
  static int HandleCreateShareableGroup(Json::Value& response, Json::Value const& request);
  static int HandleDeleteShareableItem(Json::Value& response, Json::Value const& request);
  static int HandleGetShareableItemHeaders(Json::Value& response, Json::Value const& request);
  static int HandleRenameShareableItem(Json::Value& response, Json::Value const& request);
  static int HandleShareShareableItem(Json::Value& response, Json::Value const& request);
  static int HandleExportCustomGroupToCacheDbDataFile(Json::Value& response, Json::Value const& request);
};
