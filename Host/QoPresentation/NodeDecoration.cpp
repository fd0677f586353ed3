// Grouping candidates into property grouping nodes, making instance and
// grouping nodes with their labels and images, and sorting sibling nodes.
#include <algorithm>

#include "Host/Util/NumberText.h"
#include "Host/QoPresentation/HierarchyBuilder.h"

namespace PresentationEngine {

namespace {

// Turns the candidates of a batch into the sibling nodes of one tree level. ReadGroupingAspects
// fetches the aspect rows that groupings need and no join supplies; PropertyOf finds them for
// ComputePath, so it has to run before paths are computed. Level splits its members by their path
// step at the given depth, makes grouping nodes of the buckets and instance nodes of the rest,
// puts the children of hidden nodes in their place and hands the list to Sort. Decorate,
// ComputePath and Sort share m_scope, and each sets its objects before evaluating a condition.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Other texts as people read them: digit runs by value ("Level 2" before
// "Level 10"), the other bytes as they are.
int DigitRunOrder(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (IsDigit(a[i]) && IsDigit(b[j])) {
      // Leading zeros are skipped but the last digit stays, so "007" compares as "7" and "00" as
      // "0".
      size_t endA = i, endB = j;
      while (endA < a.size() && IsDigit(a[endA])) ++endA;
      while (endB < b.size() && IsDigit(b[endB])) ++endB;
      while (i + 1 < endA && a[i] == '0') ++i;
      while (j + 1 < endB && b[j] == '0') ++j;
      // Without leading zeros the longer run is the larger number, so nothing is converted and no
      // run is too long: "Level 2" and "Level 10" leave runs of 1 and 2 digits, which gives -1.
      // Runs of equal length order by value when compared as bytes.
      if (endA - i != endB - j) return endA - i < endB - j ? -1 : 1;
      if (int const c = a.substr(i, endA - i).compare(b.substr(j, endB - j))) return c < 0 ? -1 : 1;
      i = endA;
      j = endB;
      continue;
    }
    // Compared as unsigned so that bytes above 127 come after ASCII whether or not char is signed.
    if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]) ? -1 : 1;
    ++i;
    ++j;
  }
  if (i < a.size() || j < b.size()) return i < a.size() ? 1 : -1;
  return 0;
}

