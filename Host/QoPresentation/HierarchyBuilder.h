// Draws one level of the tree a rule set describes: the root nodes, or the
// children of a node. Node rules whose condition holds under the parent give
// candidate instances; hidden candidates are replaced by their own children;
// the rest are grouped by property, labelled, pictured and sorted.
//
// Order of a level: grouping nodes first (by property in the order the
// grouping rules name them, then by value, "Not specified" last), then the
// other nodes in rule and node spec order, instances of one node spec
// by ascending id, a hidden node's children in its place. A sorting rule then
// puts the nodes of its class together, in order, where the first of them stood.
#pragma once

#include <map>
#include <unordered_map>

#include "Host/QoPresentation/ExprObjects.h"

namespace PresentationEngine {

class HierarchyBuilder {
 public:
  HierarchyBuilder(HostDb& db, PresentationRuleSetPtr ruleset, Utf8String rulesetId,
                   std::map<Utf8String, Utf8String> settings);

  NavNodesList RootNodes();
  // node must come from a drawing of the same rule set.
  NavNodesList ChildrenOf(NavNode const& node);
  // False when no rule can give the node of context a child, so its children
  // are none without a drawing (the leaves of most trees).
  static bool MayHaveChildren(HostDb& db, NodeContext const& context);

 private:
  // The instance a level is drawn under; none for the root level.
  struct Parent {
    std::shared_ptr<Batch const> batch;
    uint32_t candidate = 0;
    InstanceRow const* Row() const { return batch ? &batch->candidates[candidate].row : nullptr; }
  };

  NavNodesList InstanceChildren(Parent const& parent, NavNodeCPtr const& visibleParent,
                                std::vector<KynElementId>& hiddenPath);
  std::shared_ptr<Batch> Collect(NodeView const* parentView);
  void CollectSpecification(NodeRule const& rule, NodeSpecification const& nodeSpec, NodeView const* parentView,
                            Batch& batch);
  std::vector<InstanceRow> RowsOfClasses(NodeSpecification const& nodeSpec, NodeView const* parentView);
  std::vector<InstanceRow> RelatedRows(NodeSpecification const& nodeSpec, InstanceRow const& parent);
  std::vector<KynClassId> ClassIds(std::vector<ClassName> const& names, bool polymorphic) const;

  // Grouping levels, nodes and their decoration (NodeDecoration.cpp).
  // Reads the aspects that grouping levels name and the node specs do not join.
  void ReadGroupingAspects(Batch& batch);
  void ComputePath(Candidate& candidate);
  // The candidate's value of a property of class cls: a member of the instance
  // when it is of that class (propertyLower), else a property of its aspect of
  // that class (property, exact). False when it has neither.
  bool PropertyOf(Candidate const& candidate, ClassName const& cls, Utf8String const& property,
                  Utf8String const& propertyLower, ExprValue& out);
  // cls is one of the rule set's own names (or lives as long as the builder):
  // its id is remembered by where it lives.
  KynClassId ClassIdOf(ClassName const& cls);
  bool IsAspectClass(KynClassId classId);
  // What every node of a class shares: its full name, whether it is a group.
  struct ClassFacts {
    Utf8String fullName;
    bool isGroup = false;
  };
  ClassFacts const& FactsOf(KynClassId classId);
  NavNodesList Level(std::shared_ptr<Batch const> const& batch, std::vector<uint32_t> const& members, size_t level,
                     NavNodeCPtr const& visibleParent, std::vector<KynElementId>& hiddenPath);
  NavNodeCPtr InstanceNode(std::shared_ptr<Batch const> const& batch, uint32_t index, NavNodeCPtr const& visibleParent);
  NavNodeCPtr GroupingNode(std::shared_ptr<Batch const> const& batch, std::vector<uint32_t> members, size_t level,
                           NavNodeCPtr const& visibleParent);
  void Decorate(NavNode::Data& data, NodeView const& view, Candidate const* candidate);
  // Whether the condition holds for the node in the scope; one that reads only
  // the node's kind and class is evaluated once per nodeClass (instance class,
  // or 0 for grouping nodes) and remembered in memo at index of count.
  struct ConditionMemo {
    std::unordered_map<uint64_t, std::vector<int8_t>> byClass;
    // Siblings mostly share a class: the last one's answers are at hand.
    uint64_t lastClass = 0;
    std::vector<int8_t>* last = nullptr;
  };
  bool Holds(ExpressionCPtr const& condition, ConditionMemo& memo, size_t index, size_t count, uint64_t nodeClass);
  void Sort(NavNodesList& nodes);

  HostDb& m_db;
  PresentationRuleSetPtr m_ruleset;
  RuleSetModel const& m_model;
  Utf8String m_rulesetId;
  InstanceReader m_reader;
  DrawEnvironment m_env;
  DrawScope m_scope;
  std::map<std::pair<Utf8String, Utf8String>, KynClassId> m_classIds;
  std::unordered_map<ClassName const*, KynClassId> m_classIdsByName;   // names the rule set holds
  std::unordered_map<KynClassId, ClassFacts> m_classFacts;
  ConditionMemo m_labelConditions, m_imageConditions;
};

// The label of a grouping node whose value is NULL (the property is missing).
constexpr char const* NotSpecifiedLabel = "Not specified";
// The label of a grouping node whose value is the empty text.
constexpr char const* EmptyTextLabel = "(empty text)";
// Hidden nodes replaced by their children, nested deeper than this, are left out.
constexpr size_t MaxHiddenDepth = 64;

}  // namespace PresentationEngine
