// Drawing details on small rule sets of their own: values missing from
// aspects, groups of one, numeric sorting, hidden nodes that lead back to
// themselves, and query values that must reach the database unchanged.
#include <map>

#include "presentation/LibraryRuleSets.h"
#include "presentation/PresentationFixture.h"

namespace {

class EngineRulesTest : public PresentationFixture {
 protected:
  void Serve(char const* id, Utf8String rules) {
    m_texts->texts[id] =
        Utf8String("<PresentationRuleSet RuleSetId=\"") + id + "\">" + rules + "</PresentationRuleSet>";
  }

  // Every part with its design aspect as Info.
  static constexpr char const* AllPartsRule = R"(<RootNodeRule>
      <InstancesOfSpecificClasses ClassNames="ConstructionPlanning:ConstructionPart">
        <RelatedInstance RelationshipName="SorkCore:ElementOwnsUniqueAspect" ClassName="voDesignData:ConstructionPartInfo" Alias="Info"/>
      </InstancesOfSpecificClasses>
    </RootNodeRule>)";

};

TEST_F(EngineRulesTest, MissingValuesGroupAsNotSpecifiedAndLoneValuesStandAlone) {
  Json::Value blank(Json::objectValue);
  blank["Level"] = "";
  blank["Material"] = "Glass";
  KynElementId const odd = AddPart("Odd", blank);
  KynElementId const bare = AddPart("Bare", Json::Value(Json::objectValue));
  for (char const* property : {"Level", "Material"})
    Serve(property, Utf8String(AllPartsRule) +
                        R"(<GroupingRule SchemaName="voDesignData" ClassName="ConstructionPartInfo">
        <PropertyGroup PropertyName=")" +
                        property + R"(" CreateGroupForSingleItem="false"/></GroupingRule>)");

  for (char const* property : {"Level", "Material"}) {
    SCOPED_TRACE(property);
    std::map<Utf8String, std::vector<KynElementId>> byValue;
    for (KynElementId part : AllParts()) byValue[AspectValue(part, property).asString()].push_back(part);
    std::vector<Json::Value> expected;
    for (auto const& [value, parts] : byValue) expected.push_back(Grouping(property, value, Leaves(parts)));
    // An empty text is a value of its own, apart from the missing one: each
    // is a lone value here and stands alone.
    expected.push_back(Inst(odd));
    expected.push_back(Inst(bare));
    EXPECT_EQ(List(expected), Dump(property));
  }
}

TEST_F(EngineRulesTest, SortsByAnAspectPropertyAsNumbers) {
  Json::Value heavy(Json::objectValue);
  heavy["Weight"] = 1000;
  KynElementId const heaviest = AddPart("Heaviest", heavy);
  KynElementId const unweighed = AddPart("Unweighed", Json::Value(Json::objectValue));
  Serve(
      "ByWeight",
      Utf8String(R"(<SortingRule SchemaName="voDesignData" ClassName="ConstructionPartInfo" PropertyName="Weight"/>)") +
          AllPartsRule);

  std::vector<KynElementId> parts = AllParts();
  std::stable_sort(parts.begin(), parts.end(), [&](KynElementId a, KynElementId b) {
    return AspectValue(a, "Weight").asDouble() < AspectValue(b, "Weight").asDouble();
  });
  std::vector<KynElementId> expected = {unweighed};  // no value sorts first
  expected.insert(expected.end(), parts.begin(), parts.end());
  expected.push_back(heaviest);  // 1000 after 480.5, as a number and not as a text
  EXPECT_EQ(Leaves(expected), Dump("ByWeight"));
}

TEST_F(EngineRulesTest, AHiddenNodeThatLeadsBackToItselfIsCut) {
  KynElementId const loop = AddGroup(m_project.rootFolder, "Loop");
  std::vector<KynElementId> const parts = AllParts();
  AddMember(loop, parts[0], 1);
  Serve("Loop", R"(<RootNodeRule>
      <InstancesOfSpecificClasses ClassNames="ConstructionPlanning:CustomGroup" InstanceFilter='this.UserLabel = "Loop"' HideNodesInHierarchy="true"/>
    </RootNodeRule>
    <ChildNodeRule Condition="ParentNode.IsInstanceNode">
      <InstancesOfSpecificClasses ClassNames="ConstructionPlanning:CustomGroup" InstanceFilter="this.QoInstanceId = parent.QoInstanceId" HideNodesInHierarchy="true"/>
      <RelatedInstances RelationshipClassNames="SorkCore:ElementGroupsMembers" RelatedClassNames="ConstructionPlanning:ConstructionPart"/>
    </ChildNodeRule>)");
  EXPECT_EQ(Leaves({parts[0]}), Dump("Loop"));
}