// Grouping labels in natural order: texts that are numbers by value ("-5.1"
// before "+5.58", "2" before "10"), then the other texts by their digit runs;
// bytes decide between texts that are otherwise alike ("02" and "2").
int NaturalTextOrder(std::string_view a, std::string_view b) {
  double x = 0, y = 0;
  bool const aNumber = NumberText::Read(a, x), bNumber = NumberText::Read(b, y);
  int order = 0;
  // A number goes before a text that is not one, whatever their bytes. Mixing the two comparisons
  // within one pair could make the order contradict itself, which std::sort does not allow.
  if (aNumber != bNumber)
    order = aNumber ? -1 : 1;
  else if (aNumber)
    order = x < y ? -1 : (x > y ? 1 : 0);
  else
    order = DigitRunOrder(a, b);
  if (order != 0) return order;
  int const c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Grouping values in order, NULL ("Not specified") last.
bool ValueLess(ExprValue const& a, ExprValue const& b) {
  // Two NULLs give false both ways and so count as equal, as a strict ordering requires.
  if (a.IsNull() || b.IsNull()) return !a.IsNull() && b.IsNull();
  if (a.GetKind() == ExprValue::Kind::Text && b.GetKind() == ExprValue::Kind::Text)
    return NaturalTextOrder(a.GetText(), b.GetText()) < 0;
  return OrderValues(a, b) < 0;
}

// The value is the first member's step, which lives in the batch: keys are
// not copied per member.
struct BucketKey {
  size_t rank;  // order in which the property first appeared
  ExprValue const* value;
};

// Collects the buckets: values apart exactly when ValueLess holds them apart
// (texts by their bytes), without reading texts as numbers on every step.
struct BucketKeyLess {
  bool operator()(BucketKey const& a, BucketKey const& b) const {
    if (a.rank != b.rank) return a.rank < b.rank;
    if (a.value->IsNull() || b.value->IsNull()) return !a.value->IsNull() && b.value->IsNull();
    return OrderValues(*a.value, *b.value) < 0;
  }
};

struct Bucket {
  PropertyGrouping const* grouping = nullptr;
  // Indexes into the batch's candidates, in the order Level met them.
  std::vector<uint32_t> members;
};

// Whole numbers go out as Int64 rather than through a double, and a value that is neither Bool,
// Text nor Number becomes JSON null, which is what the key of a "Not specified" node holds.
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

// Worked out once per class and then answered from m_classFacts. A class m_env does not find is
// remembered too, with an empty name.
HierarchyBuilder::ClassFacts const& HierarchyBuilder::FactsOf(KynClassId classId) {
  auto found = m_classFacts.find(classId);
  if (found != m_classFacts.end()) return found->second;
  QoClass const* cls = m_env.ClassOf(classId);
  ClassFacts facts{cls ? cls->GetFullName() : Utf8String(),
                   m_db.SchemaData().IsOfClass(classId, m_db.CoreClasses().group)};
  return m_classFacts.emplace(classId, std::move(facts)).first->second;
}

// The first map is keyed by the address of cls, so the name passed in must outlive the builder and
// keep its text; a temporary's address could come back with another name and get the wrong id. The
// second map is keyed by the text, so equal names at different addresses share one schema lookup.
// Failed lookups are remembered as well.
KynClassId HierarchyBuilder::ClassIdOf(ClassName const& cls) {
  // Asked per candidate with the rule set's own names: found by where the name lives first.
  auto const known = m_classIdsByName.find(&cls);
  if (known != m_classIdsByName.end()) return known->second;
  auto const key = std::make_pair(cls.schema, cls.name);
  auto found = m_classIds.find(key);
  if (found == m_classIds.end()) {
    KynClassId const id =
        m_db.Schemas().GetClassId(cls.schema.c_str(), cls.name.c_str(), SchemaLookupMode::ByNameOrAlias);
    found = m_classIds.emplace(key, id).first;
  }
  m_classIdsByName.emplace(&cls, found->second);
  return found->second;
}

bool HierarchyBuilder::IsAspectClass(KynClassId classId) {
  // Static because ClassIdOf remembers names by address.
  static ClassName const aspectClass{"SorkCore", "ElementUniqueAspect"};
  KynClassId const aspect = ClassIdOf(aspectClass);
  return classId != 0 && aspect != 0 && m_db.SchemaData().IsOfClass(classId, aspect);
}

// True means that the candidate has the class, not that the property has a value: out may still be
// NULL. The instance's own class is tried first, then the joined aspects, then those
// ReadGroupingAspects added, and the first match decides. On false, out is left as it was.
bool HierarchyBuilder::PropertyOf(Candidate const& candidate, ClassName const& cls, Utf8String const& property,
                                  Utf8String const& propertyLower, ExprValue& out) {
  KynClassId const classId = ClassIdOf(cls);
  if (classId == 0) return false;
  SchemaCache const& schemas = m_db.SchemaData();
  if (schemas.IsOfClass(candidate.row.classId, classId)) {
    InstanceObject instance(m_env);
    instance.Target(&candidate.row);
    out = instance.GetMember(propertyLower);
    return true;
  }
  for (auto const* aspects : {&candidate.joined, &candidate.groupedAspects})
    for (AspectRow const* aspect : *aspects) {
      if (!aspect || !schemas.IsOfClass(aspect->classId, classId)) continue;
      ExprValue const* value = aspect->Find(property);
      out = value ? *value : ExprValue();
      return true;
    }
  return false;
}

void HierarchyBuilder::ReadGroupingAspects(Batch& batch) {
  // Per node spec: the aspect classes the rule set's levels name that it does not join.
  std::map<NodeSpecification const*, std::vector<KynClassId>> unjoined;
  auto classesOf = [&](Candidate const& candidate) -> std::vector<KynClassId> const& {
    auto found = unjoined.find(candidate.nodeSpec);
    if (found != unjoined.end()) return found->second;
    std::vector<KynClassId> classes;
    auto note = [&](PropertyGrouping const& grouping) {
      KynClassId const classId = ClassIdOf(grouping.className);
      // Only aspects are noted, and each class once, since a second entry would fetch and append
      // the same rows again.
      if (!IsAspectClass(classId) || std::find(classes.begin(), classes.end(), classId) != classes.end()) return;
      // A join on the class or on one derived from it is enough, because PropertyOf accepts
      // derived aspects among the joined rows.
      for (RelatedInstanceJoin const& join : candidate.nodeSpec->joins)
        if (m_db.SchemaData().IsOfClass(ClassIdOf(join.className), classId)) return;
      classes.push_back(classId);
    };
    for (PropertyGrouping const& grouping : m_model.groupings) note(grouping);
    return unjoined.emplace(candidate.nodeSpec, std::move(classes)).first->second;
  };
  std::map<KynClassId, std::vector<uint32_t>> wanted;  // aspect class -> candidates
  for (uint32_t i = 0; i < batch.candidates.size(); ++i) {
    if (batch.candidates[i].nodeSpec->hideNodes) continue;
    for (KynClassId classId : classesOf(batch.candidates[i])) wanted[classId].push_back(i);
  }
  // One read per aspect class serves all its candidates. The result runs parallel to ids and so to
  // indexes: entry k belongs to candidate indexes[k] and is null where that one has no such
  // aspect.
  for (auto const& [classId, indexes] : wanted) {
    std::vector<KynElementId> ids;
    for (uint32_t i : indexes) ids.push_back(batch.candidates[i].row.id);
    std::vector<AspectRow const*> const aspects = m_reader.Aspects(ids, classId, batch.aspects);
    for (size_t k = 0; k < indexes.size(); ++k)
      if (aspects[k]) batch.candidates[indexes[k]].groupedAspects.push_back(aspects[k]);
  }
}

// A node rule's own groupings apply to the instances of their class only (a
// query on several classes groups each by its class). The rule set's levels
// apply to every instance grouped at the first one: an instance without a
// level's aspect has no value there and goes under "Not specified".
void HierarchyBuilder::ComputePath(Candidate& candidate) {
  auto step = [&](PropertyGrouping const& grouping, bool level) {
    ExprValue value;
    if (!PropertyOf(candidate, grouping.className, grouping.propertyName, grouping.propertyLower, value)) {
      // With levels on a property of the element and then on an aspect, an element lacking the
      // aspect gets the path [value, NULL]. One that got no earlier step gets none here either and
      // stays ungrouped.
      if (!level || candidate.path.empty() || !IsAspectClass(ClassIdOf(grouping.className))) return;
    }
    // A failed condition drops the step without leaving a gap, so later steps move up: a
    // candidate's second grouping can stand at depth 0 of its path.
    if (grouping.condition) {
      m_scope.SetThis(&candidate);
      m_scope.SetThisNode(nullptr);
      m_scope.SetParent(nullptr);
      if (!grouping.condition->IsTrue(m_scope)) return;
    }
    value.MakeOwned();  // the step outlives this drawing
    candidate.path.push_back(GroupStep{&grouping, std::move(value)});
  };
  candidate.path.reserve(candidate.rule->groupings.size() + m_model.groupings.size());
  // The rule's own groupings come first and therefore form the outer groups, with the rule set's
  // levels inside them.
  for (PropertyGrouping const& grouping : candidate.rule->groupings) step(grouping, false);
  for (PropertyGrouping const& grouping : m_model.groupings) step(grouping, true);
}

NavNodesList HierarchyBuilder::Level(std::shared_ptr<Batch const> const& batch, std::vector<uint32_t> const& members,
                                     size_t level, NavNodeCPtr const& visibleParent,
                                     std::vector<KynElementId>& hiddenPath) {
  std::map<Utf8String, size_t> ranks;
  std::map<BucketKey, Bucket, BucketKeyLess> buckets;
  std::vector<uint32_t> leaves;
  // Members mostly follow each other with the same grouping: its rank is looked up once per change.
  PropertyGrouping const* rankedGrouping = nullptr;
  size_t rank = 0;
  for (uint32_t index : members) {
    Candidate const& candidate = batch->candidates[index];
    // Hidden candidates are set aside before grouping, so they neither create a group nor count
    // towards one. A path that ends above this depth makes the candidate a leaf here.
    if (candidate.nodeSpec->hideNodes || candidate.path.size() <= level) {
      leaves.push_back(index);
      continue;
    }
    GroupStep const& step = candidate.path[level];
    if (step.grouping != rankedGrouping) {
      // Ranked by property name, not by grouping, so groupings of different classes on the same
      // property share buckets. The node key is likewise made of the name and value alone. Ranks
      // count up from 0 as names appear.
      auto found = ranks.find(step.grouping->propertyName);
      if (found == ranks.end()) found = ranks.emplace(step.grouping->propertyName, ranks.size()).first;
      rankedGrouping = step.grouping;
      rank = found->second;
    }
    Bucket& bucket = buckets[BucketKey{rank, &step.value}];
    // The first member's grouping decides for the whole bucket whether a single item gets a group.
    if (!bucket.grouping) bucket.grouping = step.grouping;
    bucket.members.push_back(index);
  }

  // The few buckets in the order of their labels.
  std::vector<std::pair<BucketKey const*, Bucket*>> ordered;
  for (auto& [key, bucket] : buckets) ordered.emplace_back(&key, &bucket);
  std::sort(ordered.begin(), ordered.end(), [](auto const& a, auto const& b) {
    if (a.first->rank != b.first->rank) return a.first->rank < b.first->rank;
    return ValueLess(*a.first->value, *b.first->value);
  });

  NavNodesList nodes;
  for (auto& [key, bucketPointer] : ordered) {
    Bucket& bucket = *bucketPointer;
    // A lone member is shown as an instance right here, which also skips the deeper steps of its
    // path.
    if (bucket.members.size() == 1 && !bucket.grouping->createGroupForSingleItem) {
      leaves.push_back(bucket.members.front());
      continue;
    }
    nodes.push_back(GroupingNode(batch, std::move(bucket.members), level, visibleParent));
  }
  // Lone members were appended after the other leaves, so sorting by index restores the
  // candidates' order: leaves 1 and 3 followed by lone member 0 become 0, 1, 3.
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
    // The id is on the path only while its own children are drawn, so the same instance may still
    // appear under a sibling. The children get visibleParent, since the hidden node is no node of
    // the tree.
    hiddenPath.push_back(id);
    NavNodesList children = InstanceChildren(Parent{batch, index}, visibleParent, hiddenPath);
    hiddenPath.pop_back();
    nodes.insert(nodes.end(), children.begin(), children.end());
  }
  // Sorted only now, so that children of hidden nodes take their place among the other instances.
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
  // The view points at the label being built, so rules evaluated in Decorate see its current text.
  // data may therefore be moved only after Decorate returns.
  view.label = &data.label;
  Decorate(data, view, &candidate);
  auto context = std::make_shared<NodeContext>();
  context->parent = visibleParent;
  // Sharing the batch keeps the candidate index valid for as long as the node lives.
  context->batch = batch;
  context->candidate = index;
  return NavNodeCPtr(new DrawnNode(std::move(data), std::move(context)));
}

