// "Host.CountQuery": what an advanced query would collect, for the query editor
// to show while it is edited. The count is the one a query group saved with it
// in the same place collects; nothing is written to the project.
#include "Clustrel/host/NativeLogging.h"
#include "Clustrel/rules/QueryBuildCheck.h"
#include "Clustrel/rules/SchemaNames.h"
#include "Clustrel/store/ClxManager.h"
#include "apps/clustrel-host/HostSession.h"

namespace {

// Refuses with the reason, and says so in the session's log.
void Refuse(MessageResponse& response, Utf8String const& reason) {
  LoggingManager::GetLogger(L"KynClientFx.HostSession").errorv("Host.CountQuery refused: %s", reason.c_str());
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
  if (!id.isUInt64()) return Refuse(response, "\"id\" must be a group id");
  RefCountedCPtr<CustomGroup> const parent = ClxManager::GetCustomGroup(*Project(), id.asUInt64());
  if (!parent) return Refuse(response, "no group " + std::to_string(id.asUInt64()));
  Json::Value const& query = request["query"];
  Utf8String problem = QueryBuildCheck::Problem(query);
  if (problem.empty()) problem = SchemaNames::AdvancedQueryProblem(*Project(), query);
  if (!problem.empty()) return Refuse(response, problem);
  size_t count = 0;
  if (ClxManager::CountAdvancedQuery(*parent, query, count) != 0)
    return Refuse(response, "the query could not be counted");
  Json::Value body(Json::objectValue);
  body["count"] = Json::UInt64(count);
  response.SetSuccess(std::move(body));
}
