// What a node remembers of where it came from: the rule set, its visible
// parent, and the batch of candidate instances it was drawn from, so that its
// children and its parent can be answered without drawing the tree again.
#pragma once

#include <memory>
#include <vector>

#include "Clustrel/host/QoPresentation.h"
#include "Host/QoPresentation/InstanceReader.h"
#include "Host/QoPresentation/RuleSetModel.h"

namespace PresentationEngine {

// One grouping level of a candidate: which property grouping applies and the value.
struct GroupStep {
  PropertyGrouping const* grouping = nullptr;
  ExprValue value;
};

// An instance that a node spec yielded under one parent.
struct Candidate {
  InstanceRow row;
  NodeRule const* rule = nullptr;
  NodeSpecification const* nodeSpec = nullptr;
  std::vector<AspectRow const*> joined;  // one per node spec join, null when missing
  std::vector<AspectRow const*> groupedAspects;  // those of grouping classes the node spec does not join
  std::vector<GroupStep> path;           // grouping levels, outermost first
};

// The candidates of one parent, shared by the nodes drawn from them.
struct Batch {
  Utf8String rulesetId;
  PresentationRuleSetPtr ruleset;  // keeps the rules the candidates point into
  std::vector<std::unique_ptr<AspectRow>> aspects;
  std::vector<Candidate> candidates;
};

struct NodeContext {
  NavNodeCPtr parent;  // nearest visible ancestor, null for a root node
  std::shared_ptr<Batch const> batch;
  // The rule set the node was drawn with: kept once in the batch, not per node.
  Utf8String const& RulesetId() const;
  PresentationRuleSetPtr const& Ruleset() const;
  bool grouping = false;
  uint32_t candidate = 0;         // instance node: its candidate
  std::vector<uint32_t> members;  // grouping node: the candidates it holds
  size_t level = 0;               // grouping node: its step in their paths
};

inline Utf8String const& NodeContext::RulesetId() const {
  static Utf8String const none;
  return batch ? batch->rulesetId : none;
}

inline PresentationRuleSetPtr const& NodeContext::Ruleset() const {
  static PresentationRuleSetPtr const none;
  return batch ? batch->ruleset : none;
}

// A node as the engine draws it: the face the library reads, and its context.
class DrawnNode final : public NavNode {
 public:
  DrawnNode(Data&& data, std::shared_ptr<NodeContext const> context)
      : NavNode(std::move(data)), m_context(std::move(context)) {}

  NodeContext const* GetContext() const { return m_context.get(); }

 private:
  std::shared_ptr<NodeContext const> m_context;
};

// Where a node came from; null for a node the engine did not draw.
inline NodeContext const* ContextOf(NavNode const& node) {
  DrawnNode const* drawn = dynamic_cast<DrawnNode const*>(&node);
  return drawn ? drawn->GetContext() : nullptr;
}

}  // namespace PresentationEngine