// Conditions on the node's kind and class are answered once per class; the
// others still per node. Assemblies (of two classes) and parts interleave by id
// here, and one part is picked by its label, so an answer reused across classes
// or across the nodes of one class shows in the labels, descriptions and images.
TEST_F(EngineRulesTest, OverridesFollowEachNodesClassAndOwnValues) {
  std::vector<KynElementId> const parts = AllParts();
  ASSERT_GE(parts.size(), 2u);
  Utf8String const picked = Db().Elements().GetElement(parts[1])->GetUserLabel();
  Serve("Overrides", Utf8String(R"(<RootNodeRule>
      <InstancesOfSpecificClasses ClassNames="ConstructionPlanning:ConstructionAssembly,ConstructionPart"/>
    </RootNodeRule>
    <LabelOverride Condition='ThisNode.IsInstanceNode ANDALSO this.UserLabel = ")") + picked + R"("' Label='"Picked"'/>
    <LabelOverride Condition='ThisNode.IsInstanceNode ANDALSO ThisNode.ClassName = "ConstructionAssembly"' Label='"Assembly"'/>
    <LabelOverride Condition='ThisNode.ClassName = "ConstructionPart"' Label='this.UserLabel' Description='this.UserLabel'/>
    <ImageIdOverride Condition='ThisNode.ClassName = "ConstructionPart"' ImageId='"part"'/>
    <ImageIdOverride Condition='ThisNode.IsInstanceNode' ImageId='"other"'/>)");

  NavNodesList const nodes = m_engine->GetRootNodes(Db(), PageOptions(), Options("Overrides")).get();
  KynClassId const part = ClassId("ConstructionPlanning", "ConstructionPart");
  KynClassId const assembly = ClassId("ConstructionPlanning", "ConstructionAssembly");
  std::map<KynClassId, size_t> perClass;
  for (NavNodeCPtr const& node : nodes) {
    KynElementId const id = node->GetKey().GetInstanceId();
    KynClassId const classId = node->GetKey().GetClassId();
    SCOPED_TRACE(id);
    ++perClass[classId];
    Utf8String const label = Db().Elements().GetElement(id)->GetUserLabel();
    Utf8String expectedLabel = label, expectedDescription;
    if (id == parts[1]) {
      expectedLabel = "Picked";
    } else if (classId == assembly) {
      expectedLabel = "Assembly";
    } else if (classId == part) {
      expectedDescription = label;
    }
    EXPECT_EQ(expectedLabel, node->GetLabel());
    EXPECT_EQ(expectedDescription, node->GetDescription());
    EXPECT_EQ(classId == part ? "part" : "other", node->GetImageId());
  }
  EXPECT_EQ(parts.size(), perClass[part]);
  EXPECT_GE(perClass[assembly], 2u);
  EXPECT_EQ(3u, perClass.size()) << "the reference project should hold prefab assemblies too";
}

TEST_F(EngineRulesTest, ClassesTheProjectLacksDrawNothing) {
  Serve("Unknown",
        R"(<RootNodeRule><InstancesOfSpecificClasses ClassNames="ConstructionPlanning:NoSuchClass"/></RootNodeRule>)");
  EXPECT_EQ(Json::Value(Json::arrayValue), Dump("Unknown"));
}

// Query values that hold what XML or the expression language treat specially
// find their elements once the library has escaped them for the rule text.
TEST_F(EngineRulesTest, QueryValuesReachTheDatabaseUnchanged) {
  char const* const zones[] = {"M&E", "this side", "say \"hi\"", "<ground>", "it's"};
  for (char const* zone : zones) {
    Json::Value properties(Json::objectValue);
    properties["Zone"] = zone;
    KynElementId const part = AddPart(zone, properties);
    Json::Value query(Json::objectValue);
    query["QoClass"]["QoClassName"] = "ConstructionPartInfo";
    query["QoProperty"]["QoPropertyName"] = "Zone";
    query["Operator"] = "Equal";
    query["Value"] = zone;
    Json::Value queries(Json::arrayValue);
    queries.append(query);
    Utf8String const id = "AdvancedQueryClx" + std::to_string(part);
    m_texts->texts[id] = LibraryRuleSets::OwnQueryRuleSetText(part, queries);
    SCOPED_TRACE(zone);
    EXPECT_EQ(List({Grouping("Zone", zone, Leaves({part}))}), Dump(id.c_str()));
  }
}

// Imported properties have names that are not identifiers.
TEST_F(EngineRulesTest, QueriesOnPropertiesWithBlanksInTheirNames) {
  Json::Value painted(Json::objectValue);
  painted["Surface treatment"] = "Painted";
  KynElementId const part = AddPart("Painted part", painted);
  Json::Value bare(Json::objectValue);
  bare["Surface treatment"] = "Bare";
  AddPart("Bare part", bare);
  Json::Value query(Json::objectValue);
  query["QoClass"]["QoClassName"] = "ConstructionPartInfo";
  query["QoProperty"]["QoPropertyName"] = "Surface treatment";
  query["Operator"] = "Equal";
  query["Value"] = "Painted";
  Json::Value queries(Json::arrayValue);
  queries.append(query);
  m_texts->texts["AdvancedQueryClx1"] = LibraryRuleSets::OwnQueryRuleSetText(1, queries);
  EXPECT_EQ(List({Grouping("Surface treatment", "Painted", Leaves({part}))}), Dump("AdvancedQueryClx1"));
}

}  // namespace
