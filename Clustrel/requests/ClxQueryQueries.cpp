// The query requests: making and changing plain and advanced query groups, and
// dropping the cached rule sets that show a group. The label of the group comes
// in "displayLabel", the query in "label".
#include "Clustrel/dispatch/ClxJsonReaders.h"
#include "Clustrel/dispatch/ClxTextCheck.h"
#include "Clustrel/dispatch/ClxLog.h"
#include "Clustrel/requests/ClxQuery.h"
#include "Clustrel/requests/ClxQueryTarget.h"
#include "Clustrel/rules/QueryBuildCheck.h"
#include "Clustrel/rules/SchemaNames.h"
#include "Clustrel/store/ClxManager.h"

namespace {

char const* const IdMember[] = {"id", nullptr};
char const* const IdAndType[] = {"id", "type", nullptr};
char const* const QueryMembers[] = {"id", "displayLabel", "label", nullptr};

Utf8String DisplayLabel(Json::Value const& request) {
  return ClxJson::ReadText(ClxJson::Member(request, "displayLabel"));
}

// A plain query is text; one sent as JSON is kept as its JSON text rather
// than lost to an empty one.
Utf8String QueryText(Json::Value const& request) {
  Json::Value const& label = ClxJson::Member(request, "label");
  if (label.isObject() || label.isArray()) return ClxJson::ToCompactText(label);
  return ClxJson::ReadText(label);
}

// True when nothing is wrong with the query; otherwise one line says what is.
bool NoProblem(char const* handler, Utf8String const& problem) {
  if (problem.empty()) return true;
  Utf8String const where = Utf8String("ClxQuery.") + handler;
  ClxLog::ErrorIn(ClxLog::ClxQuery, where.c_str(), "refused: %s", problem.c_str());
  return false;
}

// A query is stored only when every name its rules would carry is one of the
// project's schema.
bool TextNamesAreTheSchemas(char const* handler, CustomGroup const& group, Utf8String const& query) {
  return NoProblem(handler, SchemaNames::QueryTextProblem(group.GetDb(), query));
}

// An advanced query is stored only when it can be drawn: one that cannot would
// leave the whole tree of its parent undrawn.
bool AdvancedQueryCanBeStored(char const* handler, CustomGroup const& group, Json::Value const& query) {
  Utf8String problem = QueryBuildCheck::Problem(query);
  if (problem.empty()) problem = SchemaNames::AdvancedQueryProblem(group.GetDb(), query);
  return NoProblem(handler, problem);
}

// The add requests answer {"return": 0 or 32768}.
int Answer(Json::Value& response, int status) {
  int const result = status == 0 ? 0 : ClxManager::Failure;
  response["return"] = result;
  return result;
}

}  // namespace

int ClxQuery::HandleAddElementsByQuery(Json::Value& response, Json::Value const& request) {
  if (!RequestIsValid(request, QueryMembers)) return Answer(response, ClxManager::Failure);
  if (!ClxText::Storable(ClxLog::ClxQuery, "ClxQuery.HandleAddElementsByQuery", request, {"displayLabel", "label"}))
    return Answer(response, ClxManager::Failure);
  RefCountedCPtr<CustomGroup> group = ClxQueryTarget::Group(request);
  if (!group) return Answer(response, ClxManager::Failure);
  Utf8String const query = QueryText(request);
  if (!TextNamesAreTheSchemas("HandleAddElementsByQuery", *group, query)) return Answer(response, ClxManager::Failure);
  return Answer(response, ClxManager::AddElementsByQuery(*group, DisplayLabel(request).c_str(), query.c_str()));
}

int ClxQuery::HandleEditQuery(Json::Value&, Json::Value const& request) {
  if (!RequestIsValid(request, QueryMembers)) return ClxManager::Failure;
  if (!ClxText::Storable(ClxLog::ClxQuery, "ClxQuery.HandleEditQuery", request, {"displayLabel", "label"}))
    return ClxManager::Failure;
  RefCountedCPtr<CustomGroup> group = ClxQueryTarget::Group(request);
  if (!group) return ClxManager::Failure;
  Utf8String const query = QueryText(request);
  if (!TextNamesAreTheSchemas("HandleEditQuery", *group, query)) return ClxManager::Failure;
  return ClxManager::EditQuery(group, DisplayLabel(request).c_str(), query.c_str());
}

int ClxQuery::HandleAddAdvancedQuery(Json::Value& response, Json::Value const& request) {
  if (!RequestIsValid(request, QueryMembers)) return Answer(response, ClxManager::Failure);
  if (!ClxText::Storable(ClxLog::ClxQuery, "ClxQuery.HandleAddAdvancedQuery", request, {"displayLabel"}))
    return Answer(response, ClxManager::Failure);
  RefCountedCPtr<CustomGroup> group = ClxQueryTarget::Group(request);
  if (!group) return Answer(response, ClxManager::Failure);
  Json::Value const& query = ClxJson::Member(request, "label");
  if (!AdvancedQueryCanBeStored("HandleAddAdvancedQuery", *group, query)) return Answer(response, ClxManager::Failure);
  return Answer(response, ClxManager::AddAdvancedQuery(*group, DisplayLabel(request).c_str(), "", query));
}

int ClxQuery::HandleEditAdvancedQuery(Json::Value&, Json::Value const& request) {
  if (!RequestIsValid(request, QueryMembers)) return ClxManager::Failure;
  if (!ClxText::Storable(ClxLog::ClxQuery, "ClxQuery.HandleEditAdvancedQuery", request, {"displayLabel"}))
    return ClxManager::Failure;
  RefCountedCPtr<CustomGroup> group = ClxQueryTarget::Group(request);
  if (!group) return ClxManager::Failure;
  Json::Value const& query = ClxJson::Member(request, "label");
  if (!AdvancedQueryCanBeStored("HandleEditAdvancedQuery", *group, query)) return ClxManager::Failure;
  return ClxManager::EditAdvancedQuery(group, DisplayLabel(request).c_str(), "", query);
}

int ClxQuery::HandleInvalidateCacheOfRuleSetEntries(Json::Value&, Json::Value const& request) {
  if (!RequestIsValid(request, IdMember)) return ClxManager::Failure;
  KynDb* db = ClxQueryTarget::OpenProject();
  if (!db) return ClxManager::Failure;
  RefCountedCPtr<CustomGroup> group = CustomGroup::Get(*db, ClxQueryTarget::ReadId(request));
  if (!group) return ClxManager::Failure;
  // The search tree's rule set is meant whenever "type" is there, whatever it holds.
  return ClxManager::InvalidateCacheOfRuleSetEntries(group, HasMembers(request, IdAndType));
}
