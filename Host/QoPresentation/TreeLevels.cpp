// One level of a drawn tree at a time.
#include "Host/QoPresentation/TreeLevels.h"

#include <set>
#include <vector>

#include "Host/QoPresentation/TreeDump.h"

namespace PresentationEngine {

namespace {

// Trees kept at once; past that the kept levels start again from nothing.
constexpr size_t MaxKeptTrees = 16;

// Answers requests for single levels of a tree and keeps what it draws. Each request first gets
// its tree from TreeOf, then LevelBelow walks from the roots down the chain of parents inside the
// key, and ChildrenOf draws a level only when it is not yet kept. The JSON text of a key is both
// the means of comparison and the index of the kept levels. Call Reset before a request when the
// project may have changed, since the requests themselves do not check.
std::string Text(Json::Value const& value) {
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  return Json::writeString(writer, value);
}

// Keys made by NodeKeyJson carry no parent, so it has to go before comparing. The key is a copy;
// the caller's stays whole.
Json::Value WithoutParent(Json::Value key) {
  if (key.isObject()) key.removeMember("parent");
  return key;
}

// Compared as text: a key read back from JSON holds its ids as signed numbers.
NavNodeCPtr Find(NavNodesList const& nodes, Json::Value const& key) {
  // jsoncpp keeps object members sorted by name, so the order in which the caller wrote them does
  // not matter.
  std::string const wanted = Text(WithoutParent(key));
  for (NavNodeCPtr const& node : nodes)
    if (Text(NodeKeyJson(*node)) == wanted) return node;
  return nullptr;
}

}  // namespace

void TreeLevels::Reset(std::string const& stamp) {
  if (stamp == m_stamp) return;
  m_stamp = stamp;
  m_trees.clear();
}

// keyText must be the full key with its parents, because the same instance can stand in several
// places of a tree. Empty lists are kept too, so a leaf is asked about once. The reference stays
// valid while other levels are added, as std::map does not move its entries.
NavNodesList const& TreeLevels::ChildrenOf(RulesDrivenQoPresentationManager& engine, KynDb& db, Tree& tree,
                                           NavNodeCPtr const& node, std::string const& keyText) {
  auto found = tree.children.find(keyText);
  if (found == tree.children.end())
    found = tree.children.emplace(keyText, engine.GetChildren(db, *node, PageOptions(), tree.options).get()).first;
  return found->second;
}

TreeLevels::Tree* TreeLevels::TreeOf(RulesDrivenQoPresentationManager& engine, KynDb& db, char const* rulesetId,
                                      Json::Value const& settings) {
  if (!rulesetId || !engine.GetLocaters().LocateRuleSet(rulesetId)) return nullptr;
  std::string const treeKey = std::string(rulesetId) + "\n" + Text(settings);
  // A tree already kept does not trigger this; the seventeenth distinct one drops the other
  // sixteen. Tree pointers from earlier calls are then dead, so they must not be held between
  // requests.
  if (m_trees.size() >= MaxKeptTrees && !m_trees.count(treeKey)) m_trees.clear();
  Tree& tree = m_trees[treeKey];
  // A flag and not a test for empty roots, since a tree may have none. It is set after the roots
  // arrive, so if drawing throws, the next request tries again.
  if (!tree.rootsDrawn) {
    tree.options = Json::Value(Json::objectValue);
    tree.options[CommonOptions::OPTION_NAME_RulesetId] = rulesetId;
    tree.options[CommonOptions::OPTION_NAME_Locale] = "";
    if (settings.isObject()) tree.options[CommonOptions::OPTION_NAME_UserSettings] = settings;
    tree.roots = engine.GetRootNodes(db, PageOptions(), tree.options).get();
    tree.rootsDrawn = true;
  }
  return &tree;
}

NavNodesList const* TreeLevels::LevelBelow(RulesDrivenQoPresentationManager& engine, KynDb& db, Tree& tree,
                                           Json::Value const& parentKey) {
  // The parent's key lists its ancestors inside out; walk down from the top.
  std::vector<Json::Value const*> chain;
  // For C with parent B with parent A the chain is C, B, A, and the reverse walk looks up A among
  // the roots, then B, then C. A null key gives an empty chain and so the roots. A missing parent
  // reads as null and ends the loop.
  for (Json::Value const* key = &parentKey; key->isObject(); key = &(*key)["parent"]) chain.push_back(key);
  NavNodesList const* level = &tree.roots;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    NavNodeCPtr const node = Find(*level, **it);
    if (!node) return nullptr;
    level = &ChildrenOf(engine, db, tree, node, Text(**it));
  }
  return level;
}

