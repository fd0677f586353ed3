// The host requests around the views: "Host.Frontstage" opens and closes the
// group editing screen and (de)activates its viewport, and "Host.Nodes" answers
// the whole tree the presentation engine draws for a rule-set id.
#include "Clustrel/host/QoPresentation.h"
#include "Host/KynClientFx/HostConfigurableUi.h"
#include "Host/QoPresentation/TreeDump.h"
#include "apps/clustrel-host/HostSession.h"

namespace {

Json::Value ErrorBody(Utf8String const& text) {
  Json::Value body(Json::objectValue);
  body["error"] = text;
  return body;
}

}  // namespace

// {"open"?: bool, "viewportActive"?: bool} -> {"open", "viewportActive"} as they are now.
void HostSession::FrontstageRequest(Json::Value const& request, MessageResponse& response) {
  HostStatus const applied = HostConfigurableUi::ApplyFrontstageRequest(request);
  if (!applied.IsOk()) return response.SetError(ErrorBody(applied.Message()));
  response.SetSuccess(HostConfigurableUi::State());
}

// {"ruleset": id, "settings"?: {setting id: value}} -> {"nodes": [...]}, nested.
void HostSession::NodesRequest(Json::Value const& request, MessageResponse& response) {
  if (RefuseWithoutProject(response)) return;
  Json::Value const& ruleset = request.isObject() ? request["ruleset"] : Json::Value::nullSingleton();
  if (!ruleset.isString() || ruleset.asString().empty())
    return response.SetError(ErrorBody("\"ruleset\" must be a rule-set id"));
  Json::Value const& settings = request["settings"];
  if (!settings.isNull() && !settings.isObject())
    return response.SetError(ErrorBody("\"settings\" must be an object of setting values"));

  Utf8String const id = ruleset.asString();
  Json::Value tree;
  int const status =
      PresentationEngine::DumpTree(m_app.Presentation(), Project(), id.c_str(), settings, tree);
  if (status == PresentationEngine::TREE_DUMP_NoRuleSet) return response.SetError(ErrorBody("no rule set " + id));
  if (status != PresentationEngine::TREE_DUMP_Success) return response.SetError(ErrorBody("no project is open"));
  response.SetSuccess(std::move(tree));
}
