// Whether an advanced query can become the rules that draw it. A query that
// cannot would leave its parent's group-tree rule set unbuilt, so requests
// refuse to store one, and the locater leaves out any that is stored anyway.
#pragma once

#include <json/json.h>

#include "Clustrel/host/KynTypes.h"

namespace QueryBuildCheck {

// What keeps the advanced query ([{"queries": [query, ...]}, ...]) from
// becoming rules, in words for the log ("query 2 of entry 1 has no known
// operator"); empty when it becomes rules in every tree that shows it.
Utf8String Problem(Json::Value const& advancedQuery);

// Whether an entry of an advanced query map becomes rules in every tree that
// shows it: its own, the tree of a group above it and that tree's search variant.
bool BecomesRules(Json::Value const& mapEntry);

}  // namespace QueryBuildCheck
