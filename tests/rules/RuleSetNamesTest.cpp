// Class and property names in the drawn trees: names as real imports carry
// them (apostrophes, trailing blanks, umlauts) group and find their parts, and
// a name stored by other means that is written to add rules adds none.
#include <gtest/gtest.h>

#include <functional>

#include "Clustrel/dispatch/ClxJsonReaders.h"
#include "Clustrel/host/DateTime.h"
#include "Clustrel/rules/GeneratedClxManager.h"
#include "Clustrel/store/ClxManager.h"
#include "rules/QueryGroupsFixture.h"

namespace {

// The bare class name, without its schema: schema lookups take voDesignData as a separate
// argument, and stored queries and properties carry just this part.
constexpr char const* PartInfo = "ConstructionPartInfo";
constexpr char const* Apostrophe = "Hole Material's Split is Curved";
constexpr char const* TrailingBlank = "Brutto-Volumen der Wand ";

// Names that close the attribute they are written into and add a root rule
// listing every part (inside a query's child rule) or every group (at the top
// of a generated rule set), if written as they are.
constexpr char const* AddsRootRuleInsideChildRule =
    "Material'/></GroupingRule></ChildNodeRule><RootNodeRule><InstancesOfSpecificClasses "
    "ClassNames='ConstructionPlanning:ConstructionPart' GroupByClass='false' GroupByLabel='false'/></RootNodeRule>"
    "<ChildNodeRule><GroupingRule SchemaName='voDesignData' ClassName='ConstructionPartInfo'><PropertyGroup "
    "PropertyName='Material";
// Unlike the text above, this one has no child rule to close, because a generated rule set holds
// its grouping rules directly under the root element. Both texts end in the middle of a new
// PropertyName attribute, so that the quote and tags which follow the name in the template would
// complete well-formed XML.
constexpr char const* AddsRootRuleAtTheTop =
    "Material'/></GroupingRule><RootNodeRule><InstancesOfSpecificClasses "
    "ClassNames='ConstructionPlanning:CustomGroup' GroupByClass='false' GroupByLabel='false'/></RootNodeRule>"
    "<GroupingRule SchemaName='voDesignData' ClassName='ConstructionPartInfo'><PropertyGroup PropertyName='Material";

class RuleSetNamesTest : public QueryGroupsFixture {
 protected:
  // The base set-up has to run first, since it provides the project whose root folder the site
  // group is created in. The nested group with one part gives the site's tree a node that comes
  // from no query.
  void SetUp() override {
    QueryGroupsFixture::SetUp();
    m_site = Group(m_project.rootFolder, "Site");
    m_beside = Group(m_site, "Beside");
    AddMember(m_beside, AllParts().front(), 1);
  }

  // Goes through the same request a client sends, so the group gets whatever the create handler
  // stores for this type. The check is an EXPECT because gtest's ASSERT macros cannot be used in a
  // function that returns a value; after a failure the returned id is meaningless.
  KynElementId AddGeneratedGroup(char const* label) {
    Json::Value request(Json::objectValue);
    request["id"] = Json::UInt64(m_project.rootFolder);
    request["label"] = label;
    request["className"] = "CustomGroupFolder";
    request["type"] = "generatedClx";
    Answer const created = Send("Clx.Query.CreateCustomGroup", request);
    EXPECT_TRUE(created.success);
    return created.body["id"].asUInt64();
  }

  // The group's JSON properties with one member of "UserProps" replaced, written raw.
  void StoreUserProp(KynElementId group, char const* member, Json::Value const& value) {
    Json::Value properties = CustomGroup::Get(Db(), group)->GetJsonProperties();
    properties["UserProps"][member] = value;
    StoreRaw(group, "JsonProperties", ClxJson::ToCompactText(properties));
  }

  // Builds the property array in the shape used both by the SetGroupProperties request and by the
  // stored group entry. The order matters: the first property becomes the outer grouping level,
  // the next one the level below it.
  static Json::Value Chosen(std::vector<std::pair<char const*, Utf8String>> const& chosen) {
    Json::Value properties(Json::arrayValue);
    for (auto const& [cls, name] : chosen) {
      Json::Value& property = properties.append(Json::Value(Json::objectValue));
      property["className"] = cls;
      property["name"] = name;
    }
    return properties;
  }

  // The tree with the property named at each grouping level left out.
  static Json::Value WithoutGroupingNames(Json::Value nodes) {
    for (Json::Value& node : nodes) {
      // The member is blanked and not removed, so a missing or an extra grouping level still shows
      // up as a difference.
      if (node["key"].isMember("grouping")) node["key"]["grouping"] = "";
      // Subscripting adds a null children member to a node that has none, so trees may only be
      // compared when both went through this function.
      node["children"] = WithoutGroupingNames(node["children"]);
    }
    return nodes;
  }