NavNodeCPtr HierarchyBuilder::GroupingNode(std::shared_ptr<Batch const> const& batch, std::vector<uint32_t> members,
                                           size_t level, NavNodeCPtr const& visibleParent) {
  // Members must not be empty. Any member would do, as they share property name and value at this
  // depth, but the first is also the one whose grouping Level consulted.
  GroupStep const& step = batch->candidates[members.front()].path[level];
  NavNode::Data data;
  NodeView view;
  view.label = &data.label;
  view.grouping = step.grouping;
  view.groupingValue = &step.value;
  Decorate(data, view, nullptr);
  auto context = std::make_shared<NodeContext>();
  context->parent = visibleParent;
  context->batch = batch;
  context->grouping = true;
  context->members = std::move(members);
  context->level = level;
  return NavNodeCPtr(new DrawnNode(std::move(data), std::move(context)));
}

// A null candidate means a grouping node, whose view must then carry grouping and groupingValue.
// Defaults are filled in first, so that the overrides can read them and a node without a matching
// rule still has a label.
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
    if (step.value.IsNull())
      data.label = NotSpecifiedLabel;
    else if (step.value.GetKind() == ExprValue::Kind::Text && step.value.GetText().empty())
      data.label = EmptyTextLabel;
    else
      data.label = step.value.ToText();
    data.imageId = step.grouping->imageId;
  }

  m_scope.SetThis(candidate);
  m_scope.SetParent(nullptr);
  m_scope.SetThisNode(&view);
  // The low bit marks instances, so no class id can collide with the 0 of grouping nodes: class 5
  // gives 11.
  uint64_t const nodeClass = candidate ? (uint64_t(candidate->row.classId) << 1) | 1 : 0;
  for (size_t i = 0; i < m_model.labelOverrides.size(); ++i) {
    LabelOverride const& rule = m_model.labelOverrides[i];
    if (!Holds(rule.condition, m_labelConditions, i, m_model.labelOverrides.size(), nodeClass)) continue;
    // An empty result keeps the default label, yet the rule still counts as the one that matched:
    // its description applies and later rules are not tried.
    Utf8String const label = rule.label ? rule.label->Evaluate(m_scope).ToText() : Utf8String();
    if (!label.empty()) data.label = label;
    if (rule.description) data.description = rule.description->Evaluate(m_scope).ToText();
    break;
  }
  // Runs after the label overrides, so image rules that read the label see the overridden one.
  for (size_t i = 0; i < m_model.imageOverrides.size(); ++i) {
    ImageIdOverride const& rule = m_model.imageOverrides[i];
    if (!Holds(rule.condition, m_imageConditions, i, m_model.imageOverrides.size(), nodeClass)) continue;
    if (rule.imageId) data.imageId = rule.imageId->Evaluate(m_scope).ToText();
    break;
  }
  // The view belongs to the caller and is about to go, so the scope must not keep pointing at it.
  m_scope.SetThis(nullptr);
  m_scope.SetThisNode(nullptr);
}

