// The host requests around the views: "Host.Frontstage" opens and closes the
// group editing screen and (de)activates its viewport, "Host.Nodes" answers
// the tree the presentation engine draws for a rule-set id, whole or one level,
// and "Host.NodeElements" the elements at and below one of its nodes.
#include "Clustrel/host/QoPresentation.h"
#include "Host/KynClientFx/HostConfigurableUi.h"
#include "Host/QoPresentation/TreeDump.h"
#include "Host/QoPresentation/TreeLevels.h"
#include "apps/clustrel-host/HostSession.h"

namespace {

Json::Value ErrorBody(Utf8String const& text) {
  Json::Value body(Json::objectValue);
  body["error"] = text;
  return body;
}

// A count member: absent gives the default, else a non-negative integer.
bool ReadCount(Json::Value const& request, char const* name, size_t fallback, size_t& out) {
  Json::Value const& value = request[name];
  if (value.isNull()) {
    out = fallback;
    return true;
  }
  if (!value.isUInt64()) return false;
  out = static_cast<size_t>(value.asUInt64());
  return true;
}

// Answers the refusal of a level or node-elements request whose status is not
// success (keyMember: the request's member that names a node); false on success.
bool RefusedTreeLevel(int status, char const* keyMember, Utf8String const& id, MessageResponse& response) {
  if (status == PresentationEngine::TREE_LEVEL_Success) return false;
  if (status == PresentationEngine::TREE_LEVEL_NoRuleSet)
    response.SetError(ErrorBody("no rule set " + id));
  else if (status == PresentationEngine::TREE_LEVEL_NoNode)
    response.SetError(ErrorBody("\"" + std::string(keyMember) + "\" names no node of the tree of " + id));
  else
    response.SetError(ErrorBody("no project is open"));
  return true;
}

// The rule-set id and settings a tree request names: false, with the refusal answered, when unusable.
bool ReadTreeRequest(Json::Value const& request, MessageResponse& response, Utf8String& ruleset) {
  Json::Value const& id = request.isObject() ? request["ruleset"] : Json::Value::nullSingleton();
  if (!id.isString() || id.asString().empty()) {
    response.SetError(ErrorBody("\"ruleset\" must be a rule-set id"));
    return false;
  }
  Json::Value const& settings = request["settings"];
  if (!settings.isNull() && !settings.isObject()) {
    response.SetError(ErrorBody("\"settings\" must be an object of setting values"));
    return false;
  }
  ruleset = id.asString();
  return true;
}

}  // namespace

// {"open"?: bool, "viewportActive"?: bool} -> {"open", "viewportActive"} as they are now.
void HostSession::FrontstageRequest(Json::Value const& request, MessageResponse& response) {
  HostStatus const applied = HostConfigurableUi::ApplyFrontstageRequest(request);
  if (!applied.IsOk()) return response.SetError(ErrorBody(applied.Message()));
  response.SetSuccess(HostConfigurableUi::State());
}

// {"ruleset": id, "settings"?: {setting id: value}} -> {"nodes": [...]}, nested;
// with "parent" (a node key as answered, or null for the top level), "offset"?
// and "limit"?: one level, {"nodes": [{"key", "label", "hasChildren"}], "total": n}.
void HostSession::NodesRequest(Json::Value const& request, MessageResponse& response) {
  if (RefuseWithoutProject(response)) return;
  Utf8String id;
  if (!ReadTreeRequest(request, response, id)) return;
  Json::Value const& settings = request["settings"];
  if (request.isMember("parent")) return NodeLevelRequest(request, response);
  Json::Value tree;
  int const status =
      PresentationEngine::DumpTree(m_app.Presentation(), Project(), id.c_str(), settings, tree);
  if (status == PresentationEngine::TREE_DUMP_NoRuleSet) return response.SetError(ErrorBody("no rule set " + id));
  if (status != PresentationEngine::TREE_DUMP_Success) return response.SetError(ErrorBody("no project is open"));
  response.SetSuccess(std::move(tree));
}

void HostSession::NodeLevelRequest(Json::Value const& request, MessageResponse& response) {
  Json::Value const& parent = request["parent"];
  if (!parent.isNull() && !parent.isObject())
    return response.SetError(ErrorBody("\"parent\" must be a node key or null"));
  size_t offset = 0, limit = 0;
  if (!ReadCount(request, "offset", 0, offset)) return response.SetError(ErrorBody("\"offset\" must be a count"));
  if (!ReadCount(request, "limit", 0, limit)) return response.SetError(ErrorBody("\"limit\" must be a count"));

  ForgetLevelsIfChanged();
  Utf8String const id = request["ruleset"].asString();
  Json::Value level;
  int const status = m_levels.Level(m_app.Presentation(), Project(), id.c_str(),
                                    request["settings"], parent, offset, limit, level);
  if (RefusedTreeLevel(status, "parent", id, response)) return;
  response.SetSuccess(std::move(level));
}

void HostSession::ForgetLevelsIfChanged() {
  // What was drawn stands until the project may have changed.
  m_levels.Reset(std::to_string(Project()->SavedChanges()) + ":" + std::to_string(m_outsideChanges));
}

// {"ruleset": id, "node": a node key as one level answers it, "settings"?} -> {"ids": [...]}:
// the elements at that node and anywhere below it, ascending, without sending the nodes.
void HostSession::NodeElementsRequest(Json::Value const& request, MessageResponse& response) {
  if (RefuseWithoutProject(response)) return;
  Utf8String id;
  if (!ReadTreeRequest(request, response, id)) return;
  Json::Value const& settings = request["settings"];
  if (!request["node"].isObject()) return response.SetError(ErrorBody("\"node\" must be a node key"));

  ForgetLevelsIfChanged();
  std::vector<uint64_t> ids;
  int const status = m_levels.ElementsBelow(m_app.Presentation(), Project(), id.c_str(), settings, request["node"], ids);
  if (RefusedTreeLevel(status, "node", id, response)) return;
  Json::Value body(Json::objectValue);
  Json::Value& list = body["ids"] = Json::Value(Json::arrayValue);
  for (uint64_t const element : ids) list.append(Json::UInt64(element));
  response.SetSuccess(std::move(body));
}
