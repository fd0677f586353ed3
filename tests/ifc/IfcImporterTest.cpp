// Writing an IFC model into a project: the same start as the reference
// project, the tree of assemblies and parts, the aspects with their
// properties, the schema's property lists as the library answers them, and a
// failed write that leaves nothing behind.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "Clustrel/dispatch/ClxMessageHandler.h"
#include "Clustrel/host/Messages.h"
#include "Host/Ifc/IfcImporter.h"
#include "Host/Ifc/IfcModelReader.h"
#include "Host/KynClientFx/HostMessageResponse.h"
#include "Host/KynClientFx/HostClientApp.h"
#include "Host/KynPlatform/SqliteStatement.h"
#include "IfcModelTexts.h"
#include "support/HostFixture.h"

namespace {

// Imports one small IFC model, parsed from text in memory, into a newly created project database
// and reads the result back to compare it with what is expected. SetUp fills m_model and m_db, and
// a test then calls Import, which also fills m_stats; the test of failed writes calls the importer
// directly, because Import reports a failure as an error. The checks go through elements, aspects,
// the schema or plain row counts of the same open database. Positions such as assemblies.at(3)
// follow the order that the tree test spells out.
class IfcImporterTest : public HostFixture {
 protected:
  void SetUp() override {
    HostStatus const read = IfcModelReader::ReadText(IfcModelTexts::SmallModel(), m_model);
    ASSERT_TRUE(read.IsOk()) << read.Message();
    m_db = SqliteDb::Create(m_file.c_str(), NvGuid::Create());
    ASSERT_TRUE(m_db);
  }
  // One test hands the app a raw pointer to m_db. TearDown runs before the members are destroyed,
  // so the app lets go of the database while it still exists.
  void TearDown() override { HostClientApp::App().SetProject(nullptr); }

  // Uses EXPECT because a gtest ASSERT cannot be used in a function that returns a value. A failed
  // import therefore still returns, with a root folder of 0.
  ReferenceProject Import() {
    ReferenceProject project;
    HostStatus const imported = IfcImporter::Import(m_model, *m_db, m_stats, project);
    EXPECT_NE(project.rootFolder, 0u) << imported.Message();
    return project;
  }

  // The one aspect of an element: its class name and properties.
  std::pair<std::string, Json::Value> Aspect(KynElementId id) {
    auto const aspects = m_db->GetAspects(id);
    EXPECT_EQ(aspects.size(), 1u) << "element " << id;
    // EXPECT_EQ above does not stop the function, so this return keeps aspects[0] from reading an
    // empty list.
    if (aspects.empty()) return {};
    return {m_db->Schemas().GetClass(aspects[0].first)->GetName(), aspects[0].second};
  }

  KynElementCPtr Element(KynElementId id) { return m_db->Elements().GetElement(id); }

  // Asks the table itself, so the answer does not depend on what the element API lists. The name
  // is joined into the SQL because SQLite cannot bind a table name as a parameter.
  int64_t CountRows(char const* table) {
    SqliteStatement statement;
    EXPECT_TRUE(statement.Prepare(m_db->GetConnection(), (std::string("SELECT COUNT(*) FROM ") + table).c_str()));
    StatementUse use(statement);
    // COUNT(*) gives one row even for an empty table, so anything but SQLITE_ROW is an error.
    EXPECT_EQ(use.Step(), SQLITE_ROW);
    return use.Int(0);
  }

  // Expected aspects are compared as parsed values: the order of the keys does not matter, but the
  // type of a number does, so 3 and 3.0 differ.
  static Json::Value Parse(std::string const& text) {
    Json::Value value;
    std::istringstream in(text);
    std::string errors;
    EXPECT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &value, &errors)) << errors;
    return value;
  }

  // Declared before m_db and so destroyed after it: the database goes first, its file object
  // later.
  StepTexts::TempFile m_file{"ifc-import.kyn"};
  IfcModel m_model;
  IfcImportStats m_stats;
  std::unique_ptr<SqliteDb> m_db;
};

