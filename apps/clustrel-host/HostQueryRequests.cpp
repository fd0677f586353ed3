// The query editors' requests. "Host.CountQuery": what an advanced query would
// collect, to show while it is edited; the count is the one a query group saved
// with it in the same place collects, and nothing is written to the project.
// "Host.QueryText": whether a query group is a plain one, and then its query
// text, kept as its code value, which no library request answers.
#include <cstring>

#include "Clustrel/host/NativeLogging.h"
#include "Clustrel/rules/QueryBuildCheck.h"
#include "Clustrel/rules/QueryText.h"
#include "Clustrel/rules/SchemaNames.h"
#include "Clustrel/store/ClxManager.h"
#include "apps/clustrel-host/HostSession.h"

namespace {

// Refuses the request with the reason, and says so in the session's log.
void Refuse(MessageResponse& response, char const* type, Utf8String const& reason) {
  LoggingManager::GetLogger(L"KynClientFx.HostSession").errorv("%s refused: %s", type, reason.c_str());
  Json::Value body(Json::objectValue);
  body["error"] = reason;
  response.SetError(std::move(body));
}

}  // namespace

// {"id": the manual group the query group would go in, "query": the advanced
// query as "Clx.Query.AddAdvancedQuery" takes it} -> {"count": n}.
void HostSession::CountQueryRequest(Json::Value const& request, MessageResponse& response) {
  if (RefuseWithoutProject(response)) return;
  Json::Value const& id = request.isObject() ? request["id"] : Json::Value::nullSingleton();
  if (!id.isUInt64()) return Refuse(response, "Host.CountQuery", "\"id\" must be a group id");
  RefCountedCPtr<CustomGroup> const parent = ClxManager::GetCustomGroup(*Project(), id.asUInt64());
  if (!parent) return Refuse(response, "Host.CountQuery", "no group " + std::to_string(id.asUInt64()));
  Json::Value const& query = request["query"];
  Utf8String problem = QueryBuildCheck::Problem(query);
  if (problem.empty()) problem = SchemaNames::AdvancedQueryProblem(*Project(), query);
  if (!problem.empty()) return Refuse(response, "Host.CountQuery", problem);
  size_t count = 0;
  if (ClxManager::CountAdvancedQuery(*parent, query, count) != 0)
    return Refuse(response, "Host.CountQuery", "the query could not be counted");
  Json::Value body(Json::objectValue);
  body["count"] = Json::UInt64(count);
  response.SetSuccess(std::move(body));
}

// {"id": query group} -> {"plain": true, "text": its query text} for a plain
// query group (one without a stored advanced query), {"plain": false} for an
// advanced one; refused for any other group.
void HostSession::QueryTextRequest(Json::Value const& request, MessageResponse& response) {
  if (RefuseWithoutProject(response)) return;
  Json::Value const& id = request.isObject() ? request["id"] : Json::Value::nullSingleton();
  if (!id.isUInt64()) return Refuse(response, "Host.QueryText", "\"id\" must be a group id");
  RefCountedCPtr<CustomGroup> const group = ClxManager::GetCustomGroup(*Project(), id.asUInt64());
  if (!group) return Refuse(response, "Host.QueryText", "no group " + std::to_string(id.asUInt64()));
  if (std::strcmp(ClxManager::GetGroupType(*group), "queryClx") != 0)
    return Refuse(response, "Host.QueryText", "group " + std::to_string(id.asUInt64()) + " is no query group");
  bool const plain = QueryText::StoredAdvancedQuery(*group).isNull();
  Json::Value body(Json::objectValue);
  body["plain"] = plain;
  if (plain) body["text"] = group->GetCode().GetValue();
  response.SetSuccess(std::move(body));
}
