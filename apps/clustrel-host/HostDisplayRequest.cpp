// "Host.Display": what the host's views show, handed to the visibility adapter
// that the library asks for the displayed elements.
#include <string>

#include "Host/KynClientFx/HostVisibilityAdapter.h"
#include "apps/clustrel-host/HostSession.h"

// {"ids": [...], "undisplayed": [...]} replaces the scene; every id must name an
// element of the open project. Answers how many of each the scene holds.
void HostSession::Display(Json::Value const& request, MessageResponse& response) {
  if (RefuseWithoutProject(response)) return;
  IdSet<KynElementId> displayed, undisplayed;
  HostStatus read = HostVisibilityAdapter::ParseDisplayRequest(request, displayed, undisplayed);
  for (IdSet<KynElementId> const* ids : {&displayed, &undisplayed})
    for (auto id = ids->begin(); read.IsOk() && id != ids->end(); ++id)
      if (!Project()->Elements().GetElement(*id))
        read = HostStatus::Error(HostError::NotFound, "no element " + std::to_string(*id));
  if (!read.IsOk()) {
    Json::Value body(Json::objectValue);
    body["error"] = read.Message();
    return response.SetError(std::move(body));
  }
  m_app.Visibility().SetScene(displayed, undisplayed);
  Json::Value body(Json::objectValue);
  body["displayed"] = Json::UInt64(m_app.Visibility().Displayed().size());
  body["undisplayed"] = Json::UInt64(m_app.Visibility().Undisplayed().size());
  response.SetSuccess(std::move(body));
}
