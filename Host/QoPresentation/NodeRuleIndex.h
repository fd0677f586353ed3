// Which node rules of a level are worth trying under a parent node. A rule
// whose condition requires the parent's code value (one rule per query group
// of a tree) can hold only under the parent of that value: such rules are
// found by the value, so a level of n query groups no longer tries n
// conditions per parent. Likewise a rule that requires the parent's class
// name (the assembly rules of a generated tree) is found by that name, so the
// leaves of a tree try none. The other rules are tried as before, and the
// rules to try keep the order they are written in.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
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
  // for the root level), ascending. parentClassName: the name of the parent
  // instance's class. ruleCount is the size of the rules indexed.
  std::vector<uint32_t> RulesToTry(NodeView const* parent, std::string_view parentClassName, size_t ruleCount) const;

 private:
  bool m_built = false;
  std::vector<uint32_t> m_unkeyed;
  std::unordered_map<std::string, std::vector<uint32_t>> m_byParentCodeValue;
  std::unordered_map<std::string, std::vector<uint32_t>> m_byParentClassName;
};

}  // namespace PresentationEngine
