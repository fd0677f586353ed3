// "Host.Sync": what the host does when the user asks it to synchronise with the
// item store. Changes of other users reach the library's module on this
// thread, so its notification comes before the answer.
#include "apps/clustrel-host/HostSession.h"

// {"changed": whether the store held changes of others}; an error {"error"} when
// the store could not be reached.
void HostSession::SyncRequest(Json::Value const&, MessageResponse& response) {
  Tamsync::SyncResult const result = m_app.Sharing().Sync();
  Json::Value body(Json::objectValue);
  if (!result.success) {
    body["error"] = result.error;
    return response.SetError(std::move(body));
  }
  body["changed"] = result.changed;
  response.SetSuccess(std::move(body));
}
