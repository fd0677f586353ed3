// The query a query group draws. An advanced query group keeps its query under
// "UserProps" -> "AdvancedQuery"; a plain query group's query is its code value,
// the JSON text of advanced-search queries in one of these shapes:
//   one query object                      {"QoClass": ..., "QoProperty": ..., ...}
//   a list of queries (one entry)         [query, query, ...]
//   one entry                             {"queries": [query, ...]}
//   a whole advanced query                [{"queries": [...]}, ...]
// A text in none of these shapes draws nothing.
#pragma once

#include <json/json.h>

#include <memory>

#include "Clustrel/host/Strathel.h"

namespace QueryText {

// The advanced query ([{"queries": [...]}, ...]) that text holds; false, out
// unchanged, when the text is not JSON or not in one of the shapes. Never throws.
bool ToAdvancedQuery(Utf8String const& text, Json::Value& out);
// The same, shared: a text read before is not parsed again. Null when the text
// holds no query.
std::shared_ptr<Json::Value const> ParsedAdvancedQuery(Utf8String const& text);

// The stored advanced query of a group; the shared null value when it has none.
Json::Value const& StoredAdvancedQuery(CustomGroup const& group);

// A query group (its code's scope is its parent) whose code value holds a query.
bool IsPlainQueryGroup(CustomGroup const& group, Json::Value* advancedQuery = nullptr);

// Whether the rule sets draw results under this group: it stores an advanced
// query or is a plain query group with a query text.
bool DrawsQuery(CustomGroup const& group);

}  // namespace QueryText
