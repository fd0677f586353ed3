// Collecting the candidates of a level and replacing hidden nodes by their
// children. Grouping and decoration of the nodes is in NodeDecoration.cpp.
#include "Host/QoPresentation/HierarchyBuilder.h"

#include <algorithm>
#include <unordered_set>

#include "Host/QoPresentation/ParsedRuleSet.h"

namespace PresentationEngine {

namespace {

// Turns one parent, or none for the root level, into a batch of candidate instances and hands it
// to Level for the nodes. Control runs from RootNodes or ChildrenOf through InstanceChildren to
// Collect, which tests the rules and has CollectSpecification read, join and filter rows.
// Candidates point into the rule set and the batch's aspects, so the batch owns both. Rule
// conditions and instance filters share m_scope, so its parent, node and instance are set before
// an expression is evaluated.
bool Named(ClassName const& relationship, char const* name) { return relationship.name == name; }

// The rules of the level below parentView (null: the root level) worth trying.
std::vector<uint32_t> RulesToTry(HostDb& db, RuleSetModel const& model, NodeView const* parentView) {
  // The rules and the index must come from the same side, since the positions returned are used as
  // subscripts into that list.
  std::vector<NodeRule> const& rules = parentView ? model.childRules : model.rootRules;
  NodeRuleIndex const& index = parentView ? model.childRuleIndex : model.rootRuleIndex;
  std::string_view parentClassName;
  if (parentView && parentView->isInstance && parentView->row)
    if (QoClass const* cls = db.Schemas().GetClass(parentView->row->classId)) parentClassName = cls->GetName();
  return index.RulesToTry(parentView, parentClassName, rules.size());
}

}  // namespace

// Asks the rule index alone, without testing conditions or reading rows, so true means only that
// children are possible.
bool HierarchyBuilder::MayHaveChildren(HostDb& db, NodeContext const& context) {
  if (context.grouping || !context.batch || !context.Ruleset()) return true;
  NodeView parentView;
  parentView.isInstance = true;
  parentView.row = &context.batch->candidates[context.candidate].row;
  return !RulesToTry(db, ModelOf(*context.Ruleset()), &parentView).empty();
}

// The ruleset must not be null. Members are initialised in their declared order, and each leans on
// earlier ones: m_model refers into the rule set m_ruleset keeps, m_reader into m_model, m_env
// into both, and m_scope into m_env.
HierarchyBuilder::HierarchyBuilder(HostDb& db, PresentationRuleSetPtr ruleset, Utf8String rulesetId,
                                   std::map<Utf8String, Utf8String> settings)
    : m_db(db),
      m_ruleset(std::move(ruleset)),
      m_model(ModelOf(*m_ruleset)),
      m_rulesetId(std::move(rulesetId)),
      m_reader(db, m_model.referencedNames),
      m_env{db, m_reader, m_model, std::move(settings)},
      m_scope(m_env) {}

NavNodesList HierarchyBuilder::RootNodes() {
  std::vector<KynElementId> hiddenPath;
  return InstanceChildren(Parent{}, nullptr, hiddenPath);
}

NavNodesList HierarchyBuilder::ChildrenOf(NavNode const& node) {
  NodeContext const* context = ContextOf(node);
  if (!context || !context->batch || context->RulesetId() != m_rulesetId) return {};
  NavNodeCPtr const self(&node);
  std::vector<KynElementId> hiddenPath;
  // A group needs no new query: its members are positions in the batch it was drawn from, and the
  // next grouping level starts one step further along their paths.
  if (context->grouping) return Level(context->batch, context->members, context->level + 1, self, hiddenPath);
  Parent const parent{context->batch, context->candidate};
  hiddenPath.push_back(parent.Row()->id);
  return InstanceChildren(parent, self, hiddenPath);
}

// The parent decides which rules apply and which rows are read, while visibleParent is the node
// the results hang under; the two differ when the parent is hidden.
NavNodesList HierarchyBuilder::InstanceChildren(Parent const& parent, NavNodeCPtr const& visibleParent,
                                                std::vector<KynElementId>& hiddenPath) {
  NodeView parentView;
  InstanceRow const* parentRow = parent.Row();
  if (parentRow) {
    parentView.isInstance = true;
    parentView.row = parentRow;
  }
  std::shared_ptr<Batch> batch = Collect(parentRow ? &parentView : nullptr);
  if (batch->candidates.empty()) return {};
  // Level takes candidates by position, so three candidates start as members 0, 1 and 2.
  std::vector<uint32_t> all(batch->candidates.size());
  for (uint32_t i = 0; i < all.size(); ++i) all[i] = i;
  return Level(batch, all, 0, visibleParent, hiddenPath);
}

std::shared_ptr<Batch> HierarchyBuilder::Collect(NodeView const* parentView) {
  auto batch = std::make_shared<Batch>();
  batch->rulesetId = m_rulesetId;
  batch->ruleset = m_ruleset;
  std::vector<NodeRule> const& rules = parentView ? m_model.childRules : m_model.rootRules;
  // Each rule that holds adds its candidates, and nothing removes duplicates between rules: an
  // instance two rules yield appears twice.
  for (uint32_t const position : RulesToTry(m_db, m_model, parentView)) {
    NodeRule const& rule = rules[position];
    if (rule.condition) {
      // A rule's condition is about the parent, before any candidate exists, so no instance or
      // node may be left in the scope.
      m_scope.SetThis(nullptr);
      m_scope.SetThisNode(nullptr);
      m_scope.SetParent(parentView);
      if (!rule.condition->IsTrue(m_scope)) continue;
    }
    for (NodeSpecification const& nodeSpec : rule.specifications)
      CollectSpecification(rule, nodeSpec, parentView, *batch);
  }
  // Runs once all candidates are in and before the paths, because a path's values may come from
  // these aspects.
  ReadGroupingAspects(*batch);
  for (Candidate& candidate : batch->candidates)
    if (!candidate.nodeSpec->hideNodes) ComputePath(candidate);
  return batch;
}

void HierarchyBuilder::CollectSpecification(NodeRule const& rule, NodeSpecification const& nodeSpec,
                                            NodeView const* parentView, Batch& batch) {
  std::vector<InstanceRow> rows;
  if (nodeSpec.kind == SpecificationKind::InstancesOfSpecificClasses) {
    rows = RowsOfClasses(nodeSpec, parentView);
  } else if (parentView && parentView->isInstance) {
    rows = RelatedRows(nodeSpec, *parentView->row);
  }
  if (rows.empty()) return;

  // Indexed by join and then by row: joined[1][4] is the second join's aspect for the fifth row,
  // or null. The ids therefore have to keep the order of rows.
  std::vector<std::vector<AspectRow const*>> joined;
  if (!nodeSpec.joins.empty()) {
    std::vector<KynElementId> ids(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) ids[i] = rows[i].id;
    for (RelatedInstanceJoin const& join : nodeSpec.joins)
      joined.push_back(m_reader.Aspects(ids, ClassIdOf(join.className), batch.aspects));
  }

  m_scope.SetParent(parentView);
  m_scope.SetThisNode(nullptr);
  if (batch.candidates.empty()) batch.candidates.reserve(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    Candidate candidate;
    // The row is moved out here, before the filter, so rows[i] must not be read after this.
    candidate.row = std::move(rows[i]);
    candidate.rule = &rule;
    candidate.nodeSpec = &nodeSpec;
    for (auto const& perJoin : joined) candidate.joined.push_back(perJoin[i]);
    if (nodeSpec.instanceFilter) {
      // The filter runs after the joins are attached, so it can read them. A missing aspect does
      // not drop the row by itself.
      m_scope.SetThis(&candidate);
      if (!nodeSpec.instanceFilter->IsTrue(m_scope)) continue;
    }
    batch.candidates.push_back(std::move(candidate));
  }
  // The scope still points at a candidate local to the loop, which is gone by now.
  m_scope.SetThis(nullptr);
}

std::vector<InstanceRow> HierarchyBuilder::RowsOfClasses(NodeSpecification const& nodeSpec,
                                                         NodeView const* parentView) {
  std::vector<KynClassId> const classIds = ClassIds(nodeSpec.classes, nodeSpec.polymorphic);
  // The filter names the instance or its parent: read only those rows rather
  // than every instance of the classes (a tree of groups asks this per group).
  std::vector<InstanceRow> rows;
  // A hint only narrows what is read; CollectSpecification still applies the whole filter to the
  // rows.
  switch (nodeSpec.filterHint.kind) {
    case FilterHint::Kind::IdEquals: {
      InstanceRow row;
      if (nodeSpec.filterHint.id > 0 && m_reader.Row(static_cast<KynElementId>(nodeSpec.filterHint.id), row))
        rows.push_back(std::move(row));
      break;
    }
    case FilterHint::Kind::ChildOfParent:
      if (parentView && parentView->isInstance) rows = m_reader.Children(parentView->row->id);
      break;
    case FilterHint::Kind::None:
      return m_reader.RowsOfClasses(classIds);
  }
  std::vector<InstanceRow> kept;
  // Rows found by id or by parent can be of any class, so they are checked here. The binary search
  // relies on ClassIds returning sorted ids.
  for (InstanceRow& row : rows)
    if (std::binary_search(classIds.begin(), classIds.end(), row.classId)) kept.push_back(std::move(row));
  return kept;
}

std::vector<InstanceRow> HierarchyBuilder::RelatedRows(NodeSpecification const& nodeSpec,
                                                       InstanceRow const& parent) {
  std::vector<InstanceRow> rows;
  bool const forward = nodeSpec.direction == Direction::Forward;
  for (ClassName const& relationship : nodeSpec.relationships) {
    std::vector<InstanceRow> some;
    // Relationships are matched by name without their schema, and one with another name adds no
    // rows.
    if (Named(relationship, "ElementOwnsChildElements")) {
      if (forward) {
        some = m_reader.Children(parent.id);
      } else {
        InstanceRow owner;
        // Going backward gives at most one row; a parentId of 0 gives none, as the reader refuses
        // it.
        if (m_reader.Row(parent.parentId, owner)) some.push_back(std::move(owner));
      }
    } else if (Named(relationship, "ElementGroupsMembers")) {
      some = forward ? m_reader.Members(parent.id) : m_reader.GroupsOf(parent.id);
    }
    rows.insert(rows.end(), std::make_move_iterator(some.begin()), std::make_move_iterator(some.end()));
  }
  std::unordered_set<KynClassId> allowed;
  if (!nodeSpec.classes.empty())
    for (KynClassId id : ClassIds(nodeSpec.classes, nodeSpec.polymorphic)) allowed.insert(id);
  // Sorting brings an instance reached through several relationships together, so comparing with
  // the last kept row is enough: ids 7, 4, 9, 7 become 4, 7, 9.
  std::sort(rows.begin(), rows.end(), [](InstanceRow const& a, InstanceRow const& b) { return a.id < b.id; });
  std::vector<InstanceRow> kept;
  for (InstanceRow& row : rows) {
    if (!kept.empty() && kept.back().id == row.id) continue;
    // Tests the named classes, not whether allowed is empty: if none of the names resolves, no row
    // passes, whereas naming no classes lets all pass.
    if (!nodeSpec.classes.empty() && !allowed.count(row.classId)) continue;
    kept.push_back(std::move(row));
  }
  return kept;
}

std::vector<KynClassId> HierarchyBuilder::ClassIds(std::vector<ClassName> const& names, bool polymorphic) const {
  std::vector<KynClassId> ids;
  for (ClassName const& name : names) {
    KynClassId const id =
        m_db.Schemas().GetClassId(name.schema.c_str(), name.name.c_str(), SchemaLookupMode::ByNameOrAlias);
    if (id == 0) continue;
    if (polymorphic) {
      for (KynClassId derived : m_db.SchemaData().ClassAndDerived(id)) ids.push_back(derived);
    } else {
      ids.push_back(id);
    }
  }
  // Naming a base class and its derived class can list an id twice: 10, 11, 11 becomes 10, 11.
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

}  // namespace PresentationEngine