// A condition that reads only the node's kind and class has one answer per nodeClass, kept at the
// rule's index as -1 for not yet asked, 0 or 1. Labels and images need separate memos because
// their indexes count different lists.
bool HierarchyBuilder::Holds(ExpressionCPtr const& condition, ConditionMemo& memo, size_t index, size_t count,
                             uint64_t nodeClass) {
  if (!condition) return true;
  if (!condition->ReadsOnlyNodeKindAndClass()) return condition->IsTrue(m_scope);
  // Neighbouring nodes are often of one class, so the last row is kept at hand and the map is
  // searched only on a change.
  if (!memo.last || memo.lastClass != nodeClass) {
    memo.last = &memo.byClass[nodeClass];
    memo.lastClass = nodeClass;
  }
  std::vector<int8_t>& known = *memo.last;
  if (known.size() != count) known.assign(count, -1);
  if (known[index] < 0) known[index] = condition->IsTrue(m_scope) ? 1 : 0;
  return known[index] == 1;
}

void HierarchyBuilder::Sort(NavNodesList& nodes) {
  if (m_model.sortings.empty() || nodes.size() < 2) return;
  // The first rule that fits an instance claims it, and later rules leave it where it is. Grouping
  // nodes are never claimed.
  std::vector<bool> claimed(nodes.size(), false);
  for (SortingRule const& rule : m_model.sortings) {
    std::vector<size_t> positions;
    std::vector<std::pair<ExprValue, NavNodeCPtr>> sorted;
    for (size_t i = 0; i < nodes.size(); ++i) {
      if (claimed[i] || !nodes[i]->IsInstanceNode()) continue;
      NodeContext const* context = ContextOf(*nodes[i]);
      Candidate const& candidate = context->batch->candidates[context->candidate];
      ExprValue value;
      if (!PropertyOf(candidate, rule.className, rule.propertyName, rule.propertyLower, value)) continue;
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
      // Descending order swaps the test instead of reversing the result, so equal values keep
      // their order both ways.
      return rule.ascending ? order < 0 : order > 0;
    });
    if (positions.empty()) continue;
    // The sorted nodes stand together where the first of them stood; the
    // others keep their order around them.
    NavNodesList reordered;
    // Claims have to move with their nodes, or the next rule would skip the wrong ones. For G, b,
    // x, a with b and a claimed, positions are 1 and 3, the nodes become G, a, b, x and the claims
    // false, true, true, false.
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
