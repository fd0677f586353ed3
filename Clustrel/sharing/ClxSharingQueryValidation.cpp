// The member check of the sharing requests.
#include "Clustrel/dispatch/ClxJsonReaders.h"
#include "Clustrel/dispatch/ClxLog.h"
#include "Clustrel/sharing/ClxSharingQuery.h"

bool ClxSharingQuery::RequestIsValid(Json::Value const& request, MemberNames names) {
  if (HasMembers(request, names)) return true;
  // HandleCopyShareableItem and HandleExportCustomGroupToCacheDbDataFile then log "Validation
  // failed" themselves, so one bad request leaves two error lines.
  ClxLog::ErrorIn(ClxLog::Clustrel, "ClxSharingQuery.RequestIsValid", "received unkown message: %s",
                  ClxJson::ReadText(request).c_str());
  return false;
}
