// Node rules by the parent code value their conditions require.
#include "Host/QoPresentation/NodeRuleIndex.h"

#include <algorithm>
#include <iterator>

#include "Host/QoPresentation/ExprObjects.h"
#include "Host/QoPresentation/RuleSetModel.h"

namespace PresentationEngine {

NodeRuleIndex::NodeRuleIndex(std::vector<NodeRule> const& rules) : m_built(true) {
  for (uint32_t i = 0; i < rules.size(); ++i) {
    Utf8String value;
    if (rules[i].condition && rules[i].condition->RequiredParentCodeValue(value))
      m_byParentCodeValue[value].push_back(i);
    else
      m_unkeyed.push_back(i);
  }
}

std::vector<uint32_t> NodeRuleIndex::RulesToTry(NodeView const* parent, size_t ruleCount) const {
  std::vector<uint32_t> rules;
  if (!m_built) {
    rules.resize(ruleCount);
    for (uint32_t i = 0; i < rules.size(); ++i) rules[i] = i;
    return rules;
  }
  // An empty code reads as NULL, which equals no text.
  std::vector<uint32_t> const* keyed = nullptr;
  if (parent && parent->isInstance && parent->row && !parent->row->codeValue.empty()) {
    auto const found = m_byParentCodeValue.find(parent->row->codeValue);
    if (found != m_byParentCodeValue.end()) keyed = &found->second;
  }
  if (!keyed) return m_unkeyed;
  rules.reserve(m_unkeyed.size() + keyed->size());
  std::merge(m_unkeyed.begin(), m_unkeyed.end(), keyed->begin(), keyed->end(), std::back_inserter(rules));
  return rules;
}

}  // namespace PresentationEngine
