// Which IFC objects become assemblies, parts and annotations, and their labels.
#include <gtest/gtest.h>

#include "Host/Ifc/IfcModelReader.h"
#include "Host/Ifc/IfcProjectPlan.h"
#include "IfcModelTexts.h"

namespace {

// "label[part ids]{nested}" of an assembly, for comparing whole trees at once.
std::string Describe(IfcPlannedAssembly const& assembly) {
  std::string text = assembly.label + (assembly.isLocation ? "@" : "") + "[";
  for (size_t i = 0; i < assembly.parts.size(); ++i) text += (i ? "," : "") + std::to_string(assembly.parts[i]);
  text += "]";
  if (!assembly.assemblies.empty()) {
    text += "{";
    for (IfcPlannedAssembly const& nested : assembly.assemblies) text += Describe(nested);
    text += "}";
  }
  return text;
}

TEST(IfcProjectPlanTest, PlacesEveryBuildingElementInAnAssembly) {
  IfcModel model;
  HostStatus const read = IfcModelReader::ReadText(IfcModelTexts::SmallModel(), model);
  ASSERT_TRUE(read.IsOk()) << read.Message();
  IfcProjectPlan const plan = IfcProjectPlanner::Plan(model);

  std::vector<std::string> trees;
  for (IfcPlannedAssembly const& assembly : plan.assemblies) trees.push_back(Describe(assembly));
  EXPECT_EQ(trees, (std::vector<std::string>{
                       "Stair[22,23]",             // an aggregating building element
                       "Truss[25,26]{Sub[36]}",    // the fastener is a part because the assembly holds it
                       "Building@[38]",            // no storey: the building it is in
                       "Level 1@[20,28,32,34]",    // furniture is a part on its own, as the wall is
                       "Level 2@[33]",
                       "No storey@[37]",
                   }));
  EXPECT_EQ(plan.annotations, (std::vector<uint64_t>{30, 31}));
  EXPECT_EQ(plan.elementsLeftOut, (std::map<std::string, uint64_t>{{"IfcMechanicalFastener", 1}}));
  EXPECT_EQ(plan.nestedTooDeep, 0u);
}

TEST(IfcProjectPlanTest, LabelsFallBackToClassAndTag) {
  IfcObject object;
  object.ifcClass = "IfcBeam";
  EXPECT_EQ(IfcProjectPlanner::UserLabelOf(object), "IfcBeam");
  object.tag = "B-3";
  EXPECT_EQ(IfcProjectPlanner::UserLabelOf(object), "IfcBeam B-3");
  object.name = "Beam 3";
  EXPECT_EQ(IfcProjectPlanner::UserLabelOf(object), "Beam 3");

  IfcObject storey;
  storey.ifcClass = "IfcBuildingStorey";
  storey.globalId = "2eyxpyOx95m90jmsXLOuR0";
  EXPECT_EQ(IfcProjectPlanner::LocationLabelOf(&storey), "IfcBuildingStorey 2eyxpyOx95m90jmsXLOuR0");
  EXPECT_EQ(IfcProjectPlanner::LocationLabelOf(nullptr), "No storey");
}

TEST(IfcProjectPlanTest, StopsFollowingAssembliesNestedTooDeep) {
  std::string data;
  int const depth = IfcProjectPlanner::MaxAssemblyDepth + 2;
  for (int i = 1; i <= depth; ++i) data += "#" + std::to_string(i) + "=IFCELEMENTASSEMBLY('a" + std::to_string(i) + "');\n";
  for (int i = 1; i < depth; ++i)
    data += "#" + std::to_string(1000 + i) + "=IFCRELAGGREGATES('r',$,$,$,#" + std::to_string(i) + ",(#" +
            std::to_string(i + 1) + "));\n";
  data += "#900=IFCPLATE('p');\n#2000=IFCRELAGGREGATES('r',$,$,$,#" + std::to_string(depth) + ",(#900));\n";
  IfcModel model;
  HostStatus const read = IfcModelReader::ReadText(StepTexts::File(data), model);
  ASSERT_TRUE(read.IsOk()) << read.Message();
  IfcProjectPlan const plan = IfcProjectPlanner::Plan(model);
  ASSERT_EQ(plan.assemblies.size(), 1u);
  EXPECT_EQ(plan.nestedTooDeep, 3u);   // the two deepest assemblies and the plate
}

}  // namespace
