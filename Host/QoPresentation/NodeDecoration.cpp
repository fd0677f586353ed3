// Grouping candidates into property grouping nodes, making instance and
// grouping nodes with their labels and images, and sorting sibling nodes.
#include <algorithm>

#include "Host/QoPresentation/HierarchyBuilder.h"

namespace PresentationEngine {

namespace {

// Grouping values in order, NULL ("Not specified") last.
bool ValueLess(ExprValue const& a, ExprValue const& b) {
  if (a.IsNull() || b.IsNull()) return !a.IsNull() && b.IsNull();
  return OrderValues(a, b) < 0;
}

struct BucketKey {
  size_t rank;  // order in which the property first appeared
  ExprValue value;
};

struct BucketKeyLess {
  bool operator()(BucketKey const& a, BucketKey const& b) const {
    if (a.rank != b.rank) return a.rank < b.rank;
    return ValueLess(a.value, b.value);
  }
};

struct Bucket {
  PropertyGrouping const* grouping = nullptr;
  std::vector<uint32_t> members;
};

Json::Value JsonOf(ExprValue const& value) {
  switch (value.GetKind()) {
    case ExprValue::Kind::Bool:
      return Json::Value(value.GetBool());
    case ExprValue::Kind::Text:
      return Json::Value(std::string(value.GetText()));
    case ExprValue::Kind::Number:
      return value.IsInteger() ? Json::Value(Json::Int64(value.GetInteger())) : Json::Value(value.GetNumber());
    default:
      return Json::Value();
  }
}

}  // namespace

HierarchyBuilder::ClassFacts const& HierarchyBuilder::FactsOf(KynClassId classId) {
  auto found = m_classFacts.find(classId);
  if (found != m_classFacts.end()) return found->second;
  QoClass const* cls = m_env.ClassOf(classId);
  ClassFacts facts{cls ? cls->GetFullName() : Utf8String(),
                   m_db.SchemaData().IsOfClass(classId, m_db.CoreClasses().group)};
  return m_classFacts.emplace(classId, std::move(facts)).first->second;
}

KynClassId HierarchyBuilder::ClassIdOf(ClassName const& cls) {
  auto const key = std::make_pair(cls.schema, cls.name);
  auto const found = m_classIds.find(key);
  if (found != m_classIds.end()) return found->second;
  KynClassId const id =
      m_db.Schemas().GetClassId(cls.schema.c_str(), cls.name.c_str(), SchemaLookupMode::ByNameOrAlias);
  m_classIds.emplace(key, id);
  return id;
}

bool HierarchyBuilder::PropertyOf(Candidate const& candidate, ClassName const& cls, Utf8String const& property,
                                  ExprValue& out) {
  KynClassId const classId = ClassIdOf(cls);
  if (classId == 0) return false;
  SchemaCache const& schemas = m_db.SchemaData();
  if (schemas.IsOfClass(candidate.row.classId, classId)) {
    InstanceObject instance(m_env);
    instance.Target(&candidate.row);
    out = instance.GetMember(property);
    return true;
  }
  for (AspectRow const* aspect : candidate.joined) {
    if (!aspect || !schemas.IsOfClass(aspect->classId, classId)) continue;
    ExprValue const* value = aspect->Find(property);
    out = value ? *value : ExprValue();
    return true;
  }
  return false;
}

void HierarchyBuilder::ComputePath(Candidate& candidate) {
  auto step = [&](PropertyGrouping const& grouping) {
    ExprValue value;
    if (!PropertyOf(candidate, grouping.className, grouping.propertyLower, value)) return;
    if (grouping.condition) {
      m_scope.SetThis(&candidate);
      m_scope.SetThisNode(nullptr);
      m_scope.SetParent(nullptr);
      if (!grouping.condition->IsTrue(m_scope)) return;
    }
    // An empty text is no value: it joins the NULLs under "Not specified".
    if (value.GetKind() == ExprValue::Kind::Text && value.GetText().empty()) value = ExprValue();
    value.MakeOwned();  // the step outlives this drawing
    candidate.path.push_back(GroupStep{&grouping, std::move(value)});
  };
  for (PropertyGrouping const& grouping : candidate.rule->groupings) step(grouping);
  for (PropertyGrouping const& grouping : m_model.groupings) step(grouping);
}

NavNodesList HierarchyBuilder::Level(std::shared_ptr<Batch const> const& batch, std::vector<uint32_t> const& members,
                                     size_t level, NavNodeCPtr const& visibleParent,
                                     std::vector<KynElementId>& hiddenPath) {
  std::map<Utf8String, size_t> ranks;
  std::map<BucketKey, Bucket, BucketKeyLess> buckets;
  std::vector<uint32_t> leaves;
  for (uint32_t index : members) {
    Candidate const& candidate = batch->candidates[index];
    if (candidate.nodeSpec->hideNodes || candidate.path.size() <= level) {
      leaves.push_back(index);
      continue;
    }
    GroupStep const& step = candidate.path[level];
    size_t const rank = ranks.emplace(step.grouping->propertyLower, ranks.size()).first->second;
    Bucket& bucket = buckets[BucketKey{rank, step.value}];
    if (!bucket.grouping) bucket.grouping = step.grouping;
    bucket.members.push_back(index);
  }

  NavNodesList nodes;
  for (auto& [key, bucket] : buckets) {
    if (bucket.members.size() == 1 && !bucket.grouping->createGroupForSingleItem) {
      leaves.push_back(bucket.members.front());
      continue;
    }
    nodes.push_back(GroupingNode(batch, std::move(bucket.members), level, visibleParent));
  }
  std::sort(leaves.begin(), leaves.end());
  for (uint32_t index : leaves) {
    Candidate const& candidate = batch->candidates[index];
    if (!candidate.nodeSpec->hideNodes) {
      nodes.push_back(InstanceNode(batch, index, visibleParent));
      continue;
    }
    // A hidden node shows its children in its place; a cycle of hidden nodes is cut.
    KynElementId const id = candidate.row.id;
    if (hiddenPath.size() >= MaxHiddenDepth || std::find(hiddenPath.begin(), hiddenPath.end(), id) != hiddenPath.end())
      continue;
    hiddenPath.push_back(id);
    NavNodesList children = InstanceChildren(Parent{batch, index}, visibleParent, hiddenPath);
    hiddenPath.pop_back();
    nodes.insert(nodes.end(), children.begin(), children.end());
  }
  Sort(nodes);
  return nodes;
}

NavNodeCPtr HierarchyBuilder::InstanceNode(std::shared_ptr<Batch const> const& batch, uint32_t index,
                                           NavNodeCPtr const& visibleParent) {
  Candidate const& candidate = batch->candidates[index];
  NavNode::Data data;
  NodeView view;
  view.isInstance = true;
  view.row = &candidate.row;
  view.label = &data.label;
  Decorate(data, view, &candidate);
  auto context = std::make_shared<NodeContext>();
  context->rulesetId = m_rulesetId;
  context->ruleset = m_ruleset;
  context->parent = visibleParent;
  context->batch = batch;
  context->candidate = index;
  return NavNodeCPtr(new NavNode(std::move(data), std::move(context)));
}

NavNodeCPtr HierarchyBuilder::GroupingNode(std::shared_ptr<Batch const> const& batch, std::vector<uint32_t> members,
                                           size_t level, NavNodeCPtr const& visibleParent) {
  GroupStep const& step = batch->candidates[members.front()].path[level];
  NavNode::Data data;
  NodeView view;
  view.label = &data.label;
  view.grouping = step.grouping;
  view.groupingValue = &step.value;
  Decorate(data, view, nullptr);
  auto context = std::make_shared<NodeContext>();
  context->rulesetId = m_rulesetId;
  context->ruleset = m_ruleset;
  context->parent = visibleParent;
  context->batch = batch;
  context->grouping = true;
  context->members = std::move(members);
  context->level = level;
  return NavNodeCPtr(new NavNode(std::move(data), std::move(context)));
}

void HierarchyBuilder::Decorate(NavNode::Data& data, NodeView const& view, Candidate const* candidate) {
  if (candidate) {
    InstanceRow const& row = candidate->row;
    QoClass const* cls = m_env.ClassOf(row.classId);
    ClassFacts const& facts = FactsOf(row.classId);
    data.key = NavNodeKey::ForInstance(row.classId, row.id);
    data.className = facts.fullName;
    data.markedForDescent = facts.isGroup;
    if (!row.userLabel.empty())
      data.label = row.userLabel;
    else if (!row.codeValue.empty())
      data.label = row.codeValue;
    else
      data.label = (cls ? cls->GetDisplayLabel() : Utf8String("Element")) + " " + std::to_string(row.id);
  } else {
    GroupStep const step{view.grouping, *view.groupingValue};
    data.key = NavNodeKey::ForGrouping(step.grouping->propertyName, JsonOf(step.value));
    data.label = step.value.IsNull() ? Utf8String(NotSpecifiedLabel) : step.value.ToText();
    data.imageId = step.grouping->imageId;
  }

  m_scope.SetThis(candidate);
  m_scope.SetParent(nullptr);
  m_scope.SetThisNode(&view);
  for (LabelOverride const& rule : m_model.labelOverrides) {
    if (rule.condition && !rule.condition->IsTrue(m_scope)) continue;
    Utf8String const label = rule.label ? rule.label->Evaluate(m_scope).ToText() : Utf8String();
    if (!label.empty()) data.label = label;
    if (rule.description) data.description = rule.description->Evaluate(m_scope).ToText();
    break;
  }
  for (ImageIdOverride const& rule : m_model.imageOverrides) {
    if (rule.condition && !rule.condition->IsTrue(m_scope)) continue;
    if (rule.imageId) data.imageId = rule.imageId->Evaluate(m_scope).ToText();
    break;
  }
  m_scope.SetThis(nullptr);
  m_scope.SetThisNode(nullptr);
}

void HierarchyBuilder::Sort(NavNodesList& nodes) {
  if (m_model.sortings.empty() || nodes.size() < 2) return;
  std::vector<bool> claimed(nodes.size(), false);
  for (SortingRule const& rule : m_model.sortings) {
    std::vector<size_t> positions;
    std::vector<std::pair<ExprValue, NavNodeCPtr>> sorted;
    for (size_t i = 0; i < nodes.size(); ++i) {
      if (claimed[i] || !nodes[i]->IsInstanceNode()) continue;
      NodeContext const* context = nodes[i]->GetContext();
      Candidate const& candidate = context->batch->candidates[context->candidate];
      ExprValue value;
      if (!PropertyOf(candidate, rule.className, rule.propertyLower, value)) continue;
      if (rule.condition) {
        m_scope.SetThis(&candidate);
        m_scope.SetParent(nullptr);
        m_scope.SetThisNode(nullptr);
        if (!rule.condition->IsTrue(m_scope)) continue;
      }
      claimed[i] = true;
      positions.push_back(i);
      sorted.emplace_back(std::move(value), nodes[i]);
    }
    std::stable_sort(sorted.begin(), sorted.end(), [&](auto const& a, auto const& b) {
      int const order = OrderValues(a.first, b.first);
      return rule.ascending ? order < 0 : order > 0;
    });
    if (positions.empty()) continue;
    // The sorted nodes stand together where the first of them stood; the
    // others keep their order around them.
    NavNodesList reordered;
    std::vector<bool> keptClaims;
    size_t next = 0;
    for (size_t i = 0; i < nodes.size(); ++i) {
      if (next < positions.size() && positions[next] == i) {
        if (next++ == 0)
          for (auto& entry : sorted) {
            reordered.push_back(std::move(entry.second));
            keptClaims.push_back(true);
          }
        continue;
      }
      reordered.push_back(std::move(nodes[i]));
      keptClaims.push_back(claimed[i]);
    }
    nodes = std::move(reordered);
    claimed = std::move(keptClaims);
  }
  m_scope.SetThis(nullptr);
}

}  // namespace PresentationEngine
