// The host's own requests: what a user does in the host UI around the library
// (select elements, list them, open and close projects). Add a request by
// writing a member and one row of the table.
#include <algorithm>
#include <cstdlib>

#include "Clustrel/host/QoSchema.h"
#include "Host/KynPlatform/GlobalIdTable.h"
#include "Host/KynPlatform/ModelFileTable.h"
#include "apps/clustrel-host/HostSession.h"
#include "apps/clustrel-host/JsonLine.h"

namespace {

Json::Value ErrorBody(Utf8String const& text) {
  Json::Value body(Json::objectValue);
  body["error"] = text;
  return body;
}

// An element id given as an unsigned number or as decimal or "0x" hex text; 0 when it is neither.
KynElementId ReadId(Json::Value const& value) {
  if (value.isUInt64()) return value.asUInt64();
  if (!value.isString()) return 0;
  std::string const text = value.asString();
  bool const hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  char const* digits = text.c_str() + (hex ? 2 : 0);
  if (*digits == '\0' || *digits == '-' || *digits == '+') return 0;
  char* end = nullptr;
  unsigned long long const id = std::strtoull(digits, &end, hex ? 16 : 10);
  return *end == '\0' ? id : 0;
}

}  // namespace

std::map<Utf8String, HostSession::HostRequest> const& HostSession::HostRequests() {
  static std::map<Utf8String, HostRequest> const table = {
      {"Host.Select", &HostSession::Select},
      {"Host.Display", &HostSession::Display},
      {"Host.Elements", &HostSession::Elements},
      {"Host.ModelIndex", &HostSession::ModelIndexRequest},
      {"Host.OpenProject", &HostSession::OpenProjectRequest},
      {"Host.CloseProject", &HostSession::CloseProjectRequest},
      {"Host.Sync", &HostSession::SyncRequest},
      {"Host.Frontstage", &HostSession::FrontstageRequest},
      {"Host.Nodes", &HostSession::NodesRequest},
      {"Host.NodeElements", &HostSession::NodeElementsRequest},
      {"Host.Selection", &HostSession::SelectionRequest},
      {"Host.CountQuery", &HostSession::CountQueryRequest},
      {"Host.Members", &HostSession::MembersRequest},
      {"Host.QueryText", &HostSession::QueryTextRequest},
  };
  return table;
}

bool HostSession::RefuseWithoutProject(MessageResponse& response) {
  if (Project()) return false;
  response.SetError(ErrorBody("no project is open"));
  return true;
}

// {"ids": [id, ...]} replaces the selection; every id must name an element.
void HostSession::Select(Json::Value const& request, MessageResponse& response) {
  if (RefuseWithoutProject(response)) return;
  Json::Value const& ids = request.isObject() ? request["ids"] : Json::Value::nullSingleton();
  if (!ids.isArray()) return response.SetError(ErrorBody("\"ids\" must be an array of element ids"));
  IdSet<KynElementId> selection;
  for (Json::Value const& value : ids) {
    KynElementId const id = ReadId(value);
    if (id == 0 || !Project()->Elements().GetElement(id))
      return response.SetError(ErrorBody("no element " + JsonLine::Write(value)));
    selection.insert(id);
  }
  HostSelection& manager = m_app.Project()->Selection();
  manager.ReplaceWith(std::move(selection));
  Json::Value body(Json::objectValue);
  body["selected"] = Json::UInt64(manager.NumSelected());
  response.SetSuccess(std::move(body));
}

// {"ids": [id, ...]}: the selected elements in id order.
void HostSession::SelectionRequest(Json::Value const&, MessageResponse& response) {
  if (RefuseWithoutProject(response)) return;
  Json::Value ids(Json::arrayValue);
  for (KynElementId const id : m_app.Project()->Selection().GetElements()) ids.append(Json::UInt64(id));
  Json::Value body(Json::objectValue);
  body["ids"] = std::move(ids);
  response.SetSuccess(std::move(body));
}

