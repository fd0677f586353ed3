// The host's own rule set "CustomGroup": the tree of folders and groups below
// the root folder, with child groups and members, served by a host locater.
#pragma once

#include "Clustrel/host/QoPresentation.h"

namespace PresentationEngine {

constexpr char const* CustomGroupRuleSetId = "CustomGroup";
// Below the library's locater, so a library rule set of the same id would win.
constexpr int CustomGroupLocaterPriority = 10;

// The XML text of the rule set.
char const* CustomGroupRuleSetXml();

// A locater that serves the rule set (read once) under its id.
RefCountedPtr<RuleSetLocater> CreateCustomGroupRuleSetLocater();

}  // namespace PresentationEngine