TEST_F(IfcImporterTest, StartsTheProjectExactlyAsTheReferenceProjectDoes) {
  ReferenceProject const imported = Import();
  StepTexts::TempFile const referenceFile("ifc-reference.kyn");
  std::unique_ptr<SqliteDb> reference = SqliteDb::Create(referenceFile.c_str(), NvGuid::Create());
  ASSERT_TRUE(reference);
  ReferenceProject const sample = BuildReferenceProject(*reference, ReferenceProjectOptions{});
  EXPECT_EQ(imported.groupModel, sample.groupModel);
  EXPECT_EQ(imported.physicalModel, sample.physicalModel);
  // An ASSERT, because the root folder's id is used below to fetch elements from both databases
  // and to bound the loop.
  ASSERT_EQ(imported.rootFolder, sample.rootFolder);
  KynElement::Data const ours = Element(imported.rootFolder)->GetData();
  KynElement::Data const theirs = reference->Elements().GetElement(sample.rootFolder)->GetData();
  EXPECT_EQ(ours.classId, theirs.classId);
  EXPECT_EQ(ours.modelId, theirs.modelId);
  EXPECT_EQ(ours.code, theirs.code);
  // Comparing with the sample would still pass if both projects changed alike; the literals pin
  // the value and scope.
  EXPECT_EQ(ours.code.GetValue(), "OrvDefault");
  EXPECT_EQ(ours.code.GetScope(), "0x1");
  EXPECT_EQ(ours.userLabel, theirs.userLabel);
  // Ids below the root folder must exist without a gap and carry the same codes as in the sample.
  for (KynElementId id = 1; id < imported.rootFolder; ++id) {
    SCOPED_TRACE(id);
    ASSERT_TRUE(Element(id));
    EXPECT_EQ(Element(id)->GetData().code, reference->Elements().GetElement(id)->GetData().code);
  }
  // One history entry and nothing pending: the whole import is saved as a single change.
  EXPECT_EQ(m_db->ChangeHistory().size(), 1u);
  EXPECT_FALSE(m_db->HasPendingChanges());
}

TEST_F(IfcImporterTest, WritesTheTreeOfAssembliesPartsAndAnnotations) {
  ReferenceProject const project = Import();
  CoreClassIds const& core = m_db->CoreClasses();
  // Each top-level assembly becomes one line, its label and parts in order, with a nested assembly
  // in braces. Truss with Plate, Bolt and the nested Sub gives "Truss: Plate Bolt {Sub: Member}".
  std::vector<std::string> tree;
  for (ReferenceAssembly const& assembly : project.assemblies) {
    EXPECT_EQ(Element(assembly.id)->GetClassId(), core.assembly);
    std::string text = Element(assembly.id)->GetUserLabel() + ":";
    for (KynElementId part : assembly.parts) {
      EXPECT_EQ(Element(part)->GetClassId(), core.part);
      EXPECT_EQ(Element(part)->GetParentId(), assembly.id);
      EXPECT_EQ(Element(part)->GetModelId(), project.physicalModel);
      text += " " + Element(part)->GetUserLabel();
    }
    for (ReferenceAssembly const& nested : assembly.assemblies) {
      EXPECT_EQ(Element(nested.id)->GetParentId(), assembly.id);
      // Shows just the first part of a nested assembly; at(0) throws, and so fails the test, if it
      // has none.
      text += " {" + Element(nested.id)->GetUserLabel() + ": " + Element(nested.parts.at(0))->GetUserLabel() + "}";
    }
    tree.push_back(text);
  }
  EXPECT_EQ(tree, (std::vector<std::string>{"Stair: Flight 1 IfcRailing R-7", "Truss: Plate Bolt {Sub: Member}",
                                            "Building: Footing", "Level 1: Wall A Chair Door IfcBeam B-3", "Level 2: IfcSlab",
                                            "No storey: Column"}));
  std::vector<std::string> annotations;
  for (KynElementId id : project.annotations) {
    EXPECT_EQ(Element(id)->GetClassId(), core.textAnnotation);
    EXPECT_TRUE(m_db->GetAspects(id).empty());
    annotations.push_back(Element(id)->GetUserLabel());
  }
  EXPECT_EQ(annotations, (std::vector<std::string>{"101", "IfcAnnotation"}));
  EXPECT_TRUE(project.looseParts.empty());

  // The counts match the tree above: 2 parts in Stair, 3 in Truss including Member, 1 in Building,
  // 4 in Level 1 and 1 each in Level 2 and No storey make 12. Stair, Truss and Sub are the 3
  // assemblies, and the other four lines are the location assemblies.
  EXPECT_EQ(m_stats.partsWritten, 12u);
  EXPECT_EQ(m_stats.assembliesWritten, 3u);
  EXPECT_EQ(m_stats.locationAssembliesWritten, 4u);
  EXPECT_EQ(m_stats.annotationsWritten, 2u);
}

