// Reading rule sets: every text the library writes and the host's own rule
// set are read; texts the engine cannot draw as written give null.
#include <gtest/gtest.h>

#include "Clustrel/host/QoPresentation.h"
#include "Host/QoPresentation/CustomGroupRuleSet.h"
#include "Host/QoPresentation/ParsedRuleSet.h"
#include "Host/QoPresentation/RuleSetModel.h"
#include "Host/QoPresentation/RuleSetReader.h"
#include "presentation/LibraryRuleSets.h"

namespace {

using PresentationEngine::RuleSetModel;

// Builds one condition as the nested JSON that the group tree rule-set writers take. The class and
// the operator are fixed, so calls differ only in property, value and logical link:
// PartQuery("Zone", "North", "Or") asks for Zone equal to North and stores Or under
// Condition.LogicalValue.
Json::Value PartQuery(char const* property, char const* value, char const* logical = "And") {
  Json::Value query(Json::objectValue);
  query["QoClass"]["QoClassName"] = "ConstructionPartInfo";
  query["QoProperty"]["QoPropertyName"] = property;
  query["Operator"] = "Equal";
  query["Value"] = value;
  query["Condition"]["LogicalValue"] = logical;
  return query;
}

// Dereferences the pointer without a check, so a test must first assert that the rule set was
// read.
RuleSetModel const& ModelOf(PresentationRuleSetPtr const& ruleset) { return PresentationEngine::ModelOf(*ruleset); }

TEST(RuleSetReaderTest, ReadsTheGeneratedRuleSet) {
  // Both properties belong to ConstructionPartInfo, so the checks below expect a single join of
  // that class, yet one grouping for each property.
  PresentationRuleSetPtr const ruleset = PresentationRuleSet::ReadFromXmlString(
      LibraryRuleSets::GeneratedRuleSetText(42, {{"ConstructionPartInfo", "Level"}, {"ConstructionPartInfo", "Zone"}}));
  ASSERT_TRUE(ruleset);
  EXPECT_EQ("GeneratedClx42", ruleset->GetRuleSetId());
  EXPECT_EQ(1, ruleset->GetVersionMajor());
  EXPECT_EQ(3, ruleset->GetVersionMinor());
  EXPECT_EQ("ConstructionPlanning,SorkCore,voDesignData", ruleset->GetSupportedSchemas());
  RuleSetModel const& model = ModelOf(ruleset);
  // The size checks before an index are ASSERTs: a failed ASSERT leaves the test, where an EXPECT
  // would go on and index an empty vector.
  ASSERT_EQ(1u, model.rootRules.size());
  ASSERT_EQ(1u, model.rootRules[0].specifications.size());
  auto const& root = model.rootRules[0].specifications[0];
  ASSERT_EQ(1u, root.classes.size());
  EXPECT_EQ("ConstructionPart", root.classes[0].name);
  ASSERT_EQ(1u, root.joins.size());
  EXPECT_EQ("ConstructionPartInfo", root.joins[0].className.name);
  // The alias is checked in lower case, the form in which the model holds it in this field.
  EXPECT_EQ("info", root.joins[0].aliasLower);
  EXPECT_EQ(2u, model.childRules.size());
  // Groupings must keep the order in which the properties were passed, Level before Zone.
  ASSERT_EQ(2u, model.groupings.size());
  EXPECT_EQ("Level", model.groupings[0].propertyName);
  EXPECT_EQ("Zone", model.groupings[1].propertyName);
  EXPECT_EQ(2u, model.labelOverrides.size());
  EXPECT_EQ(3u, model.imageOverrides.size());
  // Only what the rules read is kept of each aspect, under the exact names.
  EXPECT_TRUE(model.referencedNames.count("Level") && model.referencedNames.count("Zone"));
  // The names are case-sensitive, so "level" must be absent although "Level" is present.
  // "Material" stands for a property that was not asked for. Either one being found fails the
  // check.
  EXPECT_FALSE(model.referencedNames.count("level") || model.referencedNames.count("Material"));
}

// An empty property list still gives a text that the reader accepts: the result is a rule set
// without root rules, not a null pointer. The empty text in the refusal test is a different case
// and gives null.
TEST(RuleSetReaderTest, ReadsTheEmptyRuleSetOfAGeneratedGroupWithoutProperties) {
  PresentationRuleSetPtr const ruleset =
      PresentationRuleSet::ReadFromXmlString(LibraryRuleSets::GeneratedRuleSetText(0, {}));
  ASSERT_TRUE(ruleset);
  EXPECT_EQ("", ruleset->GetRuleSetId());
  EXPECT_TRUE(ModelOf(ruleset).rootRules.empty());
}

TEST(RuleSetReaderTest, ReadsTheGroupTreeRuleSetInBothShapesAndItsSearchVariant) {
  // The second condition carries "Or", so the texts are written and read with both kinds of
  // logical link.
  Json::Value queries(Json::arrayValue);
  queries.append(PartQuery("Level", "L1"));
  queries.append(PartQuery("Zone", "North", "Or"));
  // The counts are what the model must hold after reading; they pin the shape of each text without
  // comparing its wording.
  struct Case {
    char const* name;
    Utf8String text;
    char const* id;
    size_t rootRules, childRules, sortings;
  };
  // The first two shapes share one id for group 7, while the search variant has an id of its own.
  // The search text also has one child rule fewer than the same queries read without the search
  // flag, 3 against 4.
  Case const cases[] = {
      {"own query", LibraryRuleSets::OwnQueryRuleSetText(7, queries), "AdvancedQueryClx7", 2, 2, 0},
      {"queries below", LibraryRuleSets::QueriesBelowRuleSetText(7, {{"guid-1", queries}}, false), "AdvancedQueryClx7",
       1, 4, 1},
      {"search", LibraryRuleSets::QueriesBelowRuleSetText(7, {{"guid-1", queries}}, true), "AdvancedQueryClxSearch7", 1,
       3, 1},
  };
  for (Case const& c : cases) {
    // Adds the case name to each failure reported in this round of the loop, since the line number
    // alone would not tell which row failed.
    SCOPED_TRACE(c.name);
    std::shared_ptr<RuleSetModel const> model;
    HostStatus const status = PresentationEngine::ReadRuleSet(c.text, model);
    // A null model is the sign of refusal, and the status message then says why. Being an ASSERT,
    // it ends the whole test, so the rows after a failing one are not tried.
    ASSERT_TRUE(model) << status.Message();
    EXPECT_EQ(c.id, model->ruleSetId);
    EXPECT_EQ(c.rootRules, model->rootRules.size());
    EXPECT_EQ(c.childRules, model->childRules.size());
    EXPECT_EQ(c.sortings, model->sortings.size());
    // These two checks hold for all three shapes, so they are written here and not as columns of
    // the table.
    ASSERT_EQ(1u, model->userSettings.size());
    EXPECT_EQ("customGroupID", model->userSettings[0].id);
    EXPECT_EQ(3u, model->contentRules.size());
  }
}

// The host's own text goes through the same ReadRuleSet as the library's texts, so a change to the
// reader that breaks it shows up here.
TEST(RuleSetReaderTest, ReadsTheHostCustomGroupRuleSet) {
  std::shared_ptr<RuleSetModel const> model;
  HostStatus const status = PresentationEngine::ReadRuleSet(PresentationEngine::CustomGroupRuleSetXml(), model);
  ASSERT_TRUE(model) << status.Message();
  EXPECT_EQ("CustomGroup", model->ruleSetId);
  EXPECT_EQ(2u, model->sortings.size());
}

// A rule set around one rule, for the refusal cases.
Utf8String Around(char const* rules) {
  // The first literal is wrapped in Utf8String because two plain character pointers cannot be
  // added. The rules are inserted unescaped, so the caller writes finished XML; that is also how
  // the bare ampersand case reaches the parser.
  return Utf8String(R"(<?xml version="1.0" encoding="utf-8"?><PresentationRuleSet RuleSetId="T">)") + rules +
         "</PresentationRuleSet>";
}

// Each text must be refused through both entry points: ReadRuleSet leaves the model null and gives
// a message, and ReadFromXmlString returns null.
TEST(RuleSetReaderTest, RefusesWhatCannotBeDrawnAsWritten) {
  struct Case {
    char const* name;
    Utf8String text;
  };
  // The rows go from broken XML through unknown elements and unparsable expressions to well-formed
  // rules that the engine does not support. Made-up names such as A:B are not the reason for a
  // refusal: the escaped text after the loop uses A:B too and is read.
  Case const cases[] = {
      {"empty text", ""},
      {"not XML", "this is not a rule set"},
      {"a bare ampersand",
       Around(
           R"(<RootNodeRule><InstancesOfSpecificClasses ClassNames="A:B" InstanceFilter='this.Zone = "M&E"'/></RootNodeRule>)")},
      {"unclosed element", Around("<RootNodeRule>")},
      {"another root", R"(<RuleSet RuleSetId="T"/>)"},
      {"unknown rule", Around("<CheckBoxRule/>")},
      {"unknown node spec", Around(R"(<RootNodeRule><AllInstances/></RootNodeRule>)")},
      {"filter that does not parse",
       Around(
           R"(<RootNodeRule><InstancesOfSpecificClasses ClassNames="A:B" InstanceFilter="this.X = = 1"/></RootNodeRule>)")},
      {"condition that does not parse", Around(R"(<ChildNodeRule Condition="ParentNode."/>)")},
      {"label that does not parse", Around(R"(<LabelOverride Condition="TRUE" Label="(this.UserLabel"/>)")},
      {"not a boolean",
       Around(
           R"(<RootNodeRule><InstancesOfSpecificClasses ClassNames="A:B" HideNodesInHierarchy="yes"/></RootNodeRule>)")},
      {"class without name",
       Around(R"(<RootNodeRule><InstancesOfSpecificClasses ClassNames="ConstructionPlanning:"/></RootNodeRule>)")},
      {"class without schema",
       Around(R"(<RootNodeRule><InstancesOfSpecificClasses ClassNames="CustomGroup"/></RootNodeRule>)")},
      {"no classes", Around(R"(<RootNodeRule><InstancesOfSpecificClasses/></RootNodeRule>)")},
      {"a relationship the engine cannot follow",
       Around(
           R"(<ChildNodeRule><RelatedInstances RelationshipClassNames="SorkCore:ElementRefersToElements"/></ChildNodeRule>)")},
      {"a join the engine cannot make",
       Around(
           R"(<RootNodeRule><InstancesOfSpecificClasses ClassNames="A:B"><RelatedInstance RelationshipName="SorkCore:ElementOwnsChildElements" ClassName="A:C" Alias="X"/></InstancesOfSpecificClasses></RootNodeRule>)")},
      {"a join without alias",
       Around(
           R"(<RootNodeRule><InstancesOfSpecificClasses ClassNames="A:B"><RelatedInstance RelationshipName="SorkCore:ElementOwnsUniqueAspect" ClassName="A:C"/></InstancesOfSpecificClasses></RootNodeRule>)")},
      {"a join without relationship",
       Around(
           R"(<RootNodeRule><InstancesOfSpecificClasses ClassNames="A:B"><RelatedInstance RelationshipName="" ClassName="A:C" Alias="X"/></InstancesOfSpecificClasses></RootNodeRule>)")},
      {"grouping by class",
       Around(R"(<RootNodeRule><InstancesOfSpecificClasses ClassNames="A:B" GroupByClass="true"/></RootNodeRule>)")},
      {"a direction that is none",
       Around(
           R"(<ChildNodeRule><RelatedInstances RelationshipClassNames="SorkCore:ElementGroupsMembers" RequiredDirection="Both"/></ChildNodeRule>)")},
      {"grouping rule without class",
       Around(R"(<GroupingRule SchemaName="voDesignData"><PropertyGroup PropertyName="Level"/></GroupingRule>)")},
      {"property group without property",
       Around(R"(<GroupingRule SchemaName="A" ClassName="B"><PropertyGroup/></GroupingRule>)")},
      {"sorting rule without property", Around(R"(<SortingRule SchemaName="A" ClassName="B"/>)")},
      {"setting without id", Around(R"(<UserSettings><UserSettingsItem Label="x"/></UserSettings>)")},
      {"generated rule set of an unknown class",
       LibraryRuleSets::GeneratedRuleSetText(42, {{"SomethingElseInfo", "Level"}})},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared inside the loop so that each case starts with a null model and cannot be judged by
    // the result of the one before.
    std::shared_ptr<RuleSetModel const> model;
    HostStatus const status = PresentationEngine::ReadRuleSet(c.text, model);
    EXPECT_FALSE(model);
    EXPECT_FALSE(status.Message().empty());
    EXPECT_FALSE(PresentationRuleSet::ReadFromXmlString(c.text));
  }
  // The same rule set with the ampersand escaped is read.
  EXPECT_TRUE(PresentationRuleSet::ReadFromXmlString(Around(
      R"(<RootNodeRule><InstancesOfSpecificClasses ClassNames="A:B" InstanceFilter='this.Zone = "M&amp;E"'/></RootNodeRule>)")));
}

// A name without a schema takes the schema of the nearest name before it. In "A:X;B:Y,Z", X
// belongs to A, Y switches to B and Z inherits B, giving "A:X B:Y B:Z". A lone "X" has nothing to
// inherit and is refused, and so is an empty entry, as in "A:X,".
TEST(RuleSetReaderTest, ClassListsCarryTheirSchemaForward) {
  struct Case {
    char const* text;
    char const* expected;  // "schema:name" joined by blanks; null = refused
  };
  Case const cases[] = {
      {"ConstructionPlanning:ConstructionPart", "ConstructionPlanning:ConstructionPart"},
      {"ConstructionPlanning:ConstructionPart,ConstructionAssembly,CustomGroup",
       "ConstructionPlanning:ConstructionPart ConstructionPlanning:ConstructionAssembly "
       "ConstructionPlanning:CustomGroup"},
      {" SorkCore : ElementGroupsMembers , ElementOwnsChildElements ",
       "SorkCore:ElementGroupsMembers SorkCore:ElementOwnsChildElements"},
      {"A:X;B:Y,Z", "A:X B:Y B:Z"},
      {"A:X,B:Y", "A:X B:Y"},
      {"", nullptr},
      {"A:", nullptr},
      {"X", nullptr},
      {"A:X,", nullptr},
      {"A:X,,Y", nullptr},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<PresentationEngine::ClassName> names;
    bool const read = PresentationEngine::ParseClassNames(c.text, names);
    // Whether an expected text is given must agree with whether the list was read. Past this
    // ASSERT and the next line, c.expected is therefore not null and can be compared.
    ASSERT_EQ(c.expected != nullptr, read);
    if (!read) continue;
    Utf8String joined;
    // The blank is added only before the second and later names, so "A:X,B:Y" joins to "A:X B:Y"
    // with none at either end.
    for (auto const& name : names) joined += (joined.empty() ? "" : " ") + name.schema + ":" + name.name;
    EXPECT_EQ(c.expected, joined);
  }
}

}  // namespace

namespace {

// A reader that used stack for every level without a limit could crash the whole test program here
// instead of failing one check.
TEST(RuleSetReaderTest, DeeplyNestedSettingsAreRefusedWithoutExhaustingTheStack) {
  Utf8String settings;
  // Opening and closing tags are equal in number, so the text is well formed and its depth is what
  // sets it apart.
  for (int i = 0; i < 100000; ++i) settings += "<UserSettings>";
  for (int i = 0; i < 100000; ++i) settings += "</UserSettings>";
  EXPECT_FALSE(PresentationRuleSet::ReadFromXmlString(Around(settings.c_str())));
  // Two levels are still read, which shows that nesting as such is allowed and only excessive
  // depth is refused.
  EXPECT_TRUE(PresentationRuleSet::ReadFromXmlString(
      Around(R"(<UserSettings><UserSettings><UserSettingsItem Id="a"/></UserSettings></UserSettings>)")));
}

}  // namespace
