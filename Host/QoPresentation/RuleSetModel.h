// The parsed form of a presentation rule set: node rules with their
// specifications, grouping, sorting, label and image customisations, user
// settings. Built once by the reader and never changed afterwards.
#pragma once

#include <memory>
#include <set>
#include <vector>

#include "Host/QoPresentation/Expression.h"
#include "Host/QoPresentation/NodeRuleIndex.h"

namespace PresentationEngine {

// A class named in a rule: schema and class name.
struct ClassName {
  Utf8String schema;
  Utf8String name;
};

enum class Direction { Forward, Backward };

// <RelatedInstance>: an instance joined to each node instance under an alias
// (the aspect of an element, read through ElementOwnsUniqueAspect).
struct RelatedInstanceJoin {
  ClassName relationship;
  ClassName className;
  Direction direction = Direction::Forward;
  Utf8String alias;       // as written
  Utf8String aliasLower;  // as the expressions see it
};

// <PropertyGroup> inside a <GroupingRule>: group instances of className by a property.
struct PropertyGrouping {
  ClassName className;
  Utf8String propertyName;
  Utf8String propertyLower;
  bool createGroupForSingleItem = true;
  Utf8String imageId;
  ExpressionCPtr condition;  // null = always
};

enum class SpecificationKind { InstancesOfSpecificClasses, RelatedInstances };

struct NodeSpecification {
  SpecificationKind kind = SpecificationKind::InstancesOfSpecificClasses;
  std::vector<ClassName> classes;        // ClassNames or RelatedClassNames
  std::vector<ClassName> relationships;  // RelatedInstances only
  Direction direction = Direction::Forward;
  ExpressionCPtr instanceFilter;  // null = every instance
  FilterHint filterHint;          // what the filter says of the instance
  bool polymorphic = true;        // derived classes count too
  bool hideNodes = false;         // HideNodesInHierarchy
  bool groupByClass = false;
  bool groupByLabel = false;
  std::vector<RelatedInstanceJoin> joins;
};

// <RootNodeRule> or <ChildNodeRule>.
struct NodeRule {
  ExpressionCPtr condition;  // null = always
  std::vector<NodeSpecification> specifications;
  std::vector<PropertyGrouping> groupings;  // nested rules, before the global ones
};

struct SortingRule {
  ClassName className;
  Utf8String propertyName;
  Utf8String propertyLower;
  bool ascending = true;
  ExpressionCPtr condition;
};

struct LabelOverride {
  ExpressionCPtr condition;
  ExpressionCPtr label;        // null = keep the label
  ExpressionCPtr description;  // null = keep the description
};

struct ImageIdOverride {
  ExpressionCPtr condition;
  ExpressionCPtr imageId;
};

struct UserSettingItem {
  Utf8String id;
  Utf8String label;
  Utf8String defaultValue;
};

// Read and kept, not drawn: what the content view of a selected node shows.
struct ContentRule {
  ExpressionCPtr condition;
};

struct RuleSetModel {
  Utf8String ruleSetId;
  int versionMajor = 1;
  int versionMinor = 0;
  Utf8String supportedSchemas;
  std::vector<NodeRule> rootRules;
  std::vector<NodeRule> childRules;
  // Which of those rules to try under a parent; built once the rules are read.
  NodeRuleIndex rootRuleIndex;
  NodeRuleIndex childRuleIndex;
  std::vector<PropertyGrouping> groupings;
  std::vector<SortingRule> sortings;
  std::vector<LabelOverride> labelOverrides;
  std::vector<ImageIdOverride> imageOverrides;
  std::vector<UserSettingItem> userSettings;
  std::vector<ContentRule> contentRules;
  // Lower-case names of every member the expressions read and every property
  // grouped or sorted by: what the engine keeps of each aspect.
  std::set<Utf8String> referencedNames;
};

}  // namespace PresentationEngine