TEST_F(IfcImporterTest, EachElementCarriesItsAttributesAndPropertiesFirstNameWins) {
  ReferenceProject const project = Import();
  KynElementId const wall = project.assemblies.at(3).parts.at(0);
  // The reader delivers FireRating twice for this wall, 'F90' and then 'F30'; the aspect keeps the
  // first. The comparison is exact, so an extra key fails as well as a missing one.
  EXPECT_EQ(Aspect(wall), std::make_pair(std::string("ConstructionPartInfo"), Parse(R"({
      "Name": "Wall A", "GlobalId": "0wall", "IfcClass": "IfcWallStandardCase", "Storey": "Level 1",
      "Material": "Concrete", "ObjectType": "Basic Wall", "Tag": "W-1",
      "IsExternal": true, "FireRating": "F90", "Layers": 3, "Combustible": "UNKNOWN",
      "Width": 0.2, "NetSideArea": 12.5})")));
  KynElementId const door = project.assemblies.at(3).parts.at(2);
  EXPECT_EQ(Aspect(door).second, Parse(R"({"Name": "Door", "GlobalId": "0door", "IfcClass": "IfcDoor",
      "Storey": "Level 1", "Material": "Steel", "Handing": "Left"})"));
  EXPECT_EQ(Aspect(project.assemblies.at(1).id), std::make_pair(std::string("ConstructionComponentAssemblyInfo"),
      Parse(R"({"Name": "Truss", "GlobalId": "0asm", "IfcClass": "IfcElementAssembly", "Storey": "Level 1"})")));
  EXPECT_EQ(Aspect(project.assemblies.at(3).id), std::make_pair(std::string("SystemComponentAssemblyInfo"),
      Parse(R"({"Name": "Level 1", "GlobalId": "0st1", "IfcClass": "IfcBuildingStorey", "Storey": "Level 1",
                "Elevation Note": "ground"})")));
  // This assembly stands for no object of the file, so it has a name but no GlobalId, IfcClass or
  // Storey.
  EXPECT_EQ(Aspect(project.assemblies.at(5).id).second, Parse(R"({"Name": "No storey"})"));
}

TEST_F(IfcImporterTest, PropertyListsOfTheSchemaNameWhatTheModelHolds) {
  Import();
  // Neither the handler nor the message names a database, so m_db is made the app's project first;
  // TearDown takes it back.
  HostClientApp::App().SetProject(m_db.get());
  ClxMessageHandler handler;
  JsonMessage message("Clx.Query.GetAllProperties", Json::Value(), false);
  HostMessageResponse response;
  handler.HandleMessage(message, response);
  ASSERT_TRUE(response.IsSuccess());
  std::map<std::string, std::pair<std::string, std::string>> listed;   // name -> label, classes
  for (Json::Value const& entry : response.GetValue()["properties"]) {
    std::string classes;
    // Class names are joined in the order of the answer, so the expected strings check that order
    // too.
    for (Json::Value const& cls : entry["classes"]) classes += (classes.empty() ? "" : " ") + cls["name"].asString();
    listed[entry["name"].asString()] = {entry["displayLabel"].asString(), classes};
  }
  using Listed = std::pair<std::string, std::string>;
  std::string const all = "SystemComponentAssemblyInfo ConstructionComponentAssemblyInfo ConstructionPartInfo";
  // Attributes such as IfcClass have a label of their own, while a property from the file, such as
  // FireRating, is labelled with its own name.
  EXPECT_EQ(listed["IfcClass"], Listed("IFC Class", all));
  EXPECT_EQ(listed["GlobalId"], Listed("Global Id", all));
  EXPECT_EQ(listed["ObjectType"], Listed("Object Type", "ConstructionPartInfo"));
  EXPECT_EQ(listed["FireRating"], Listed("FireRating", "ConstructionPartInfo"));
  EXPECT_EQ(listed["Elevation Note"], Listed("Elevation Note", "SystemComponentAssemblyInfo"));
  // Uses count because listed["Empty"] would add the name to the map.
  EXPECT_EQ(listed.count("Empty"), 0u);
  QoClass const* partInfo = m_db->Schemas().GetClass("voDesignData", "ConstructionPartInfo");
  for (QoProperty const* property : partInfo->GetProperties())
    if (&property->GetClass() == partInfo && property->GetName() == "Layers") {
      EXPECT_EQ(property->GetTypeName(), "int");
    }
}

TEST_F(IfcImporterTest, AFailedWriteLeavesNothingOfTheImport) {
  int64_t const elementsBefore = CountRows("Element");
  // Both rounds use the same database, so the second also depends on the first having cleaned up.
  for (bool failSave : {false, true}) {
    SCOPED_TRACE(failSave ? "save fails" : "first insert fails");
    if (failSave)
      m_db->FailWrites({.only = WriteSite::Save});
    else
      m_db->FailWrites({.only = WriteSite::Insert});
    ReferenceProject project;
    HostStatus const imported = IfcImporter::Import(m_model, *m_db, m_stats, project);
    EXPECT_EQ(project.rootFolder, 0u);
    // rfind with position 0 finds the text only at the very start, which makes this a prefix test;
    // the status number after it is left open.
    EXPECT_EQ(imported.Message().rfind("writing the project failed (status ", 0), 0u) << imported.Message();
    EXPECT_EQ(CountRows("Element"), elementsBefore);
    EXPECT_EQ(CountRows("Aspect"), 0);
    EXPECT_TRUE(m_db->ChangeHistory().empty());
    EXPECT_FALSE(m_db->HasPendingChanges());
  }
  EXPECT_NE(Import().rootFolder, 0u) << "the same database takes the import once the faults are gone";
}

}  // namespace
