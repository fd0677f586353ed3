// `clustrel-host import` as a user runs it: one JSON line, the refusal of an
// existing project without --force, and a bad model that leaves nothing.
// Skipped while the program has no import subcommand.
#include <gtest/gtest.h>
#include <json/json.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "IfcModelTexts.h"
#include "support/TextFile.h"

#ifdef CLX_HOST_BINARY

namespace {

// Runs the host program through the shell and judges it by its exit code and its captured output.
// SetUp first asks for the help text and skips the test if no import line is there, then writes
// the model to import. Run overwrites both capture files on each call, so a test must read them
// before it starts the program again.
class ImportBinaryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Run("--help");
    // The newline and two spaces match a subcommand at the start of a help line, not the word
    // "import" inside some other description.
    if (Read(m_out).find("\n  import") == std::string::npos) GTEST_SKIP() << "clustrel-host has no import subcommand yet";
    m_model.Write(IfcModelTexts::SmallModel());
  }

  int Run(std::string const& arguments) {
    std::string const command = std::string(CLX_HOST_BINARY) + " " + arguments + " < /dev/null > " + m_out.Path() +
                                " 2> " + m_err.Path();
    int const status = std::system(command.c_str());
    // std::system gives a wait status, not the exit code itself. If the shell did not exit
    // normally the result is -1, which equals neither of the expected codes 0 and 2.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  static std::string Read(StepTexts::TempFile const& file) { return ReadWholeFile(file.Path()); }

  StepTexts::TempFile m_model{"binary-model.ifc"};
  StepTexts::TempFile m_project{"binary-project.kyn"};
  StepTexts::TempFile m_out{"binary-import.out"};
  StepTexts::TempFile m_err{"binary-import.err"};
};

TEST_F(ImportBinaryTest, PrintsOneJsonLineAndRefusesToOverwrite) {
  ASSERT_EQ(Run("import " + m_model.Path() + " " + m_project.Path()), 0) << Read(m_err);
  std::string const out = Read(m_out);
  ASSERT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
  Json::Value line;
  std::istringstream in(out);
  std::string errors;
  ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &line, &errors)) << errors;
  for (char const* member : {"rootFolder", "assemblies", "looseParts", "annotations", "read", "skipped"})
    EXPECT_TRUE(line.isMember(member)) << member;
  // The first assembly is the stair, which holds flight #22 and railing #23.
  EXPECT_EQ(line["assemblies"][0]["parts"].size(), 2u);

  // The same command now meets the project that the first run made.
  EXPECT_EQ(Run("import " + m_model.Path() + " " + m_project.Path()), 2);
  EXPECT_NE(Read(m_err).find("exists; use --force to replace it"), std::string::npos) << Read(m_err);
  EXPECT_EQ(Run("import " + m_model.Path() + " " + m_project.Path() + " --force"), 0) << Read(m_err);
}

TEST_F(ImportBinaryTest, ABadModelGivesTheReasonAndNoProject) {
  m_model.Write("ISO-10303-21;\nHEADER;\nFILE_SCHEMA(('IFC4'));\nENDSEC;\nDATA;\n#1=IFCWALL('a'");
  EXPECT_EQ(Run("import " + m_model.Path() + " " + m_project.Path()), 2);
  EXPECT_NE(Read(m_err).find("line 6: the file ends where"), std::string::npos) << Read(m_err);
  EXPECT_TRUE(Read(m_out).empty());
  EXPECT_FALSE(std::filesystem::exists(m_project.Path()));
}

}  // namespace

#endif
