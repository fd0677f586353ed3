// Generated groups drawn through the engine over a reference project: every
// part or assembly of the project, grouped by the chosen properties in the
// chosen order, compared as whole trees with trees built from the project data.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "Clustrel/rules/GeneratedClxManager.h"
#include "Clustrel/store/ClxManager.h"
#include "rules/LocaterFixture.h"
#include "support/DrawnTreeFixture.h"

namespace {

constexpr char const* GenerateRulesetMissing =
    "----- [GeneratedClxManager.GenerateRuleset] - group entry with passed id does not exist";

class GeneratedRuleSetTest : public LocaterFixture {
 protected:
  ReferenceProjectOptions Options() const override {
    ReferenceProjectOptions options;
    options.assemblies = 8;
    options.partsPerAssembly = 3;
    return options;
  }

  Json::Value Inst(KynElementId id, Json::Value children = Json::Value(Json::arrayValue)) {
    return InstanceNode(Db(), id, std::move(children));
  }
  static Json::Value Grouping(char const* property, Utf8String const& value, Json::Value children) {
    Json::Value node(Json::objectValue);
    node["key"]["grouping"] = property;
    node["key"]["value"] = value;
    node["label"] = value;
    node["children"] = std::move(children);
    return node;
  }
  // The element's aspect property as text; empty when it has none.
  Utf8String Aspect(KynElementId id, char const* property) {
    for (auto const& [classId, values] : Sqlite().GetAspects(id))
      if (values.isMember(property)) return values[property].asString();
    return Utf8String();
  }

