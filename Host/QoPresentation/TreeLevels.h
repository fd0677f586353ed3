// The tree a rule set draws, one level at a time, as the page unfolds it:
//   {"nodes": [{"key", "label", "hasChildren"}], "total": n}
// A node's key is its key in the whole tree's dump plus "parent", the key of the
// node above it (absent at the top level), so a key names its place in the tree
// and can be handed back to ask for that node's children. The levels drawn are
// kept, so unfolding a node draws only what lies below it; Reset drops them
// when the project may have changed.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Clustrel/host/QoPresentation.h"

namespace PresentationEngine {

constexpr int TREE_LEVEL_Success = 0;
constexpr int TREE_LEVEL_NoRuleSet = 1;
constexpr int TREE_LEVEL_NoProject = 2;
constexpr int TREE_LEVEL_NoNode = 3;   // the parent key names no node of the tree

class TreeLevels {
 public:
  // parentKey: null for the top level. limit 0: all nodes from offset on.
  int Level(RulesDrivenQoPresentationManager& engine, KynDb* db, char const* rulesetId, Json::Value const& settings,
            Json::Value const& parentKey, size_t offset, size_t limit, Json::Value& out);
  // The ids of the instance nodes at nodeKey (a key Level answers) and anywhere below it,
  // ascending, each once; what it draws is kept as Level keeps it.
  int ElementsBelow(RulesDrivenQoPresentationManager& engine, KynDb* db, char const* rulesetId,
                    Json::Value const& settings, Json::Value const& nodeKey, std::vector<uint64_t>& ids);
  // Forgets what was drawn when stamp differs from the one it was drawn under.
  void Reset(std::string const& stamp);

 private:
  struct Tree {
    Json::Value options;
    bool rootsDrawn = false;
    NavNodesList roots;
    std::map<std::string, NavNodesList> children;   // by the node's key text
  };
  // The rule set's tree with its top level drawn; null when no locater has that rule set.
  Tree* TreeOf(RulesDrivenQoPresentationManager& engine, KynDb& db, char const* rulesetId, Json::Value const& settings);
  // The level below parentKey (null: the top level); null when the key names no node.
  NavNodesList const* LevelBelow(RulesDrivenQoPresentationManager& engine, KynDb& db, Tree& tree,
                                 Json::Value const& parentKey);
  NavNodesList const& ChildrenOf(RulesDrivenQoPresentationManager& engine, KynDb& db, Tree& tree,
                                 NavNodeCPtr const& node, std::string const& keyText);

  std::string m_stamp;
  std::map<std::string, Tree> m_trees;   // by rule-set id and settings
};

}  // namespace PresentationEngine
