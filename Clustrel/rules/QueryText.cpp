// Reading the query of a query group: the stored advanced query, or the query
// text of a plain query group turned into the same advanced-query shape.
#include "Clustrel/rules/QueryText.h"

#include <cstring>
#include <memory>

#include "Clustrel/dispatch/ClxJsonReaders.h"
#include "Clustrel/dispatch/ClxJsonText.h"
#include "Clustrel/store/ClxManager.h"

namespace {

bool IsEntry(Json::Value const& value) {
  return value.isObject() && value.isMember("queries") && value["queries"].isArray();
}
bool IsQuery(Json::Value const& value) { return value.isObject() && value.isMember("QoClass"); }

bool Parse(Utf8String const& text, Json::Value& out) {
  // Only texts that open like a JSON object or array are queries; anything else
  // is not worth a parse.
  size_t const first = text.find_first_not_of(" \t\r\n");
  if (first == Utf8String::npos || (text[first] != '{' && text[first] != '[')) return false;
  return ClxJson::ParseText(text, out);
}

}  // namespace

namespace QueryText {

bool ToAdvancedQuery(Utf8String const& text, Json::Value& out) {
  Json::Value parsed;
  if (!Parse(text, parsed)) return false;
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

Json::Value const& StoredAdvancedQuery(CustomGroup const& group) {
  return ClxJson::Member(ClxJson::Member(group.GetJsonProperties(), "UserProps"), "AdvancedQuery");
}

bool IsPlainQueryGroup(CustomGroup const& group, Json::Value* advancedQuery) {
  Utf8String const& value = group.GetCode().GetValue();
  if (value.empty() || std::strcmp(ClxManager::GetGroupType(group), "queryClx") != 0) return false;
  Json::Value query;
  if (!ToAdvancedQuery(value, query)) return false;
  if (advancedQuery) *advancedQuery = std::move(query);
  return true;
}

bool DrawsQuery(CustomGroup const& group) { return !StoredAdvancedQuery(group).isNull() || IsPlainQueryGroup(group); }

}  // namespace QueryText
