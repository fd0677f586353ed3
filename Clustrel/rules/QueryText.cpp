// Reading the query of a query group: the stored advanced query, or the query
// text of a plain query group turned into the same advanced-query shape.
#include "Clustrel/rules/QueryText.h"

#include <cstring>
#include <memory>

#include "Clustrel/dispatch/ClxJsonReaders.h"
#include "Clustrel/dispatch/ClxJsonText.h"
#include "Clustrel/rules/ParsedQueryCache.h"
#include "Clustrel/store/ClxManager.h"

namespace {

bool IsEntry(Json::Value const& value) {
  return value.isObject() && value.isMember("queries") && value["queries"].isArray();
}
bool IsQuery(Json::Value const& value) { return value.isObject() && value.isMember("QoClass"); }

bool ParseJson(Utf8String const& text, Json::Value& out) {
  // Only texts that open like a JSON object or array are queries; anything else
  // is not worth a parse.
  size_t const first = text.find_first_not_of(" \t\r\n");
  if (first == Utf8String::npos || (text[first] != '{' && text[first] != '[')) return false;
  return ClxJson::ParseText(text, out);
}

// The advanced query of text, parsed afresh.
bool Convert(Utf8String const& text, Json::Value& out) {
  Json::Value parsed;
  if (!ParseJson(text, parsed)) return false;
  Json::Value entry(Json::objectValue);
  if (IsEntry(parsed)) {
    out = Json::Value(Json::arrayValue);
    out.append(std::move(parsed));
    return true;
  }
  if (IsQuery(parsed)) {
    entry["queries"].append(std::move(parsed));
  } else if (parsed.isArray() && !parsed.empty() && IsEntry(parsed[0])) {
    out = std::move(parsed);
    return true;
  } else if (parsed.isArray() && !parsed.empty() && IsQuery(parsed[0])) {
    entry["queries"] = std::move(parsed);
  } else {
    return false;
  }
  out = Json::Value(Json::arrayValue);
  out.append(std::move(entry));
  return true;
}

// As many as a listing holds snapshots of its elements; a longer text is
// parsed each time rather than kept.
constexpr size_t KeptQueries = 16384;
constexpr size_t LongestKeptText = 4096;

}  // namespace

namespace QueryText {

std::shared_ptr<Json::Value const> ParsedAdvancedQuery(Utf8String const& text) {
  // One per thread: the library takes no locks, and requests of one project
  // come on one thread.
  thread_local ParsedQueryCache kept(KeptQueries);
  ParsedQueryCache::Query query;
  if (kept.Find(text, query)) return query;
  Json::Value parsed;
  if (Convert(text, parsed)) query = std::make_shared<Json::Value const>(std::move(parsed));
  if (text.size() <= LongestKeptText) kept.Put(text, query);
  return query;
}

bool ToAdvancedQuery(Utf8String const& text, Json::Value& out) {
  std::shared_ptr<Json::Value const> const query = ParsedAdvancedQuery(text);
  if (!query) return false;
  out = *query;
  return true;
}

Json::Value const& StoredAdvancedQuery(CustomGroup const& group) {
  return ClxJson::Member(ClxJson::Member(group.GetJsonProperties(), "UserProps"), "AdvancedQuery");
}

bool IsPlainQueryGroup(CustomGroup const& group, Json::Value* advancedQuery) {
  Utf8String const& value = group.GetCode().GetValue();
  if (value.empty() || std::strcmp(ClxManager::GetGroupType(group), "queryClx") != 0) return false;
  std::shared_ptr<Json::Value const> const query = ParsedAdvancedQuery(value);
  if (!query) return false;
  if (advancedQuery) *advancedQuery = *query;
  return true;
}

bool DrawsQuery(CustomGroup const& group) { return !StoredAdvancedQuery(group).isNull() || IsPlainQueryGroup(group); }

}  // namespace QueryText
