// Drawing the root nodes of a rule set the caller has already located, as
// GetRootNodes draws them: a caller that must know whether the rule set exists
// asks the locaters once, not again for the drawing.
#pragma once

#include <json/json.h>

#include "Clustrel/host/QoPresentation.h"

namespace PresentationEngine {

// options as GetRootNodes takes them (the rule-set id and the user settings);
// an empty list when db is no project the engine can read or drawing fails.
NavNodesList RootNodesOf(KynDb& db, PresentationRuleSetPtr const& ruleset, Json::Value const& options);

}  // namespace PresentationEngine
