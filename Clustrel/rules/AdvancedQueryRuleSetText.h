// The text of a group-tree rule set, apart from reading it: the part of
// ClxManager::ComposeGroupTreeRuleSet that turns an advanced query map into XML.
#pragma once

#include <json/json.h>

#include "Clustrel/host/Strathel.h"

namespace AdvancedQueryRuleSetText {

// The group-tree rule set for the map (the array of its entries); 32768, out
// unchanged, when a query cannot become rules.
int Compose(CustomGroup const& group, bool ownQuery, bool search, Json::Value const& map, Utf8String& out);

// A code value as it stands inside the "..." literal of a rule's Condition
// attribute: quotes doubled for the literal, then the attribute's markup and
// white space escaped.
// A GUID text is left as it is.
Utf8String CodeValueInCondition(Utf8String const& codeValue);

}  // namespace AdvancedQueryRuleSetText