  KynElementId m_site = 0;
  KynElementId m_beside = 0;
};

// Follows two names through an advanced query, a query kept as text, and a generated group,
// checking the found elements and the drawn trees. The names must come out unchanged, including
// the blank at the end.
TEST_F(RuleSetNamesTest, NamesWithApostrophesAndTrailingBlanksGroupAndFindTheirParts) {
  KynClassId const partInfo = Db().Schemas().GetClassId("voDesignData", PartInfo);
  // The class must know both properties before a part can carry values for them. They are strings,
  // so 3,5 is compared as text and not as a number.
  for (char const* name : {Apostrophe, TrailingBlank}) Sqlite().EnsureProperty(partInfo, name, name, "string");
  ASSERT_EQ(0, Db().SaveChanges("imported properties"));
  Json::Value aspect(Json::objectValue);
  aspect[Apostrophe] = "yes";
  aspect[TrailingBlank] = "3,5";
  KynElementId const curved = AddPart("Curved plate", aspect);

  KynElementId const advanced =
      AddAdvancedQueryGroup(m_site, "curved", AdvancedQuery({Entry({Query(PartInfo, Apostrophe, "yes")})}));
  KynElementId const plain = AddPlainQueryGroup(
      m_site, "by volume", ClxJson::ToCompactText(Query(PartInfo, TrailingBlank, "3,5")));
  ASSERT_NE(0u, advanced);
  ASSERT_NE(0u, plain);
  EXPECT_EQ(std::vector<KynElementId>{curved}, Elements(advanced, false));
  EXPECT_EQ(std::vector<KynElementId>{curved}, Elements(plain, false));
  // The order is part of the expectation: the plain group precedes the advanced one although it
  // was created later, and the ordinary group comes last. A grouping level appears even though it
  // holds a single part.
  EXPECT_EQ(List({Inst(plain, List({Grouping(TrailingBlank, "3,5", Leaves({curved}))})),
                  Inst(advanced, List({Grouping(Apostrophe, "yes", Leaves({curved}))})),
                  Inst(m_beside, Leaves({AllParts().front()}))}),
            Dump(ClxManager::AdvancedQueryRuleSetId(m_site)));

  // A generated group by both names: the curved part sits under both values.
  KynElementId const generated = AddGeneratedGroup("by curve and volume");
  Json::Value request(Json::objectValue);
  request["id"] = Json::UInt64(generated);
  request["properties"] = Chosen({{PartInfo, Apostrophe}, {PartInfo, TrailingBlank}});
  ASSERT_TRUE(Send("Clx.Query.SetGroupProperties", request).success);
  Json::Value const tree = Dump(GeneratedClxManager::RuleSetId(generated));
  Json::Value found;
  // Other parts can bring root nodes of their own, so the node for yes is picked out. If there is
  // none, found stays null and the comparison below fails.
  for (Json::Value const& node : tree)
    if (node["key"]["value"] == "yes") found = node;
  EXPECT_EQ(Grouping(Apostrophe, "yes", List({Grouping(TrailingBlank, "3,5", Leaves({curved}))})), found);
}

// Each case draws the tree once with a harmless unknown name and then with the rule-adding texts.
// Apart from the grouping names the trees must be equal, so an added root rule would show as
// additional nodes.
TEST_F(RuleSetNamesTest, AStoredNameWrittenToAddRulesAddsNone) {
  KynElementId const advanced =
      AddAdvancedQueryGroup(m_site, "advanced", AdvancedQuery({Entry({Query(PartInfo, "Material", "Steel")})}));
  KynElementId const plain =
      AddPlainQueryGroup(m_site, "plain", ClxJson::ToCompactText(Query(PartInfo, "Material", "Steel")));
  KynElementId const generated = AddGeneratedGroup("generated");
  ASSERT_NE(0u, advanced);
  ASSERT_NE(0u, plain);

  Utf8String const siteTree = ClxManager::AdvancedQueryRuleSetId(m_site);
  Utf8String const generatedTree = GeneratedClxManager::RuleSetId(generated);
  struct Case {
    char const* what;
    // Refers to one of the two ids above, which outlive the cases.
    Utf8String const& tree;
    std::function<void(Utf8String const& name)> store;
  } const cases[] = {
      {"property of an advanced query", siteTree,
       [&](Utf8String const& name) {
         // The member is nested twice: UserProps.AdvancedQuery.AdvancedQuery holds the query
         // entries.
         Json::Value stored(Json::objectValue);
         stored["AdvancedQuery"] = AdvancedQuery({Entry({Query(PartInfo, name.c_str(), "Steel")})});
         StoreUserProp(advanced, "AdvancedQuery", stored);
       }},
      {"property of a query text", siteTree,
       [&](Utf8String const& name) {
         StoreRaw(plain, "CodeValue", ClxJson::ToCompactText(Query(PartInfo, name.c_str(), "Steel")));
       }},
      {"property of a generated group", generatedTree,
       [&](Utf8String const& name) {
         Json::Value entry(Json::objectValue);
         // Level stays the outer grouping, so the stored name is tried at the second level.
         entry["properties"] = Chosen({{PartInfo, "Level"}, {PartInfo, name}});
         entry["modificationDate"] = DateTime::GetCurrentTimeUtc().ToString();
         StoreUserProp(generated, "GeneratedClx", entry);
       }},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    c.store("NoSuchProperty");
    Json::Value const without = WithoutGroupingNames(Dump(c.tree));
    // Without this, two empty trees would compare equal and the case would prove nothing.
    ASSERT_FALSE(without.empty());
    // Both texts are tried in each place, not just the one shaped for it.
    for (char const* hostile : {AddsRootRuleInsideChildRule, AddsRootRuleAtTheTop}) {
      SCOPED_TRACE(hostile);
      c.store(hostile);
      EXPECT_EQ(without, WithoutGroupingNames(Dump(c.tree)));
    }
    // The first two cases draw the same site tree, so the harmless name is put back before the
    // next case takes its own reference tree.
    c.store("NoSuchProperty");
  }
}

}  // namespace
