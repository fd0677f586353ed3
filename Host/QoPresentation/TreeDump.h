// The whole tree the engine draws for a rule-set id, as nested JSON:
//   {"nodes": [{"key": {"classId": n, "instanceId": n} | {"grouping": name, "value": v},
//               "label": text, "children": [...]}]}
// For the host's "Host.Nodes" request and for tests that compare whole trees.
#pragma once

#include <json/json.h>

#include "Clustrel/host/QoPresentation.h"

namespace PresentationEngine {

constexpr int TREE_DUMP_Success = 0;
constexpr int TREE_DUMP_NoRuleSet = 1;  // no locater has a rule set of that id
constexpr int TREE_DUMP_NoProject = 2;

// Below this depth nodes are listed without their children (a rule set can
// describe an endless tree).
constexpr size_t MaxDumpDepth = 64;

// settings: user setting id -> value (for GetSettingValue), may be null.
int DumpTree(RulesDrivenQoPresentationManager& engine, KynDb* db, char const* rulesetId, Json::Value const& settings,
             Json::Value& out);

// The "key" object of a node.
Json::Value NodeKeyJson(NavNode const& node);

}  // namespace PresentationEngine