int TreeLevels::Level(RulesDrivenQoPresentationManager& engine, KynDb* db, char const* rulesetId,
                      Json::Value const& settings, Json::Value const& parentKey, size_t offset, size_t limit,
                      Json::Value& out) {
  out = Json::Value(Json::objectValue);
  if (!db) return TREE_LEVEL_NoProject;
  Tree* const tree = TreeOf(engine, *db, rulesetId, settings);
  if (!tree) return TREE_LEVEL_NoRuleSet;
  NavNodesList const* const level = LevelBelow(engine, *db, *tree, parentKey);
  if (!level) return TREE_LEVEL_NoNode;

  Json::Value nodes(Json::arrayValue);
  // With 10 nodes, offset 8 and limit 5, end is 10 and nodes 8 and 9 are listed. An offset past
  // the end lists none, while total still gives the full count.
  size_t const end = limit == 0 ? level->size() : std::min(level->size(), offset + limit);
  for (size_t i = offset; i < end; ++i) {
    NavNodeCPtr const& node = (*level)[i];
    Json::Value entry(Json::objectValue);
    Json::Value key = NodeKeyJson(*node);
    // Must come before the key is turned into text below, or the children would be kept under a
    // text that LevelBelow does not look up.
    if (parentKey.isObject()) key["parent"] = parentKey;
    entry["label"] = node->GetLabel();
    // A grouping node holds at least one drawn member, so only an instance node needs its children drawn.
    entry["hasChildren"] = !node->IsInstanceNode() || !ChildrenOf(engine, *db, *tree, node, Text(key)).empty();
    entry["key"] = std::move(key);
    nodes.append(std::move(entry));
  }
  out["nodes"] = std::move(nodes);
  out["total"] = Json::UInt64(level->size());
  return TREE_LEVEL_Success;
}

int TreeLevels::ElementsBelow(RulesDrivenQoPresentationManager& engine, KynDb* db, char const* rulesetId,
                              Json::Value const& settings, Json::Value const& nodeKey, std::vector<uint64_t>& ids) {
  ids.clear();
  if (!db) return TREE_LEVEL_NoProject;
  Tree* const tree = TreeOf(engine, *db, rulesetId, settings);
  if (!tree) return TREE_LEVEL_NoRuleSet;
  // A null key is answered with NoNode here, where Level would take it as the top level.
  NavNodesList const* const below = nodeKey.isObject() ? LevelBelow(engine, *db, *tree, nodeKey) : nullptr;
  if (!below) return TREE_LEVEL_NoNode;

  std::set<uint64_t> found;
  // The key of a grouping node has no instanceId, so only its members count.
  if (nodeKey.isMember("instanceId")) found.insert(nodeKey["instanceId"].asUInt64());
  // Each level to visit with the key of the node above it; no deeper below the node than a dump goes.
  struct Pending {
    NavNodesList const* level;
    Json::Value parentKey;
    size_t depth;
  };
  std::vector<Pending> pending{{below, nodeKey, 0}};
  while (!pending.empty()) {
    // Moved out before the pop, because pushing children below may reallocate the vector.
    Pending at = std::move(pending.back());
    pending.pop_back();
    for (NavNodeCPtr const& node : *at.level) {
      Json::Value key = NodeKeyJson(*node);
      if (node->IsInstanceNode()) found.insert(key["instanceId"].asUInt64());
      // The first level has depth 0, so nodes at depth 63 are still counted but not opened.
      if (at.depth + 1 >= MaxDumpDepth) continue;
      key["parent"] = at.parentKey;
      NavNodesList const& children = ChildrenOf(engine, *db, *tree, node, Text(key));
      // The level pointer stays good while further levels are drawn, since the map's entries stay
      // in place.
      if (!children.empty()) pending.push_back({&children, std::move(key), at.depth + 1});
    }
  }
  ids.assign(found.begin(), found.end());
  return TREE_LEVEL_Success;
}

}  // namespace PresentationEngine
