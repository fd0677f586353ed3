// Rendering a drawn tree as nested JSON.
#include "Host/QoPresentation/TreeDump.h"

#include "Host/QoPresentation/RootNodes.h"

namespace PresentationEngine {

namespace {

// Draws a whole tree in one call and writes it out as JSON. DumpTree finds the rule set, takes its
// root nodes and hands them to NodesJson, which asks the engine for the children of each node and
// calls itself on them. One options object serves every request, so all levels see the same
// settings.
Json::Value Options(char const* rulesetId, Json::Value const& settings) {
  Json::Value options(Json::objectValue);
  options[CommonOptions::OPTION_NAME_RulesetId] = rulesetId;
  options[CommonOptions::OPTION_NAME_Locale] = "";
  if (settings.isObject()) options[CommonOptions::OPTION_NAME_UserSettings] = settings;
  return options;
}

// Depth is 1 for the roots. At depth 64 the engine is no longer asked, so children stays empty and
// the inner call returns an empty array, which ends the recursion just as a leaf does.
Json::Value NodesJson(RulesDrivenQoPresentationManager& engine, KynDb& db, NavNodesList const& nodes,
                      Json::Value const& options, size_t depth) {
  Json::Value list(Json::arrayValue);
  for (NavNodeCPtr const& node : nodes) {
    Json::Value entry(Json::objectValue);
    entry["key"] = NodeKeyJson(*node);
    entry["label"] = node->GetLabel();
    NavNodesList children;
    if (depth < MaxDumpDepth) children = engine.GetChildren(db, *node, PageOptions(), options).get();
    entry["children"] = NodesJson(engine, db, children, options, depth + 1);
    list.append(std::move(entry));
  }
  return list;
}

}  // namespace

// TreeLevels finds nodes by comparing the text of this object, so a change to its members changes
// which keys match there.
Json::Value NodeKeyJson(NavNode const& node) {
  Json::Value key(Json::objectValue);
  NavNodeKey const& k = node.GetKey();
  if (k.IsInstanceKey()) {
    key["classId"] = Json::UInt64(k.GetClassId());
    key["instanceId"] = Json::UInt64(k.GetInstanceId());
  } else {
    key["grouping"] = k.GetGroupingName();
    key["value"] = k.GetGroupingValue();
  }
  return key;
}

int DumpTree(RulesDrivenQoPresentationManager& engine, KynDb* db, char const* rulesetId, Json::Value const& settings,
             Json::Value& out) {
  // Set before the checks, so out holds a nodes array whichever code is returned.
  out = Json::Value(Json::objectValue);
  out["nodes"] = Json::Value(Json::arrayValue);
  if (!db) return TREE_DUMP_NoProject;
  // Located once: for a group over many query groups each lookup walks them all.
  PresentationRuleSetPtr const ruleset = rulesetId ? engine.GetLocaters().LocateRuleSetFor(*db, rulesetId) : nullptr;
  if (!ruleset) return TREE_DUMP_NoRuleSet;
  Json::Value const options = Options(rulesetId, settings);
  NavNodesList const roots = RootNodesOf(*db, ruleset, options);
  out["nodes"] = NodesJson(engine, *db, roots, options, 1);
  return TREE_DUMP_Success;
}

}  // namespace PresentationEngine
