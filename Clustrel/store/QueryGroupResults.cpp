// Reading query group results from the engine's trees (QueryGroupResults.h).
#include "Clustrel/store/QueryGroupResults.h"

#include <utility>

#include "Clustrel/dispatch/ClxLog.h"
#include "Clustrel/store/ClxManager.h"

namespace {

// Grouping nodes nest once per grouping rule; deeper trees are not query results.
constexpr size_t MaxGroupingDepth = 64;

// What the engine answers to ask(), waited for.
template <class Ask>
NavNodesList Wait(Ask const& ask) {
  try {
    return ask().get();
  } catch (...) {
    // An engine that failed to draw answers nothing rather than throwing at the host.
    ClxLog::ErrorOnException(ClxLog::Clustrel, "ClxManager.CollectQueryGroupElements");
    return {};
  }
}

// Instance nodes are results (their own children are not); grouping nodes
// hold results below them.
void CollectResults(IQoPresentationManager& engine, KynDb& db, Json::Value const& options, NavNodesList nodes,
                    IdSet<KynElementId>& out) {
  std::vector<std::pair<NavNodesList, size_t>> pending;
  pending.emplace_back(std::move(nodes), 0);
  while (!pending.empty()) {
    auto [list, depth] = std::move(pending.back());
    pending.pop_back();
    for (NavNodeCPtr const& node : list) {
      if (!node) continue;
      if (node->GetKey().IsInstanceKey()) {
        out.insert(node->GetKey().GetInstanceId());
      } else if (depth < MaxGroupingDepth) {
        NavNode const& parent = *node;
        pending.emplace_back(Wait([&] { return engine.GetChildren(db, parent, PageOptions(), options); }), depth + 1);
      }
    }
  }
}

Json::Value TreeOptions(KynElementId rulesetGroup) {
  Json::Value options(Json::objectValue);
  options[CommonOptions::OPTION_NAME_RulesetId] = ClxManager::AdvancedQueryRuleSetId(rulesetGroup);
  options[CommonOptions::OPTION_NAME_Locale] = "";
  return options;
}

}  // namespace

void QueryGroupResults::Collect(CustomGroup const& group, IdSet<KynElementId>& out) {
  // Below a group the query group is one node of its parent's tree; elsewhere
  // its own tree shows nothing but its results.
  KynElementId const parentId = group.GetParentId();
  bool const belowGroup = CustomGroup::Get(m_db, parentId).IsValid();
  Json::Value const options = TreeOptions(belowGroup ? parentId : group.GetElementId());
  IQoPresentationManager& engine = IQoPresentationManager::GetManager();
  if (!belowGroup) {
    CollectResults(engine, m_db, options, Wait([&] { return engine.GetRootNodes(m_db, PageOptions(), options); }), out);
    return;
  }
  // Only the group's own node: its siblings and the parent's members are not its results.
  Level const& level = TopLevelOf(parentId, options);
  auto const nodes = level.find(group.GetElementId());
  if (nodes == level.end()) return;
  for (NavNodeCPtr const& node : nodes->second) {
    NavNodesList children = Wait([&] { return engine.GetChildren(m_db, *node, PageOptions(), options); });
    CollectResults(engine, m_db, options, std::move(children), out);
  }
}

QueryGroupResults::Level const& QueryGroupResults::TopLevelOf(KynElementId parentId, Json::Value const& options) {
  auto const drawn = m_topLevels.find(parentId);
  if (drawn != m_topLevels.end()) return drawn->second;
  IQoPresentationManager& engine = IQoPresentationManager::GetManager();
  Level& level = m_topLevels[parentId];
  for (NavNodeCPtr const& root : Wait([&] { return engine.GetRootNodes(m_db, PageOptions(), options); }))
    if (root && root->GetKey().IsInstanceKey()) level[root->GetKey().GetInstanceId()].push_back(root);
  return level;
}

void ClxManager::CollectQueryGroupElements(KynDb& db, CustomGroup const& group, IdSet<KynElementId>& out) {
  QueryGroupResults(db).Collect(group, out);
}
