// The tree a rule set draws, one level at a time, as the page unfolds it:
//   {"nodes": [{"key", "label", "hasChildren"}], "total": n}
// A node's key is its key in the whole tree's dump plus "parent", the key of the
// node above it (absent at the top level), so a key names its place in the tree
// and can be handed back to ask for that node's children. The levels drawn are
// kept, so unfolding a node draws only what lies below it; Reset drops them
// when the project may have changed.
#pragma once

#include <json/json.h>

#include <map>
#include <string>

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
  // Forgets what was drawn when stamp differs from the one it was drawn under.
  void Reset(std::string const& stamp);

 private:
  struct Tree {
    Json::Value options;
    bool rootsDrawn = false;
    NavNodesList roots;
    std::map<std::string, NavNodesList> children;   // by the node's key text
  };
  NavNodesList const& ChildrenOf(RulesDrivenQoPresentationManager& engine, KynDb& db, Tree& tree,
                                 NavNodeCPtr const& node, std::string const& keyText);

  std::string m_stamp;
  std::map<std::string, Tree> m_trees;   // by rule-set id and settings
};

}  // namespace PresentationEngine
