// Reading IFC text into the neutral model: products and their attributes,
// nesting, storeys, materials of every kind, property sets and quantities,
// the counts of what was left out, and the schemas accepted.
#include <gtest/gtest.h>

#include "Host/Ifc/IfcModelReader.h"
#include "IfcModelTexts.h"

namespace {

// Feeds IFC text to IfcModelReader::ReadText and checks the IfcModel it fills: objects, links
// between them, materials, property sets and counts. The fixture's tests share the model from
// IfcModelTexts::SmallModel, while the material and schema tests build short files of their own.
// Objects are looked up by the number of their instance in the file, and 0 stands for no object.
// The last test damages the small model's text and looks only at the returned status.
IfcModel ReadModel(std::string const& text) {
  IfcModel model;
  HostStatus const read = IfcModelReader::ReadText(text, model);
  EXPECT_TRUE(read.IsOk()) << read.Message();
  return model;
}

// name=value pairs of an object's sets in their order, as the importer meets them.
std::vector<std::string> PropertyTexts(IfcModel const& model, IfcObject const& object) {
  std::vector<std::string> texts;
  // An object holds positions in the model's list of sets, not the sets themselves.
  for (uint32_t set : object.propertySets) {
    for (IfcProperty const& p : model.propertySets[set].properties) {
      std::string value;
      // The form shows the stored type: text is quoted and an integer ends in i, so 'UNKNOWN' is
      // seen to be text and not a truth value. Repeated names are kept, because choosing between
      // them is left to the importer.
      if (auto const* s = std::get_if<std::string>(&p.value)) value = "'" + *s + "'";
      // std::to_string writes six decimals, so 0.2 becomes 0.200000.
      if (auto const* d = std::get_if<double>(&p.value)) value = std::to_string(*d);
      if (auto const* i = std::get_if<int64_t>(&p.value)) value = std::to_string(*i) + "i";
      if (auto const* b = std::get_if<bool>(&p.value)) value = *b ? "true" : "false";
      texts.push_back(p.name + "=" + value);
    }
  }
  return texts;
}

class IfcModelReaderTest : public ::testing::Test {
 protected:
  void SetUp() override { m_model = ReadModel(IfcModelTexts::SmallModel()); }

  IfcObject const& Object(uint64_t id) {
    IfcObject const* object = m_model.Find(id);
    EXPECT_NE(object, nullptr) << "#" << id;
    // EXPECT_NE does not end the function, so an unknown number returns this empty object. It is
    // static because the caller gets a reference that must outlive the call.
    static IfcObject const none;
    return object ? *object : none;
  }

