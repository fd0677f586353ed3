// Trees of the generated rule set: every part (or assembly) of the project
// grouped by the chosen aspect properties, drawn whole and compared with the
// tree built from the reference project itself.
#include <map>

#include "Host/QoPresentation/TreeDump.h"
#include "presentation/LibraryRuleSets.h"
#include "presentation/PresentationFixture.h"

namespace {

class GeneratedTreeTest : public PresentationFixture {};

TEST_F(GeneratedTreeTest, PartsGroupedByLevelThenZone) {
  m_texts->texts["GeneratedClx42"] =
      LibraryRuleSets::GeneratedRuleSetText(42, {{"ConstructionPartInfo", "Level"}, {"ConstructionPartInfo", "Zone"}});

  std::map<Utf8String, std::map<Utf8String, std::vector<KynElementId>>> byLevelAndZone;
  for (KynElementId part : AllParts())
    byLevelAndZone[AspectValue(part, "Level").asString()][AspectValue(part, "Zone").asString()].push_back(part);
  std::vector<Json::Value> levels;
  for (auto const& [level, zones] : byLevelAndZone) {
    std::vector<Json::Value> zoneNodes;
    for (auto const& [zone, parts] : zones) {
      std::vector<Json::Value> partNodes;
      for (KynElementId part : parts) partNodes.push_back(Inst(part));
      zoneNodes.push_back(Grouping("Zone", zone, List(partNodes)));
    }
    levels.push_back(Grouping("Level", level, List(zoneNodes)));
  }
  ASSERT_GE(levels.size(), 2u) << "the reference project should spread parts over levels";
  EXPECT_EQ(List(levels), Dump("GeneratedClx42"));
}

// Assemblies carry one of two aspect classes; only those of the first
// property's class are grouped, the others follow ungrouped. An assembly opens
// onto its owned assemblies and parts; a prefab assembly (another class) does not.
TEST_F(GeneratedTreeTest, AssembliesGroupedByStatusOpenOntoTheirChildren) {
  m_texts->texts["GeneratedClx7"] =
      LibraryRuleSets::GeneratedRuleSetText(7, {{"SystemComponentAssemblyInfo", "Status"}});
  KynClassId const systemInfo = ClassId("voDesignData", "SystemComponentAssemblyInfo");
  KynClassId const plainAssembly = ClassId("ConstructionPlanning", "ConstructionAssembly");

  std::function<Json::Value(KynElementId)> assemblyNode = [&](KynElementId id) {
    std::vector<Json::Value> children;
    if (Db().Elements().GetElement(id)->GetClassId() == plainAssembly) {
      for (KynElementId child : Db().Elements().QueryChildren(id, plainAssembly))
        children.push_back(assemblyNode(child));
      for (KynElementId child : Db().Elements().QueryChildren(id, ClassId("ConstructionPlanning", "ConstructionPart")))
        children.push_back(Inst(child));
    }
    return Inst(id, List(children));
  };
  std::map<Utf8String, std::vector<Json::Value>> byStatus;
  std::vector<Json::Value> ungrouped;
  for (KynElementId id : AllAssemblies()) {
    bool system = false;
    for (auto const& [classId, properties] : Sqlite().GetAspects(id)) system = system || classId == systemInfo;
    if (system)
      byStatus[AspectValue(id, "Status").asString()].push_back(assemblyNode(id));
    else
      ungrouped.push_back(assemblyNode(id));
  }
  std::vector<Json::Value> expected;
  for (auto& [status, nodes] : byStatus) expected.push_back(Grouping("Status", status, List(nodes)));
  expected.insert(expected.end(), ungrouped.begin(), ungrouped.end());
  ASSERT_FALSE(ungrouped.empty());
  EXPECT_EQ(List(expected), Dump("GeneratedClx7"));
}

TEST_F(GeneratedTreeTest, AGroupWithoutPropertiesDrawsNothing) {
  m_texts->texts["GeneratedClx9"] = LibraryRuleSets::GeneratedRuleSetText(9, {});
  EXPECT_EQ(Json::Value(Json::arrayValue), Dump("GeneratedClx9"));
}

}  // namespace

namespace {

// The whole tree asks the locaters once: a group over many query groups walks
// them all on every lookup. A rule set nobody has is still told apart from a
// rule set that draws nothing.
TEST_F(GeneratedTreeTest, TheWholeTreeLooksItsRuleSetUpOnce) {
  m_texts->texts["GeneratedClx42"] =
      LibraryRuleSets::GeneratedRuleSetText(42, {{"ConstructionPartInfo", "Level"}});
  m_texts->texts["Empty"] = R"(<PresentationRuleSet RuleSetId="Empty"/>)";
  struct Case {
    char const* id;
    int status;
    int lookups;
    bool drawsNodes;
  };
  Case const cases[] = {
      {"GeneratedClx42", PresentationEngine::TREE_DUMP_Success, 1, true},
      {"Empty", PresentationEngine::TREE_DUMP_Success, 1, false},
      {"Nobody", PresentationEngine::TREE_DUMP_NoRuleSet, 0, false},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.id);
    int const before = m_texts->located;
    Json::Value tree;
    EXPECT_EQ(c.status, PresentationEngine::DumpTree(*m_engine, &Db(), c.id, Json::Value(), tree));
    EXPECT_EQ(c.lookups, m_texts->located - before);
    EXPECT_EQ(c.drawsNodes, !tree["nodes"].empty());
  }
}

}  // namespace
