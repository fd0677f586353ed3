// The text of a generated group's rule set, apart from reading it: the part of
// GeneratedClxManager::GenerateRuleset that turns a property choice into XML.
#pragma once

#include <json/json.h>

#include "Clustrel/host/KynTypes.h"

namespace GeneratedClxRuleSet {

// The empty rule set when properties is no array or an empty one; otherwise the
// generated rule set with one grouping rule per property, in order, listing the
// elements that carry the first property's aspect class.
Utf8String Text(Utf8String const& rulesetId, Json::Value const& properties);

}  // namespace GeneratedClxRuleSet