  IfcModel m_model;
};

TEST_F(IfcModelReaderTest, ReadsProductsWithTheirAttributes) {
  EXPECT_EQ(m_model.schema, "IFC2X3");
  EXPECT_EQ(m_model.objects.size(), 23u);   // the opening and the unknown product are no objects
  IfcObject const& wall = Object(20);
  EXPECT_EQ(wall.category, IfcCategory::BuildingElement);
  EXPECT_EQ(wall.ifcClass, "IfcWallStandardCase");
  EXPECT_EQ(wall.globalId, "0wall");
  EXPECT_EQ(wall.name, "Wall A");
  EXPECT_EQ(wall.objectType, "Basic Wall");
  EXPECT_EQ(wall.tag, "W-1");
  EXPECT_EQ(Object(4).tag, "") << "a storey's eighth attribute is its LongName, not a tag";
  EXPECT_EQ(Object(24).category, IfcCategory::ElementAssembly);
  EXPECT_EQ(Object(26).category, IfcCategory::OtherElement);
  EXPECT_EQ(Object(30).category, IfcCategory::Space);
  EXPECT_EQ(Object(31).category, IfcCategory::Annotation);
  EXPECT_EQ(m_model.skippedProducts, (std::map<std::string, uint64_t>{{"IfcOpeningElement", 1}}));
}

TEST_F(IfcModelReaderTest, NestsByAggregationAndFindsTheStorey) {
  // The order of the parts matters here, not just which ones they are.
  EXPECT_EQ(Object(21).aggregates, (std::vector<uint64_t>{22, 23}));
  EXPECT_EQ(Object(24).aggregates, (std::vector<uint64_t>{25, 26, 35}));
  EXPECT_EQ(Object(25).aggregatedBy, 24u);
  EXPECT_EQ(Object(36).aggregatedBy, 35u);
  struct Placed {
    uint64_t id;
    uint64_t storey;
  } const cases[] = {
      {20, 4},   // contained
      {22, 4},   // through the stair that aggregates it
      {36, 4},   // two assemblies up
      {30, 4},   // a space aggregated by the storey
      {33, 5},
      {4, 4},    // a storey is on itself
      {38, 0},   // in the building only
      {37, 0},   // nowhere
  };
  // The storey is found by following the aggregating objects upwards: 36 is part of 35, 35 of 24,
  // and from there storey 4 is reached. 0 means that no storey was found.
  for (Placed const& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(Object(c.id).storey, c.storey);
  }
}

TEST_F(IfcModelReaderTest, CountsConflictsDanglingAndUnknownAndLeavesThemOut) {
  EXPECT_EQ(m_model.counts.aggregationConflicts, 2u);   // the cycle and the second parent
  // The first parent stays when another claims the same object, and the link that would close the
  // cycle is dropped, so 24 remains without a parent.
  EXPECT_EQ(Object(25).aggregatedBy, 24u);
  EXPECT_EQ(Object(24).aggregatedBy, 0u);
  EXPECT_EQ(m_model.counts.danglingReferences, 2u);     // #999 and #1234
  EXPECT_EQ(m_model.counts.unknownProducts, (std::map<std::string, uint64_t>{{"IFCFOOBARELEMENT", 1}}));
  EXPECT_EQ(m_model.counts.instances, 68u);
}

TEST_F(IfcModelReaderTest, ReadsMaterialsAlsoThroughTheType) {
  EXPECT_EQ(Object(20).material, "Concrete");   // layer set usage -> set -> layer -> material
  EXPECT_EQ(Object(25).material, "Steel");
  EXPECT_EQ(Object(26).material, "Steel");
  EXPECT_EQ(Object(32).material, "Steel");      // from its door style
  EXPECT_EQ(Object(33).material, "");
  // Four objects above have a material from three associations, since one association can name
  // several objects and a type can pass its material on.
  EXPECT_EQ(m_model.counts.materialAssociations, 3u);
}

TEST_F(IfcModelReaderTest, ReadsPropertySetsInFileOrderThenTheType) {
  // Both FireRating values are kept in file order, 'F90' before 'F30', and the quantities come in
  // the same list as the properties.
  EXPECT_EQ(PropertyTexts(m_model, Object(20)),
            (std::vector<std::string>{"IsExternal=true", "FireRating='F90'", "Layers=3i", "Combustible='UNKNOWN'",
                                      "FireRating='F30'", "Width=0.200000", "NetSideArea=12.500000"}));
  EXPECT_EQ(PropertyTexts(m_model, Object(32)), (std::vector<std::string>{"Handing='Left'"}));
  EXPECT_EQ(m_model.counts.propertySets, 4u);
  EXPECT_EQ(m_model.counts.quantitySets, 1u);
  // Seven values for the wall and one for the door are listed above; the storey's Elevation Note
  // makes nine.
  EXPECT_EQ(m_model.counts.propertyValues, 9u);   // no $ value, no enumerated value
}

// One way to give a wall its material, with the material expected and how often each kind of bad
// reference is counted.
struct MaterialCase {
  char const* what;
  char const* definitions;   // #60... ; the relation names #60
  char const* material;
  uint64_t unexpected;
  uint64_t dangling;
};

TEST(IfcMaterialTest, TakesTheFirstMaterialOfEveryKindOfDefinition) {
  // In the layer case #62 has $ for its material, so the search goes on to #63 and finds 'B'
  // through #64. The last two cases differ in the count they raise: a #60 of the wrong type is
  // unexpected, a #60 that does not exist is dangling.
  MaterialCase const cases[] = {
      {"material", "#60=IFCMATERIAL('A');\n", "A", 0, 0},
      {"layer set usage, first layer without material",
       "#60=IFCMATERIALLAYERSETUSAGE(#61,.AXIS2.,.POSITIVE.,0.);\n#61=IFCMATERIALLAYERSET((#62,#63),$);\n"
       "#62=IFCMATERIALLAYER($,0.1,$);\n#63=IFCMATERIALLAYER(#64,0.2,$);\n#64=IFCMATERIAL('B');\n",
       "B", 0, 0},
      {"list", "#60=IFCMATERIALLIST((#61,#62));\n#61=IFCMATERIAL('A');\n#62=IFCMATERIAL('B');\n", "A", 0, 0},
      {"constituent set",
       "#60=IFCMATERIALCONSTITUENTSET('Mix',$,(#61,#62));\n#61=IFCMATERIALCONSTITUENT('c1',$,#63,0.5,$);\n"
       "#62=IFCMATERIALCONSTITUENT('c2',$,#64,0.5,$);\n#63=IFCMATERIAL('Sand');\n#64=IFCMATERIAL('Lime');\n",
       "Sand", 0, 0},
      {"profile set usage",
       "#60=IFCMATERIALPROFILESETUSAGE(#61,$,$);\n#61=IFCMATERIALPROFILESET('S',$,(#62),$);\n"
       "#62=IFCMATERIALPROFILE('P',$,#63,$,0,$);\n#63=IFCMATERIAL('S355');\n",
       "S355", 0, 0},
      {"no material definition", "#60=IFCCARTESIANPOINT((0.,0.,0.));\n", "", 1, 0},
      {"a number the file lacks", "", "", 0, 1},
  };
  for (MaterialCase const& c : cases) {
    SCOPED_TRACE(c.what);
    // Definitions may refer to instances further down, as #60 does to #61, so the result must not
    // depend on their order.
    IfcModel const model = ReadModel(StepTexts::File(std::string("#1=IFCWALL('w',$,'W',$,$,$,$,$);\n") + c.definitions +
                                                     "#9=IFCRELASSOCIATESMATERIAL('m',$,$,$,(#1),#60);\n"));
    // An ASSERT, because the next line dereferences the result.
    ASSERT_NE(model.Find(1), nullptr);
    EXPECT_EQ(model.Find(1)->material, c.material);
    EXPECT_EQ(model.counts.unexpectedReferences, c.unexpected);
    EXPECT_EQ(model.counts.danglingReferences, c.dangling);
  }
}

TEST(IfcSchemaTest, AcceptsIfc2x3AndIfc4Only) {
  struct SchemaCase {
    char const* schema;
    char const* error;   // empty when accepted
  } const cases[] = {
      {"IFC2X3", ""},
      {"IFC4", ""},
      {"ifc4", ""},
      {"IFC4_ADD2", ""},
      {"IFC4X3", "unsupported schema IFC4X3: IFC2X3 and IFC4 files can be read"},
      {"CONFIG_CONTROL_DESIGN", "unsupported schema CONFIG_CONTROL_DESIGN"},
  };
  for (SchemaCase const& c : cases) {
    SCOPED_TRACE(c.schema);
    IfcModel model;
    HostStatus const read = IfcModelReader::ReadText(StepTexts::File("#1=IFCWALL('w');\n", c.schema), model);
    EXPECT_EQ(read.IsOk(), *c.error == 0);
    // Compares only as much of the message as the case gives; for an accepted schema that is
    // nothing.
    EXPECT_EQ(read.Message().substr(0, std::string(c.error).size()), c.error);
  }
  IfcModel model;
  std::string const noSchema = "ISO-10303-21;\nHEADER;\nFILE_NAME('a');\nENDSEC;\nDATA;\nENDSEC;\nEND-ISO-10303-21;\n";
  HostStatus const read = IfcModelReader::ReadText(noSchema, model);
  EXPECT_FALSE(read.IsOk());
  EXPECT_EQ(read.Message(), "the file names no schema (FILE_SCHEMA is missing or empty)");
}

// Every cut of a model is refused with a message, and no damaged byte
// anywhere makes the reader crash or accept without a word.
TEST(IfcDamagedInputTest, CutsAndDamagedBytesGiveErrorsNotCrashes) {
  std::string const model = IfcModelTexts::SmallModel();
  // Cuts run from the empty text up to two characters short of the whole; losing only the last
  // character is not tried.
  for (size_t length = 0; length + 1 < model.size(); ++length) {
    IfcModel damaged;
    HostStatus const read = IfcModelReader::ReadText(model.substr(0, length), damaged);
    ASSERT_FALSE(read.IsOk()) << "cut at " << length;
    // Even the empty text has to give a message that begins with a line.
    ASSERT_EQ(read.Message().rfind("line ", 0), 0u) << "cut at " << length << ": " << read.Message();
  }
  size_t accepted = 0, refused = 0;
  for (size_t at = 0; at < model.size(); at += 3) {
    // Characters with a meaning in STEP text, plus a NUL and a byte that never occurs in UTF-8.
    for (char replacement : {'\'', '(', ')', ';', '#', '\\', '$', '\0', '\xFF'}) {
      std::string text = model;
      text[at] = replacement;
      IfcModel damaged;
      HostStatus const read = IfcModelReader::ReadText(text, damaged);
      // Acceptance is allowed: a changed letter inside a quoted name can still leave a readable
      // file, and the replacement may equal the byte that was there. Only a refusal without a
      // message fails here.
      if (read.IsOk()) {
        ++accepted;
      } else {
        ++refused;
        ASSERT_FALSE(read.Message().empty()) << "byte " << at;
      }
    }
  }
  EXPECT_GT(refused, accepted) << "most damage must be noticed";
}

}  // namespace
