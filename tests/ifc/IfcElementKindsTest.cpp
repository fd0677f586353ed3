// Which kinds of element an import makes parts: building elements,
// distribution elements and furniture are parts on their own (in their
// storey's assembly) and inside assemblies; fasteners and accessories only
// inside assemblies; openings, features, virtual elements, grids and ports
// never. One model holds each type twice: once contained in the storey, once
// aggregated by an element assembly.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <set>

#include "Host/Ifc/IfcImporter.h"
#include "Host/Ifc/IfcModelReader.h"
#include "StepTexts.h"

namespace {

// Part: in the storey and in the assembly. PartOnlyInAssembly: the held instance becomes a part,
// the alone one is counted as skipped. Never: both instances are counted as skipped products.
enum class Outcome { Part, PartOnlyInAssembly, Never };

struct ElementKind {
  char const* ifcClass;
  Outcome outcome;
  char const* readCount;   // the member of the JSON line's "read" that counts it; null when none does
};

// A row is all a further class needs: the model text, the expected part counts and the read counts
// are all derived from this table. Class names must stay unique, since labels and the skipped
// counters are looked up by them.
ElementKind const Kinds[] = {
    {"IfcWall", Outcome::Part, "buildingElements"},
    {"IfcFlowSegment", Outcome::Part, "distributionElements"},
    {"IfcFlowFitting", Outcome::Part, "distributionElements"},
    {"IfcFlowTerminal", Outcome::Part, "distributionElements"},
    {"IfcFlowController", Outcome::Part, "distributionElements"},
    {"IfcFlowMovingDevice", Outcome::Part, "distributionElements"},
    {"IfcFlowStorageDevice", Outcome::Part, "distributionElements"},
    {"IfcFlowTreatmentDevice", Outcome::Part, "distributionElements"},
    {"IfcEnergyConversionDevice", Outcome::Part, "distributionElements"},
    {"IfcDistributionControlElement", Outcome::Part, "distributionElements"},
    {"IfcDistributionChamberElement", Outcome::Part, "distributionElements"},
    {"IfcDistributionElement", Outcome::Part, "distributionElements"},
    {"IfcElectricDistributionPoint", Outcome::Part, "distributionElements"},
    {"IfcDuctSegment", Outcome::Part, "distributionElements"},
    {"IfcPipeSegment", Outcome::Part, "distributionElements"},
    {"IfcPipeFitting", Outcome::Part, "distributionElements"},
    {"IfcDuctFitting", Outcome::Part, "distributionElements"},
    {"IfcAirTerminal", Outcome::Part, "distributionElements"},
    {"IfcSanitaryTerminal", Outcome::Part, "distributionElements"},
    {"IfcLightFixture", Outcome::Part, "distributionElements"},
    {"IfcPump", Outcome::Part, "distributionElements"},
    {"IfcValve", Outcome::Part, "distributionElements"},
    {"IfcSensor", Outcome::Part, "distributionElements"},
    {"IfcFurnishingElement", Outcome::Part, "furnishingElements"},
    {"IfcFurniture", Outcome::Part, "furnishingElements"},
    {"IfcSystemFurnitureElement", Outcome::Part, "furnishingElements"},
    {"IfcMechanicalFastener", Outcome::PartOnlyInAssembly, "otherElements"},
    {"IfcDiscreteAccessory", Outcome::PartOnlyInAssembly, "otherElements"},
    {"IfcTransportElement", Outcome::PartOnlyInAssembly, "otherElements"},
    {"IfcVirtualElement", Outcome::Never, nullptr},
    {"IfcOpeningElement", Outcome::Never, nullptr},
    {"IfcProjectionElement", Outcome::Never, nullptr},
    {"IfcVoidingFeature", Outcome::Never, nullptr},
    {"IfcSurfaceFeature", Outcome::Never, nullptr},
    {"IfcGrid", Outcome::Never, nullptr},
    {"IfcDistributionPort", Outcome::Never, nullptr},
};

std::string Upper(std::string text) {
  // The cast keeps the argument in the range std::toupper accepts; a negative char would be
  // undefined behaviour.
  for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// A storey holding the assembly #9 and "<class> alone" of every kind; the
// assembly aggregates "<class> held" of every kind.
std::string KindsModel() {
  // The fixed frame chains project, site, building and storey by aggregation and takes ids #1 to
  // #11, with #9 as the assembly. The elements of the table are numbered from #100, clear of
  // these.
  std::string data =
      "#1=IFCPROJECT('0proj',$,'Project',$,$,$,$,$,$);\n"
      "#2=IFCSITE('0site',$,'Site',$,$,$,$,$,.ELEMENT.,$,$,$,$,$);\n"
      "#3=IFCBUILDING('0bldg',$,'Building',$,$,$,$,$,.ELEMENT.,$,$,$);\n"
      "#4=IFCBUILDINGSTOREY('0st1',$,'Level 1',$,$,$,$,$,.ELEMENT.,0.);\n"
      "#5=IFCRELAGGREGATES('r1',$,$,$,#1,(#2));\n"
      "#6=IFCRELAGGREGATES('r2',$,$,$,#2,(#3));\n"
      "#7=IFCRELAGGREGATES('r3',$,$,$,#3,(#4));\n"
      "#9=IFCELEMENTASSEMBLY('0asm',$,'Assembly',$,$,$,$,$,$,.USERDEFINED.);\n";
  // Starting the list with #9 puts the assembly itself into the storey. The held list starts
  // empty, so its first entry must go without a comma.
  std::string alone = "#9", held;
  for (size_t i = 0; i < std::size(Kinds); ++i) {
    std::string const cls = Kinds[i].ifcClass;
    // Each row takes two neighbouring ids: row 0 gives #100 and #101, row 1 gives #102 and #103.
    std::string const aloneId = "#" + std::to_string(100 + 2 * i), heldId = "#" + std::to_string(101 + 2 * i);
    // Every class is written with the same eight arguments, whatever its own attribute list. The
    // first is the GlobalId: 'a' plus the row for the alone instance, 'h' plus the row for the
    // held one, which lets the test tell from an aspect which instance it came from.
    data += aloneId + "=" + Upper(cls) + "('a" + std::to_string(i) + "',$,'" + cls + " alone',$,$,$,$,$);\n";
    data += heldId + "=" + Upper(cls) + "('h" + std::to_string(i) + "',$,'" + cls + " held',$,$,$,$,$);\n";
    alone += "," + aloneId;
    held += (held.empty() ? "" : ",") + heldId;
  }
  data += "#10=IFCRELCONTAINEDINSPATIALSTRUCTURE('c1',$,$,$,(" + alone + "),#4);\n";
  data += "#11=IFCRELAGGREGATES('r4',$,$,$,#9,(" + held + "));\n";
  return StepTexts::File(data, "IFC4");
}

TEST(IfcElementKindsTest, DistributionElementsAndFurnitureArePartsOfTheirStorey) {
  IfcModel model;
  HostStatus const read = IfcModelReader::ReadText(KindsModel(), model);
  ASSERT_TRUE(read.IsOk()) << read.Message();
  StepTexts::TempFile const file("ifc-kinds.kyn");
  std::unique_ptr<SqliteDb> db = SqliteDb::Create(file.c_str(), NvGuid::Create());
  ASSERT_TRUE(db);
  IfcImportStats stats;
  ReferenceProject project;
  HostStatus const imported = IfcImporter::Import(model, *db, stats, project);
  // The root folder decides whether the import got far enough to go on; the returned status only
  // supplies the message.
  ASSERT_NE(project.rootFolder, 0u) << imported.Message();
  ASSERT_EQ(project.assemblies.size(), 2u);   // the element assembly, then the storey's
  ReferenceAssembly const& assembly = project.assemblies[0];
  ReferenceAssembly const& storey = project.assemblies[1];
  // Confirms the order assumed by the two indexes above before the parts are compared.
  ASSERT_EQ(db->Elements().GetElement(storey.id)->GetUserLabel(), "Level 1");

  // Part label -> its aspect, for the parts of the storey and of the assembly.
  auto const partsOf = [&](ReferenceAssembly const& of) {
    std::map<std::string, Json::Value> parts;
    // Labels are unique within one assembly because each class occurs there once, so the map loses
    // nothing as long as no part is listed twice. at(0) throws for a part that has no aspect.
    for (KynElementId id : of.parts) parts[db->Elements().GetElement(id)->GetUserLabel()] = db->GetAspects(id).at(0).second;
    return parts;
  };
  std::map<std::string, Json::Value> const inStorey = partsOf(storey), inAssembly = partsOf(assembly);
  Json::Value const line = stats.ToJson();
  std::map<std::string, uint64_t> expectedReadCounts;
  size_t expectedInStorey = 0, expectedInAssembly = 0;
  for (ElementKind const& kind : Kinds) {
    std::string const cls = kind.ifcClass;
    SCOPED_TRACE(cls);
    // IfcWall gives true and true, IfcMechanicalFastener false and true, IfcGrid false and false.
    // Each flag then adds 0 or 1 to the expected totals.
    bool const partAlone = kind.outcome == Outcome::Part;
    bool const partHeld = kind.outcome != Outcome::Never;
    expectedInStorey += partAlone;
    expectedInAssembly += partHeld;
    EXPECT_EQ(inStorey.count(cls + " alone"), partAlone ? 1u : 0u);
    EXPECT_EQ(inAssembly.count(cls + " held"), partHeld ? 1u : 0u);
    if (partAlone) {
      // at throws when the part is missing, which ends the test after the count check above has
      // already named the class. The aspect is const, so reading an absent member gives null and
      // inserts nothing.
      Json::Value const& aspect = inStorey.at(cls + " alone");
      EXPECT_EQ(aspect["IfcClass"], cls);
      EXPECT_EQ(aspect["Storey"], "Level 1");
      EXPECT_EQ(aspect["GlobalId"].asString().front(), 'a');
    }
    Json::Value const& skipped = line["skipped"];
    // A class that was not skipped may be absent from these objects: a const lookup then yields
    // null, which reads as 0. An element refused outside assemblies counts once, for its alone
    // instance, while one that is never a part counts twice.
    EXPECT_EQ(skipped["elementsOutsideAssemblies"][cls].asUInt64(), kind.outcome == Outcome::PartOnlyInAssembly ? 1u : 0u);
    EXPECT_EQ(skipped["products"][cls].asUInt64(), kind.outcome == Outcome::Never ? 2u : 0u);
    // Both instances are read whether or not they become parts. The three furniture rows, for
    // example, give an expected furnishingElements count of 6.
    if (kind.readCount) expectedReadCounts[kind.readCount] += 2;
  }
  // The lookups by class cannot see a part with an unexpected label; the sizes can. The assembly
  // contained in the storey must not show up among the storey's parts either.
  EXPECT_EQ(inStorey.size(), expectedInStorey);
  EXPECT_EQ(inAssembly.size(), expectedInAssembly);
  for (auto const& [member, count] : expectedReadCounts) EXPECT_EQ(line["read"][member].asUInt64(), count) << member;
  // With this table 26 parts stand in the storey and 29 in the assembly, so the import must report
  // 55.
  EXPECT_EQ(line["imported"]["parts"].asUInt64(), expectedInStorey + expectedInAssembly);
}

}  // namespace