  std::vector<KynElementId> AllParts() const {
    std::vector<KynElementId> parts = m_project.looseParts;
    std::vector<ReferenceAssembly const*> pending;
    for (ReferenceAssembly const& assembly : m_project.assemblies) pending.push_back(&assembly);
    while (!pending.empty()) {
      ReferenceAssembly const* assembly = pending.back();
      pending.pop_back();
      parts.insert(parts.end(), assembly->parts.begin(), assembly->parts.end());
      for (ReferenceAssembly const& nested : assembly->assemblies) pending.push_back(&nested);
    }
    std::sort(parts.begin(), parts.end());
    return parts;
  }
};

TEST_F(GeneratedRuleSetTest, PartsAreGroupedByTheFirstPropertyThenTheSecond) {
  KynElementId const group = AddGeneratedGroup(m_project.rootFolder, "By level and zone",
                                               Properties({{"ConstructionPartInfo", "Level"}, {"ConstructionPartInfo", "Zone"}}));
  // Members play no part: the tree lists every part of the project.
  AddMember(group, m_project.looseParts[0], 1);

  std::map<Utf8String, std::map<Utf8String, std::vector<KynElementId>>> byLevel;
  for (KynElementId part : AllParts()) byLevel[Aspect(part, "Level")][Aspect(part, "Zone")].push_back(part);
  ASSERT_GE(byLevel.size(), 2u) << "the project must give the grouping something to do";
  Json::Value expected(Json::arrayValue);
  for (auto const& [level, byZone] : byLevel) {
    Json::Value zones(Json::arrayValue);
    for (auto const& [zone, parts] : byZone) {
      Json::Value leaves(Json::arrayValue);
      for (KynElementId part : parts) leaves.append(Inst(part));
      zones.append(Grouping("Level", zone, leaves));
      zones[zones.size() - 1]["key"]["grouping"] = "Zone";
    }
    expected.append(Grouping("Level", level, zones));
  }
  EXPECT_EQ(expected, Dump(GeneratedClxManager::RuleSetId(group).c_str()));
  EXPECT_TRUE(ErrorLines().empty());

  // The other order of the same two properties nests the other way round.
  SetProperties(group, Properties({{"ConstructionPartInfo", "Zone"}, {"ConstructionPartInfo", "Level"}}));
  Json::Value const swapped = Dump(GeneratedClxManager::RuleSetId(group).c_str());
  ASSERT_FALSE(swapped.empty());
  EXPECT_EQ("Zone", swapped[0]["key"]["grouping"].asString());
  EXPECT_EQ("Level", swapped[0]["children"][0]["key"]["grouping"].asString());
}

TEST_F(GeneratedRuleSetTest, AssembliesOpenOntoTheirAssembliesAndParts) {
  KynElementId const group =
      AddGeneratedGroup(m_project.rootFolder, "By system", Properties({{"SystemComponentAssemblyInfo", "SystemType"}}));

  std::map<KynElementId, ReferenceAssembly const*> assemblies;
  std::vector<ReferenceAssembly const*> pending;
  for (ReferenceAssembly const& assembly : m_project.assemblies) pending.push_back(&assembly);
  while (!pending.empty()) {
    ReferenceAssembly const* assembly = pending.back();
    pending.pop_back();
    assemblies[assembly->id] = assembly;
    for (ReferenceAssembly const& nested : assembly->assemblies) pending.push_back(&nested);
  }
  // One level: elements with a system type under their type's node, the others
  // after them in the order given. Only plain assemblies open (the child rules
  // ask for the class name "ConstructionAssembly"), onto nested assemblies, then parts.
  std::function<Json::Value(std::vector<KynElementId> const&)> level = [&](std::vector<KynElementId> const& ids) {
    std::map<Utf8String, std::vector<KynElementId>> byType;
    std::vector<KynElementId> leaves;
    for (KynElementId id : ids) {
      Utf8String const type = Aspect(id, "SystemType");
      (type.empty() ? leaves : byType[type]).push_back(id);
    }
    auto node = [&](KynElementId id) {
      auto const found = assemblies.find(id);
      std::vector<KynElementId> children;
      if (found != assemblies.end() && found->second->className == "ConstructionAssembly") {
        for (ReferenceAssembly const& nested : found->second->assemblies) children.push_back(nested.id);
        children.insert(children.end(), found->second->parts.begin(), found->second->parts.end());
      }
      return Inst(id, level(children));
    };
    Json::Value nodes(Json::arrayValue);
    for (auto const& [type, members] : byType) {
      Json::Value grouped(Json::arrayValue);
      for (KynElementId id : members) grouped.append(node(id));
      nodes.append(Grouping("SystemType", type, grouped));
    }
    for (KynElementId id : leaves) nodes.append(node(id));
    return nodes;
  };
  std::vector<KynElementId> all;
  for (auto const& [id, assembly] : assemblies) all.push_back(id);
  Json::Value const expected = level(all);
  ASSERT_GE(expected.size(), 3u);
  EXPECT_EQ(expected, Dump(GeneratedClxManager::RuleSetId(group).c_str()));
}

TEST_F(GeneratedRuleSetTest, AGroupWithoutPropertiesDrawsNothing) {
  KynElementId const group = AddGeneratedGroup(m_project.rootFolder, "Nothing chosen", Json::Value(Json::arrayValue));
  Utf8String const id = GeneratedClxManager::RuleSetId(group);
  PresentationRuleSetPtr const ruleset = Locate(id);
  ASSERT_TRUE(ruleset);
  EXPECT_EQ(id, ruleset->GetRuleSetId());
  EXPECT_EQ(Json::Value(Json::arrayValue), Dump(id.c_str()));
}

TEST_F(GeneratedRuleSetTest, OnlyAGroupWithAnEntryAndKnownClassHasARuleSet) {
  KynElementId const manual = AddGroup(m_project.rootFolder, "Manual");
  EXPECT_FALSE(GeneratedClxManager::GenerateRuleset(*CustomGroup::Get(Db(), manual)));
  EXPECT_EQ(std::vector<Utf8String>{GenerateRulesetMissing}, ErrorLines());

  // A class that no element carries names the class "ConstructionPlanning:", which the reader refuses.
  // The requests refuse such a choice; an older project may still hold one.
  KynElementId const unknown = AddGeneratedGroup(m_project.rootFolder, "Unknown", Json::Value(Json::arrayValue));
  ASSERT_EQ(0, GeneratedClxManager::SetGroupProperties(*ClxManager::GetCustomGroupForEdit(Db(), unknown),
                                                       Properties({{"SomethingElseInfo", "Level"}})));
  EXPECT_FALSE(GeneratedClxManager::GenerateRuleset(*CustomGroup::Get(Db(), unknown)));
  EXPECT_EQ(1u, ErrorLines().size()) << "a refused text is not logged";
}

}  // namespace
