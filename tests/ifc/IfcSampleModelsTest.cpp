// Importing the public sample models of shared/data (skipped when the folder
// is absent): every building element and piece of furniture of the file
// becomes a construction element with its attributes, loose ones sit in storey
// assemblies named after the storeys, assemblies hold their parts, and known
// values arrive intact.
// What the file holds is read with the bare STEP reader, not the IFC layer.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "Host/Ifc/IfcProjectFile.h"
#include "Host/KynPlatform/SqliteDb.h"
#include "Host/Step/StepReader.h"
#include "StepTexts.h"

namespace {

// Imports three sample models and compares each resulting project with facts gathered from the
// same file by a separate route. ReadFacts collects GlobalIds, storey names and the number of
// element assemblies, so an error in the IFC mapping cannot shape both sides of the comparison.
// The parameterised test then walks the assemblies and parts of the database and looks for every
// collected id, while the Samples table supplies exact counts of skipped classes and a few values
// found by label. A last test checks what the stairs and roof of the duplex hold.
struct KnownValue {
  char const* element;    // user label
  char const* property;
  Json::Value value;
};

struct SampleModel {
  char const* file;
  // In capitals, because ReadFacts compares them with the raw STEP type; the two maps below use
  // the mixed-case class names of the import description.
  std::set<std::string> elementTypes;   // every element of these types is imported; as the file spells them
  std::vector<KnownValue> values;
  // A complete list, not a selection: the test compares the size as well as each entry, so an
  // empty map states that nothing was left out.
  std::map<std::string, uint64_t> outsideAssemblies;
  std::map<std::string, uint64_t> skippedProducts;
};

std::vector<SampleModel> const& Samples() {
  static std::vector<SampleModel> const samples = {
      {"AC20-FZK-Haus.ifc",
       {"IFCBEAM", "IFCDOOR", "IFCMEMBER", "IFCRAILING", "IFCSLAB", "IFCSTAIR", "IFCWALLSTANDARDCASE", "IFCWINDOW"},
       {{"Wand-Int-ERDG-4", "Storey", "Erdgeschoss"},
        {"Wand-Int-ERDG-4", "Material", "Leichtbeton 102890359"},
        {"Wand-Int-ERDG-4", "Dicke", 0.24},
        {"Sparren-6", "Storey", "Dachgeschoss"},
        {"Sparren-6", "LoadBearing", true}},
       {},
       {{"IfcOpeningElement", 17}, {"IfcVirtualElement", 3}}},
      {"Duplex.ifc",
       {"IFCBEAM", "IFCCOVERING", "IFCDOOR", "IFCFOOTING", "IFCMEMBER", "IFCRAILING", "IFCROOF", "IFCSLAB", "IFCSTAIR",
        "IFCSTAIRFLIGHT", "IFCWALL", "IFCWALLSTANDARDCASE", "IFCWINDOW", "IFCFURNISHINGELEMENT"},
       {{"Basic Wall:Interior - Partition (92mm Stud):138584", "Material", "Plasterboard"},
        {"Basic Wall:Interior - Partition (92mm Stud):138584", "IsExternal", false},
        {"Basic Wall:Interior - Partition (92mm Stud):138584", "Storey", "Level 1"},
        {"M_Tall Cabinet-Single Door(2):800 mm:800 mm:157200", "IfcClass", "IfcFurnishingElement"},
        {"M_Tall Cabinet-Single Door(2):800 mm:800 mm:157200", "Storey", "Level 2"},
        {"M_Tall Cabinet-Single Door(2):800 mm:800 mm:157200", "Tag", "157200"}},
       {},
       {{"IfcOpeningElement", 50}}},
      {"AISC-Sculpture.ifc",
       {"IFCBEAM", "IFCBUILDINGELEMENTPROXY", "IFCCOLUMN", "IFCMEMBER", "IFCPLATE"},
       {{"a33", "Surface treatment", "Red oxide"},
        {"a33", "Material", "A36 Steel Angle: fu=58  fy=36"},
        {"p15", "Tag", "p15"}},
       {{"IfcMechanicalFastener", 196}},
       {}},
  };
  return samples;
}

// What the file itself says: GlobalIds of the elements to import, storey
// names in file order, the number of element assemblies.
struct FileFacts {
  std::set<std::string> elementIds;
  std::vector<std::string> storeys;
  uint64_t elementAssemblies = 0;
};

FileFacts ReadFacts(std::string const& path, std::set<std::string> const& elementTypes) {
  StepFile file;
  // Only the wanted elements and the storeys are kept, which leaves the geometry out of memory.
  HostStatus const read = StepReader::ReadFile(path.c_str(), [&](std::string_view type) {
    return elementTypes.count(std::string(type)) || type == "IFCBUILDINGSTOREY";
  }, file);
  // EXPECT is used because a failing ASSERT returns without a value, which a function that returns
  // FileFacts cannot do.
  EXPECT_TRUE(read.IsOk()) << read.Message();
  FileFacts facts;
  for (StepInstance const& instance : file.Instances()) {
    // The first attribute of these entities is the GlobalId and the third is the Name, so a storey
    // is read at index 2 and an element at index 0. For IFCBUILDINGSTOREY('0st1',$,'Level 1',...)
    // index 2 gives "Level 1".
    std::string const text(file.Text(file.Params(instance)[file.TypeName(instance) == "IFCBUILDINGSTOREY" ? 2 : 0]));
    if (file.TypeName(instance) == "IFCBUILDINGSTOREY")
      facts.storeys.push_back(text);
    else
      EXPECT_TRUE(facts.elementIds.insert(text).second) << "GlobalId twice: " << text;
  }
  // The filter above drops the element assemblies of these samples, but CountOfType also counts
  // instances that were not kept.
  facts.elementAssemblies = file.CountOfType("IFCELEMENTASSEMBLY");
  return facts;
}

class IfcSampleModelsTest : public ::testing::TestWithParam<size_t> {};

TEST_P(IfcSampleModelsTest, EveryElementBecomesAConstructionElement) {
  std::string const dir = StepTexts::SharedDataDir();
  if (dir.empty()) GTEST_SKIP() << "no shared/data folder on this machine";
  SampleModel const& sample = Samples()[GetParam()];
  SCOPED_TRACE(sample.file);
  std::string const path = dir + "/" + sample.file;
  FileFacts const facts = ReadFacts(path, sample.elementTypes);
  // With an empty set, the later search for missing ids would have nothing to look for and would
  // pass.
  ASSERT_FALSE(facts.elementIds.empty());

  StepTexts::TempFile const project("sample-import.kyn");
  Json::Value description;
  HostStatus const created = IfcProjectFile::Create(path.c_str(), project.c_str(), {}, description);
  ASSERT_FALSE(description.isNull()) << created.Message();
  // The size catches a class that the table does not list, the loop a wrong count. The size must
  // be read first, because operator[] on a non-const Json::Value adds a null member for a name it
  // does not find.
  EXPECT_EQ(description["skipped"]["elementsOutsideAssemblies"].size(), sample.outsideAssemblies.size());
  for (auto const& [cls, count] : sample.outsideAssemblies)
    EXPECT_EQ(description["skipped"]["elementsOutsideAssemblies"][cls].asUInt64(), count) << cls;
  EXPECT_EQ(description["skipped"]["products"].size(), sample.skippedProducts.size());
  for (auto const& [cls, count] : sample.skippedProducts)
    EXPECT_EQ(description["skipped"]["products"][cls].asUInt64(), count) << cls;
  std::unique_ptr<SqliteDb> db = SqliteDb::Open(project.c_str(), true);
  ASSERT_TRUE(db);
  CoreClassIds const& core = db->CoreClasses();

  std::set<std::string> imported;
  std::map<std::string, Json::Value> byLabel;
  std::vector<std::string> storeyAssemblies;
  uint64_t elementAssemblies = 0;
  // Both classes fill the same containers, so a GlobalId used by an assembly and again by a part
  // is caught as a duplicate.
  for (KynClassId cls : {core.assembly, core.part}) {
    for (KynElementId id : db->QueryElementsOfClass(cls, false)) {
      KynElementCPtr element = db->Elements().GetElement(id);
      auto const aspects = db->GetAspects(id);
      // The lines below read the first aspect only, so exactly one must be present; the ASSERT
      // also guards the access to aspects[0].
      ASSERT_EQ(aspects.size(), 1u) << element->GetUserLabel();
      Json::Value const& properties = aspects[0].second;
      std::string const ifcClass = properties["IfcClass"].asString();
      if (ifcClass == "IfcBuildingStorey") storeyAssemblies.push_back(element->GetUserLabel());
      if (ifcClass == "IfcElementAssembly") {
        ++elementAssemblies;
        EXPECT_FALSE(db->Elements().QueryChildren(id, core.part).empty()) << "assembly without parts";
      }
      // A parent id of 0 means no parent, which is allowed for an assembly but not for a part.
      if (cls == core.part) {
        EXPECT_NE(element->GetParentId(), 0u) << "a part outside every assembly";
      }
      // Without this check, two elements that have no GlobalId would both give an empty string,
      // and the second would be reported as a duplicate.
      if (properties.isMember("GlobalId")) {
        EXPECT_TRUE(imported.insert(properties["GlobalId"].asString()).second);
      }
      // If a label occurs twice, the element visited last wins, and parts come after assemblies. A
      // known value should therefore name a label that is unique in its model, or whose elements
      // agree on the value.
      byLabel[element->GetUserLabel()] = properties;
    }
  }
  // The check runs one way only: the import may hold further ids, such as those of storeys and
  // element assemblies.
  for (std::string const& id : facts.elementIds) EXPECT_TRUE(imported.count(id)) << "missing " << id;
  EXPECT_EQ(elementAssemblies, facts.elementAssemblies);
  if (!storeyAssemblies.empty()) {
    // Compared as vectors, so the storey assemblies must also come back in the order in which the
    // file defines the storeys.
    EXPECT_EQ(storeyAssemblies, facts.storeys);
  }
  for (KnownValue const& known : sample.values) {
    SCOPED_TRACE(std::string(known.element) + "." + known.property);
    // Stops here for an unknown label, since operator[] on the map below would quietly insert an
    // empty entry.
    ASSERT_TRUE(byLabel.count(known.element));
    Json::Value const& value = byLabel[known.element][known.property];
    // Computed doubles may differ in the last bits, so they get a tolerance. Other values must
    // match in type too: the tag "157200" has to arrive as a string, not as a number.
    if (known.value.isDouble())
      EXPECT_DOUBLE_EQ(value.asDouble(), known.value.asDouble());
    else
      EXPECT_EQ(value, known.value);
  }
}

// The parameter is an index into Samples(), so the upper bound 3 must grow with the table, or an
// added model is not run.
INSTANTIATE_TEST_SUITE_P(SharedData, IfcSampleModelsTest, ::testing::Range<size_t>(0, 3),
                         [](::testing::TestParamInfo<size_t> const& info) {
                           // GoogleTest accepts only letters, digits and underscores in a
                           // parameter name, so "AC20-FZK-Haus.ifc" loses its extension and then
                           // its hyphens and becomes "AC20FZKHaus".
                           std::string name = Samples()[info.param].file;
                           name = name.substr(0, name.find('.'));
                           std::erase(name, '-');
                           return name;
                         });

// The parts the aggregation of the duplex gives its stairs and roof.
TEST(IfcDuplexImportTest, StairsAndRoofHoldTheirParts) {
  std::string const dir = StepTexts::SharedDataDir();
  if (dir.empty()) GTEST_SKIP() << "no shared/data folder on this machine";
  StepTexts::TempFile const project("duplex-import.kyn");
  Json::Value description;
  HostStatus const created = IfcProjectFile::Create((dir + "/Duplex.ifc").c_str(), project.c_str(), {}, description);
  ASSERT_FALSE(description.isNull()) << created.Message();
  std::unique_ptr<SqliteDb> db = SqliteDb::Open(project.c_str(), true);
  ASSERT_TRUE(db);
  // A multiset, because the number of equal pairs matters: one slab in the roof, and two flights,
  // four members and four railings in the stairs.
  std::multiset<std::string> held;   // "IfcStair>IfcStairFlight" per part
  for (KynElementId id : db->QueryElementsOfClass(db->CoreClasses().assembly, false)) {
    std::string const outer = db->GetAspects(id).at(0).second["IfcClass"].asString();
    // Storey assemblies hold the loose elements; leaving them out keeps only what the file's own
    // aggregation produced.
    if (outer == "IfcBuildingStorey") continue;
    for (KynElementId part : db->Elements().QueryChildren(id, 0))
      held.insert(outer + ">" + db->GetAspects(part).at(0).second["IfcClass"].asString());
  }
  EXPECT_EQ(held, (std::multiset<std::string>{"IfcRoof>IfcSlab", "IfcStair>IfcStairFlight", "IfcStair>IfcStairFlight",
                                              "IfcStair>IfcMember", "IfcStair>IfcMember", "IfcStair>IfcMember",
                                              "IfcStair>IfcMember", "IfcStair>IfcRailing", "IfcStair>IfcRailing",
                                              "IfcStair>IfcRailing", "IfcStair>IfcRailing"}));
}

}  // namespace
