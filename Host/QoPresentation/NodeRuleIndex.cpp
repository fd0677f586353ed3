// Node rules by the parent code value their conditions require.
#include "Host/QoPresentation/NodeRuleIndex.h"

#include <algorithm>
#include <iterator>

#include "Host/QoPresentation/ExprObjects.h"
#include "Host/QoPresentation/RuleSetModel.h"

namespace PresentationEngine {

// Sorts rules by what their conditions demand of the parent, so that RulesToTry can pick a few by
// hash lookup. The constructor puts each position into exactly one list: by code value, by class
// name or unkeyed. RulesToTry starts from the unkeyed ones and merges in those matching the
// parent. It only narrows the choice; the conditions themselves are not evaluated here.
NodeRuleIndex::NodeRuleIndex(std::vector<NodeRule> const& rules) : m_built(true) {
  for (uint32_t i = 0; i < rules.size(); ++i) {
    Utf8String value;
    // A rule that requires both is filed under the code value alone, so it cannot turn up twice.
    if (rules[i].condition && rules[i].condition->RequiredParentCodeValue(value))
      m_byParentCodeValue[value].push_back(i);
    else if (rules[i].condition && rules[i].condition->RequiredParentClassName(value))
      m_byParentClassName[value].push_back(i);
    else
      m_unkeyed.push_back(i);
  }
}

namespace {

std::vector<uint32_t> const* Keyed(std::unordered_map<std::string, std::vector<uint32_t>> const& rules,
                                   std::string_view key) {
  if (rules.empty()) return nullptr;
  auto const found = rules.find(std::string(key));
  return found == rules.end() ? nullptr : &found->second;
}

void MergeInto(std::vector<uint32_t>& rules, std::vector<uint32_t> const& more) {
  std::vector<uint32_t> merged;
  merged.reserve(rules.size() + more.size());
  // Both lists ascend because the constructor appends positions in order, and merging keeps that:
  // 0, 3 and 1 give 0, 1, 3.
  std::merge(rules.begin(), rules.end(), more.begin(), more.end(), std::back_inserter(merged));
  rules = std::move(merged);
}

}  // namespace

std::vector<uint32_t> NodeRuleIndex::RulesToTry(NodeView const* parent, std::string_view parentClassName,
                                                size_t ruleCount) const {
  std::vector<uint32_t> rules;
  if (!m_built) {
    rules.resize(ruleCount);
    for (uint32_t i = 0; i < rules.size(); ++i) rules[i] = i;
    return rules;
  }
  rules = m_unkeyed;
  // Only an instance parent has a code or a class; an empty code reads as
  // NULL, which equals no text.
  if (!parent || !parent->isInstance || !parent->row) return rules;
  if (!parent->row->codeValue.empty())
    if (std::vector<uint32_t> const* keyed = Keyed(m_byParentCodeValue, parent->row->codeValue))
      MergeInto(rules, *keyed);
  if (std::vector<uint32_t> const* keyed = Keyed(m_byParentClassName, parentClassName)) MergeInto(rules, *keyed);
  return rules;
}

}  // namespace PresentationEngine
