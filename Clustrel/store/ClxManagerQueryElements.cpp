// The elements a query group shows: the instances its query finds, read from
// the tree the presentation engine draws with the library's group-tree rule set.
#include <utility>
#include <vector>

#include "Clustrel/dispatch/ClxLog.h"
#include "Clustrel/host/QoPresentation.h"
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

}  // namespace

void ClxManager::CollectQueryGroupElements(KynDb& db, CustomGroup const& group, IdSet<KynElementId>& out) {
  // Below a group the query group is one node of its parent's tree; elsewhere
  // its own tree shows nothing but its results.
  KynElementId const parentId = group.GetParentId();
  bool const belowGroup = CustomGroup::Get(db, parentId).IsValid();
  Json::Value options(Json::objectValue);
  options[CommonOptions::OPTION_NAME_RulesetId] = AdvancedQueryRuleSetId(belowGroup ? parentId : group.GetElementId());
  options[CommonOptions::OPTION_NAME_Locale] = "";

  IQoPresentationManager& engine = IQoPresentationManager::GetManager();
  NavNodesList const roots = Wait([&] { return engine.GetRootNodes(db, PageOptions(), options); });
  if (!belowGroup) {
    CollectResults(engine, db, options, roots, out);
    return;
  }
  // Only the group's own node: its siblings and the parent's members are not its results.
  for (NavNodeCPtr const& root : roots) {
    if (!root || !root->GetKey().IsInstanceKey() || root->GetKey().GetInstanceId() != group.GetElementId()) continue;
    NavNodesList children = Wait([&] { return engine.GetChildren(db, *root, PageOptions(), options); });
    CollectResults(engine, db, options, std::move(children), out);
  }
}