// {"elements": [{"id", "class", "parentId", "label", "globalId"?}, ...]} in id
// order, "globalId" only for an element imported with one; with
// {"properties": true} each also has "properties": its aspects' values by name.
void HostSession::Elements(Json::Value const& request, MessageResponse& response) {
  if (RefuseWithoutProject(response)) return;
  bool const withProperties = request.isObject() && request["properties"].isBool() && request["properties"].asBool();
  // All GlobalIds in one read; both lists ascend, so each element's is found by a binary search.
  std::vector<KynElementId> globalIdOwners;
  std::vector<Utf8String> globalIds;
  GlobalIdTable globalIdTable(*Project());
  if (globalIdTable.Prepare()) globalIdTable.All(globalIdOwners, globalIds);
  Json::Value elements(Json::arrayValue);
  for (KynElementId const id : Project()->Rows().AllIds()) {
    KynElementCPtr element = Project()->Elements().GetElement(id);
    if (!element) continue;
    Json::Value entry(Json::objectValue);
    entry["id"] = Json::UInt64(id);
    QoClass const* cls = element->GetElementClass();
    entry["class"] = cls ? cls->GetName() : Utf8String();
    entry["parentId"] = Json::UInt64(element->GetParentId());
    entry["label"] = element->GetUserLabel();
    auto const owner = std::lower_bound(globalIdOwners.begin(), globalIdOwners.end(), id);
    if (owner != globalIdOwners.end() && *owner == id) entry["globalId"] = globalIds[owner - globalIdOwners.begin()];
    if (withProperties) {
      Json::Value properties(Json::objectValue);
      for (auto const& [aspectClass, values] : Project()->GetAspects(id))
        for (Json::Value::const_iterator value = values.begin(); value != values.end(); ++value)
          properties[value.name()] = *value;
      entry["properties"] = std::move(properties);
    }
    elements.append(std::move(entry));
  }
  Json::Value body(Json::objectValue);
  body["elements"] = std::move(elements);
  response.SetSuccess(std::move(body));
}

// {"hasModel", "ids": [...], "globalIds": [...]}: whether the project keeps a
// model file, and every element with a GlobalId in ascending id order, its
// GlobalId at the same index (parallel lists keep a large model's answer small).
void HostSession::ModelIndexRequest(Json::Value const&, MessageResponse& response) {
  if (RefuseWithoutProject(response)) return;
  StoredModelFile model;
  bool const hasModel = ModelFileTable::Read(*Project(), model, false) == KYNDB_STATUS_Success;
  std::vector<KynElementId> owners;
  std::vector<Utf8String> globalIds;
  GlobalIdTable table(*Project());
  if (table.Prepare()) table.All(owners, globalIds);
  Json::Value ids(Json::arrayValue), texts(Json::arrayValue);
  for (KynElementId const id : owners) ids.append(Json::UInt64(id));
  for (Utf8String const& text : globalIds) texts.append(text);
  Json::Value body(Json::objectValue);
  body["hasModel"] = hasModel;
  body["ids"] = std::move(ids);
  body["globalIds"] = std::move(texts);
  response.SetSuccess(std::move(body));
}

// {"path", "readonly"?}: closes the open project, then opens that one.
void HostSession::OpenProjectRequest(Json::Value const& request, MessageResponse& response) {
  Json::Value const& path = request.isObject() ? request["path"] : Json::Value::nullSingleton();
  if (!path.isString()) return response.SetError(ErrorBody("\"path\" must be a text"));
  Json::Value const& readonly = request["readonly"];
  HostStatus const opened = OpenProject(path.asString(), readonly.isBool() ? readonly.asBool() : m_options.readonly);
  if (!opened.IsOk()) return response.SetError(ErrorBody(opened.Message()));
  Json::Value body(Json::objectValue);
  body["project"] = Project()->GetPath();
  body["readonly"] = Project()->IsReadonly();
  response.SetSuccess(std::move(body));
}

// Closes the open project; {"closed": false} when none was open.
void HostSession::CloseProjectRequest(Json::Value const&, MessageResponse& response) {
  bool const wasOpen = Project() != nullptr;
  CloseProject();
  Json::Value body(Json::objectValue);
  body["closed"] = wasOpen;
  response.SetSuccess(std::move(body));
}
