// The member check of the "Clx.Query." requests.
#include "Clustrel/dispatch/ClxJsonReaders.h"
#include "Clustrel/dispatch/ClxLog.h"
#include "Clustrel/requests/ClxQuery.h"

// Writes the log line for a refused request itself, so the handlers just return their failure and
// add no second line.
bool ClxQuery::RequestIsValid(Json::Value const& request, MemberNames names) {
  if (HasMembers(request, names)) return true;
  ClxLog::ErrorIn(ClxLog::ClxQuery, "ClxQuery.RequestIsValid", "received unkown message: %s",
                  ClxJson::ReadText(request).c_str());
  return false;
}
