// Creating a project file from an IFC file: a complete project or none, an
// existing project refused or replaced whole.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "Host/Ifc/IfcProjectFile.h"
#include "Host/KynPlatform/SqliteDb.h"
#include "IfcModelTexts.h"
#include "support/TextFile.h"

namespace {

using StepTexts::TempFile;

// Runs IfcProjectFile::Create on real files and checks both its answer and what remains on disk.
// Each test starts with a valid small model already written, and the tests of failure overwrite it
// with other text. Success is read from the description, which stays null when no project is made,
// while the returned status carries the message.
class IfcProjectFileTest : public ::testing::Test {
 protected:
  void SetUp() override { m_model.Write(IfcModelTexts::SmallModel()); }

  bool TemporaryLeft() const {
    return std::filesystem::exists(IfcProjectFile::TemporaryPathFor(m_project.c_str()).c_str());
  }

  TempFile m_model{"model.ifc"};
  // Only a path is prepared here and nothing is written, because Create without the replace option
  // refuses a project that exists.
  TempFile m_project{"imported.kyn"};
};

TEST_F(IfcProjectFileTest, CreatesACompleteProjectAndDescribesIt) {
  Json::Value description;
  HostStatus const created = IfcProjectFile::Create(m_model.c_str(), m_project.c_str(), {}, description);
  ASSERT_FALSE(description.isNull()) << created.Message();
  EXPECT_EQ(description["project"].asString(), m_project.Path());
  for (char const* member : {"rootFolder", "groupModel", "physicalModel", "assemblies", "looseParts", "annotations",
                             "read", "imported", "skipped"})
    EXPECT_TRUE(description.isMember(member)) << member;
  EXPECT_EQ(description["read"]["schema"].asString(), "IFC2X3");
  EXPECT_EQ(description["skipped"]["products"]["IfcOpeningElement"].asInt(), 1);
  EXPECT_FALSE(TemporaryLeft());

  std::unique_ptr<SqliteDb> db = SqliteDb::Open(m_project.c_str(), true);
  ASSERT_TRUE(db);
  // The first assembly is stair #21 with parts 22 and 23 in that order, so its first part is the
  // flight labelled "Flight 1".
  KynElementId const firstPart = description["assemblies"][0]["parts"][0].asUInt64();
  ASSERT_TRUE(db->Elements().GetElement(firstPart));
  EXPECT_EQ(db->Elements().GetElement(firstPart)->GetUserLabel(), "Flight 1");
  EXPECT_EQ(db->IntegrityCheck(), "ok");
}

TEST_F(IfcProjectFileTest, BadInputLeavesNoFileBehind) {
  std::string const model = IfcModelTexts::SmallModel();
  // The second case keeps 16 characters from "#60=", which is exactly "#60=IFCMATERIAL(", so the
  // text ends where the first value is due.
  struct BadModel {
    char const* what;
    std::string content;
    char const* error;
  } const cases[] = {
      {"not STEP", "PK\x03\x04 a zip file", "line 1: not an ISO 10303-21 file"},
      {"cut short", model.substr(0, model.find("#60=") + 16), "the file ends where a value should follow"},
      {"unsupported schema", StepTexts::File("#1=IFCWALL('w');\n", "IFC4X3"), "unsupported schema IFC4X3"},
  };
  for (BadModel const& bad : cases) {
    SCOPED_TRACE(bad.what);
    m_model.Write(bad.content);
    Json::Value description;
    HostStatus const created = IfcProjectFile::Create(m_model.c_str(), m_project.c_str(), {}, description);
    EXPECT_TRUE(description.isNull());
    // Position 0 means that the message begins with the path of the model, not merely that it
    // contains it.
    EXPECT_EQ(created.Message().find(m_model.Path() + ": "), 0u) << created.Message();
    EXPECT_NE(created.Message().find(bad.error), std::string::npos) << created.Message();
    EXPECT_FALSE(std::filesystem::exists(m_project.Path()));
    EXPECT_FALSE(TemporaryLeft());
  }
  Json::Value description;
  HostStatus const created = IfcProjectFile::Create("/nonexistent/m.ifc", m_project.c_str(), {}, description);
  EXPECT_TRUE(description.isNull());
  // The path appears twice because Create puts it before the reader's own "cannot open" message.
  EXPECT_EQ(created.Message(), "/nonexistent/m.ifc: cannot open /nonexistent/m.ifc");
  EXPECT_FALSE(std::filesystem::exists(m_project.Path()));
}

TEST_F(IfcProjectFileTest, AnExistingProjectIsRefusedOrReplacedWhole) {
  {
    // Each temporary stream is closed at the end of its statement, so the bytes are on disk before
    // Create looks at the path.
    std::ofstream(m_project.Path()) << "an older project";
    std::ofstream(m_project.Path() + "-wal") << "its write-ahead log";
  }
  Json::Value description;
  HostStatus created = IfcProjectFile::Create(m_model.c_str(), m_project.c_str(), {}, description);
  EXPECT_TRUE(description.isNull());
  EXPECT_EQ(created.Message(), m_project.Path() + " exists; use --force to replace it");
  EXPECT_EQ(ReadWholeFile(m_project.Path()), "an older project");

  // The replace option is set for this call, so the older project can survive only if the import
  // fails before the old file is touched.
  m_model.Write("not a model");
  IfcProjectFile::Options replace;
  replace.replace = true;
  created = IfcProjectFile::Create(m_model.c_str(), m_project.c_str(), replace, description);
  EXPECT_TRUE(description.isNull());
  EXPECT_EQ(ReadWholeFile(m_project.Path()), "an older project") << "a failed import replaces nothing";

  m_model.Write(IfcModelTexts::SmallModel());
  created = IfcProjectFile::Create(m_model.c_str(), m_project.c_str(), replace, description);
  ASSERT_FALSE(description.isNull()) << created.Message();
  EXPECT_FALSE(std::filesystem::exists(m_project.Path() + "-wal")) << "the old log would be read as the new one's";
  std::unique_ptr<SqliteDb> db = SqliteDb::Open(m_project.c_str(), true);
  ASSERT_TRUE(db);
  // A single history entry is expected for the whole import, however many elements it wrote.
  EXPECT_EQ(db->ChangeHistory().size(), 1u);
}

}  // namespace
