// Rule-set texts filled in from the library's templates the way the library
// fills them: the generated rule set of a generated group, and the group-tree
// rule set in its two shapes and its search variant.
#pragma once

#include <json/json.h>

#include <utility>
#include <vector>

#include "Clustrel/host/KynTypes.h"

namespace LibraryRuleSets {

// printf-style filling of the %s places, in order.
Utf8String Fill(char const* tpl, std::vector<Utf8String> const& values);

Utf8String EmptyRuleSetText(Utf8String const& id);
// properties: (aspect class name, property name) in the chosen order.
Utf8String GeneratedRuleSetText(KynElementId groupId, std::vector<std::pair<Utf8String, Utf8String>> const& properties);

// The library's filter escaping, with "&" escaped first and "this" replaced
// only as a whole name outside string literals.
Utf8String EscapeFilterExpression(Utf8String const& expression);
Utf8String QueryGroupingRules(Json::Value const& query);

// Query rules of one entry's "queries", cut into query sets at each "Or".
Utf8String QueryRootRules(Json::Value const& queries);
Utf8String QueryChildRules(Utf8String const& codeValue, Json::Value const& queries, bool search);

// The group is itself an advanced query group: its results are the root nodes.
Utf8String OwnQueryRuleSetText(KynElementId groupId, Json::Value const& queries);
// Advanced query groups below the group: (code value, queries) of each.
Utf8String QueriesBelowRuleSetText(KynElementId groupId, std::vector<std::pair<Utf8String, Json::Value>> const& groups,
                                   bool search);

}  // namespace LibraryRuleSets
