// Child rules found by the parent code value or class name their conditions
// require draw the same tree as trying every rule: a mixed rule set of such
// rules, rules with other conditions and rules that test other members, under
// groups of equal, differing, empty and numeric code values, and under parts.
#include "Host/QoPresentation/ParsedRuleSet.h"
#include "Host/QoPresentation/RuleSetReader.h"
#include "presentation/PresentationFixture.h"

namespace {

// Serves rule sets already read, under their own ids.
class ModelLocater : public RefCounted<RuleSetLocater> {
 public:
  std::map<Utf8String, PresentationRuleSetPtr> rulesets;
  RuleSetList LocateRuleSets(char const* rulesetId) override {
    auto const found = rulesets.find(rulesetId ? rulesetId : "");
    if (found == rulesets.end()) return {};
    return {found->second};
  }
  std::vector<Utf8String> GetRuleSetIds() override { return {}; }
  int GetPriority() const override { return 60; }
  void InvalidateCache(char const*) override {}
};

class RulesByParentCodeTest : public PresentationFixture {
 protected:
  void SetUp() override {
    PresentationFixture::SetUp();
    m_models = RefCountedPtr<ModelLocater>(new ModelLocater());
    m_engine->GetLocaters().RegisterLocater(m_models);
  }

  // The rule set read as the engine reads it, and a copy that tries every rule.
  void Serve(Utf8String const& text) {
    std::shared_ptr<PresentationEngine::RuleSetModel const> model;
    HostStatus const status = PresentationEngine::ReadRuleSet(text, model);
    ASSERT_TRUE(model) << status.Message();
    auto plain = std::make_shared<PresentationEngine::RuleSetModel>(*model);
    plain->rootRuleIndex = PresentationEngine::NodeRuleIndex();
    plain->childRuleIndex = PresentationEngine::NodeRuleIndex();
    m_models->rulesets["Indexed"] = new PresentationEngine::ParsedRuleSet(model);
    m_models->rulesets["Plain"] = new PresentationEngine::ParsedRuleSet(plain);
  }

  RefCountedPtr<ModelLocater> m_models;
};

TEST_F(RulesByParentCodeTest, IndexedRulesDrawWhatTryingEveryRuleDraws) {
  std::vector<KynElementId> const parts = AllParts();
  ASSERT_GE(parts.size(), 14u);
  KynElementId const folder = AddFolder(m_project.rootFolder, "Queries");
  struct Group {
    char const* label;
    char const* code;
  };
  Group const groups[] = {{"first A", "A"}, {"B", "B"},    {"g3", "A"}, {"lower", "a"},
                          {"none", ""},     {"five", "5"}, {"A", "C"}};
  std::vector<KynElementId> ids;
  for (Group const& group : groups) ids.push_back(AddQueryGroup(folder, group.label, group.code));
  AddMember(ids[1], parts[11], 1);

  // Rule n shows parts[n - 1]; rule 2 shows a group's members.
  auto shows = [&](int part) { return "this.QoInstanceId = " + std::to_string(parts[size_t(part)]); };
  auto rule = [&](char const* condition, int part) {
    return Utf8String("<ChildNodeRule Condition='") + condition +
           "'><InstancesOfSpecificClasses ClassNames='ConstructionPlanning:ConstructionPart' InstanceFilter='" +
           shows(part) + "'/></ChildNodeRule>";
  };
  Utf8String text = "<PresentationRuleSet RuleSetId='Indexed'><RootNodeRule>"
                    "<InstancesOfSpecificClasses ClassNames='ConstructionPlanning:CustomGroup' InstanceFilter='this.ParentId = " +
                    std::to_string(folder) + "'/></RootNodeRule>";
  text += rule(R"(ParentNode.QoInstance.CodeValue = "A")", 0);
  text += "<ChildNodeRule><RelatedInstances RelationshipClassNames='SorkCore:ElementGroupsMembers' "
          "RelatedClassNames='ConstructionPlanning:ConstructionPart'/></ChildNodeRule>";
  text += rule(R"("B" = ParentNode.QoInstance.CodeValue AND ParentNode.IsInstanceNode)", 2);
  text += rule(R"(ParentNode.QoInstance.CodeValue = "A" ANDALSO ParentNode.QoInstance.UserLabel = "g3")", 3);
  text += rule(R"(ParentNode.QoInstance.UserLabel = "A")", 4);
  text += rule(R"(ParentNode.QoInstance.CodeValue = "A" OR ParentNode.QoInstance.CodeValue = "B")", 5);
  text += rule(R"(ParentNode.QoInstance.CodeValue = 5)", 6);
  text += rule(R"(NOT ParentNode.QoInstance.CodeValue = "A" AND ParentNode.ClassName = "CustomGroup")", 7);
  text += rule(R"(ParentNode.QoInstance.CodeValue = NULL AND ParentNode.ClassName = "CustomGroup")", 8);
  text += rule(R"(ParentNode.QoInstance.CodeValue = "a")", 9);
  text += rule(R"(ParentNode.QoInstance.CodeValue = "")", 10);
  text += rule(R"(parent.CodeValue = "B" AND ParentNode.Instance.CodeValue = "B")", 1);
  text += rule(R"(ParentNode.QoInstance.CodeValue = "A")", 10);
  text += rule(R"(ParentNode.ClassName = "CustomGroup" ANDALSO ParentNode.QoInstance.UserLabel = "B")", 9);
  text += rule(R"("CustomGroup" = ParentNode.ClassName)", 13);
  text += rule(R"(ParentNode.ClassName = "customgroup")", 12);
  text += rule(R"(ParentNode.ClassName = "CustomGroupFolder")", 12);
  text += rule(R"(ParentNode.ClassName = "ConstructionPart" AND ParentNode.QoInstance.CodeValue = "A")", 12);
  text += rule(R"(ParentNode.ClassName = "CustomGroup" AND ParentNode.QoInstance.CodeValue = "C")", 12);
  text += "</PresentationRuleSet>";
  Serve(text);

  // The children of each group, in rule order.
  // Class names are exact too, and a part parent has a class but not that one.
  std::vector<std::vector<KynElementId>> const expected = {
      {parts[0], parts[5], parts[10], parts[13]},                        // A
      {parts[11], parts[2], parts[5], parts[7], parts[1], parts[9], parts[13]},   // B: its member, then its rules
      {parts[0], parts[3], parts[5], parts[10], parts[13]},              // A, labelled g3
      {parts[7], parts[9], parts[13]},                                   // a: code values are exact
      {parts[7], parts[8], parts[13]},                                   // no code value
      {parts[6], parts[7], parts[13]},                                   // "5" is the number 5
      {parts[4], parts[7], parts[13], parts[12]},                        // labelled A, code C
  };
  std::vector<Json::Value> nodes;
  for (size_t i = 0; i < ids.size(); ++i) nodes.push_back(Inst(ids[i], Leaves(expected[i])));
  Json::Value const indexed = Dump("Indexed");
  EXPECT_EQ(List(nodes), indexed);
  EXPECT_EQ(Dump("Plain"), indexed);
}

}  // namespace
