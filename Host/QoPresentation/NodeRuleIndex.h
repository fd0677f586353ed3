// Which node rules of a level are worth trying under a parent node. A rule
// whose condition requires the parent's code value (one rule per query group
// of a tree) can hold only under the parent of that value: such rules are
// found by the value, so a level of n query groups no longer tries n
// conditions per parent. The other rules are tried as before, and the rules
// to try keep the order they are written in.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace PresentationEngine {

struct NodeRule;
struct NodeView;

class NodeRuleIndex {
 public:
  // An index that keys nothing: every rule is tried.
  NodeRuleIndex() = default;
  explicit NodeRuleIndex(std::vector<NodeRule> const& rules);

  // Positions in the rules of those whose condition may hold under parent (null
  // for the root level), ascending. ruleCount is the size of the rules indexed.
  std::vector<uint32_t> RulesToTry(NodeView const* parent, size_t ruleCount) const;

 private:
  bool m_built = false;
  std::vector<uint32_t> m_unkeyed;
  std::unordered_map<std::string, std::vector<uint32_t>> m_byParentCodeValue;
};

}  // namespace PresentationEngine
