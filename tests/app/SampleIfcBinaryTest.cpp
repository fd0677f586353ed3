// `clustrel-host sample-ifc` as a user runs it: one JSON line with the counts
// by class, the same counts from `clustrel-host import` of the file, bad
// options refused with exit code 2 and a reason (and no file), and an
// existing file replaced only with --force.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "apps/clustrel-host/JsonLine.h"
#include "support/TextFile.h"

#ifdef CLX_HOST_BINARY

namespace {

// Runs the built host program through the shell and checks its exit code, its output and the files
// it leaves. Each test has its own directory, named after the process id and the test. Run
// replaces stdout.txt and stderr.txt there, and Read and Line look at those files, so the checks
// on a run must come before the next one starts.
class SampleIfcBinaryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = std::filesystem::temp_directory_path() /
            ("clx-sample-ifc-" + std::to_string(getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an earlier process with the same id may have left; the bad-options test counts
    // the entries of this directory.
    std::filesystem::remove_all(m_dir);
    std::filesystem::create_directories(m_dir);
  }
  void TearDown() override { std::filesystem::remove_all(m_dir); }

  int Run(std::string const& arguments) {
    // The shell splits the arguments at spaces, which lets a case give several options in one
    // string. Input comes from /dev/null, so the program cannot wait for a terminal.
    std::string const command = std::string(CLX_HOST_BINARY) + " " + arguments + " < /dev/null > " +
                                (m_dir / "stdout.txt").string() + " 2> " + (m_dir / "stderr.txt").string();
    int const status = std::system(command.c_str());
    // std::system returns a wait status, not the exit code, so it has to be unpacked. A run that
    // ended by a signal gives -1, which matches none of the expected codes.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Read(std::string const& name) const { return ReadWholeFile(m_dir / name); }
  // The one JSON line the last run printed.
  Json::Value Line() const {
    std::string const out = Read("stdout.txt");
    // A second line or a missing newline fails here. Without a newline, find returns npos below
    // and the whole output is parsed.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    Json::Value value;
    HostStatus const parsed = JsonLine::Parse(out.substr(0, out.find('\n')), value);
    EXPECT_TRUE(parsed.IsOk()) << parsed.Message() << ": " << out;
    return value;
  }
  std::string Model() const { return (m_dir / "model.ifc").string(); }

  std::filesystem::path m_dir;
};

TEST_F(SampleIfcBinaryTest, ImportingTheModelGivesTheCountsItReports) {
  char const* const sizes[] = {"--storeys 1 --bays 1 1", "--storeys 4 --bays 6 5 --seed 12"};
  for (char const* size : sizes) {
    SCOPED_TRACE(size);
    // The second size writes over the model of the first, so --force is needed here, and again for
    // the project below.
    ASSERT_EQ(Run("sample-ifc " + Model() + " --force " + size), 0) << Read("stderr.txt");
    Json::Value const made = Line();
    EXPECT_EQ(made["model"].asString(), Model());
    // The total must equal the sum over the classes, so a class that is counted but not listed
    // shows up as a difference.
    uint64_t sum = 0;
    for (std::string const& name : made["elements"].getMemberNames()) sum += made["elements"][name].asUInt64();
    EXPECT_EQ(made["total"].asUInt64(), sum);
    // A class missing from the answer reads as null and converts to 0, so it fails this check just
    // like a class with no elements.
    for (char const* ifcClass : {"IfcWall", "IfcSlab", "IfcColumn", "IfcBeam", "IfcDoor", "IfcWindow", "IfcStair",
                                 "IfcStairFlight", "IfcElementAssembly", "IfcMember", "IfcDuctSegment", "IfcPipeSegment"})
      EXPECT_GT(made["elements"][ifcClass].asUInt64(), 0u) << ifcClass;

    std::string const project = (m_dir / "model.kyn").string();
    ASSERT_EQ(Run("import " + Model() + " " + project + " --force"), 0) << Read("stderr.txt");
    EXPECT_EQ(Read("stderr.txt"), "");
    Json::Value const imported = Line();
    Json::Value const& read = imported["read"];
    EXPECT_EQ(read["schema"].asString(), "IFC4");
    EXPECT_EQ(read["instances"].asUInt64(), made["instances"].asUInt64());
    EXPECT_EQ(read["storeys"].asUInt64(), made["storeys"].asUInt64());
    EXPECT_EQ(read["elementAssemblies"].asUInt64(), made["elements"]["IfcElementAssembly"].asUInt64());
    EXPECT_EQ(read["distributionElements"].asUInt64(),
              made["elements"]["IfcDuctSegment"].asUInt64() + made["elements"]["IfcPipeSegment"].asUInt64());
    // The three groups together must give the total, so no element may be dropped or counted in
    // two of them.
    EXPECT_EQ(read["buildingElements"].asUInt64() + read["distributionElements"].asUInt64() +
                  read["elementAssemblies"].asUInt64(),
              made["total"].asUInt64());
    EXPECT_EQ(imported["imported"]["parts"].asUInt64() + imported["imported"]["assemblies"].asUInt64(),
              made["total"].asUInt64());
    EXPECT_EQ(imported["imported"]["assemblies"].asUInt64(), made["assemblies"].asUInt64());
    // The counts could still agree if the reader had passed over something it did not list, so
    // nothing may be reported as skipped either.
    EXPECT_EQ(imported["skipped"]["danglingReferences"].asUInt64(), 0u);
    EXPECT_EQ(imported["skipped"]["unknownProducts"].size(), 0u);
  }
}

TEST_F(SampleIfcBinaryTest, BadOptionsExitWithTwoAndAReason) {
  struct Case {
    char const* arguments;   // after "sample-ifc"
    char const* reason;      // part of what stderr says
  };
  // The values 0 and 1001 lie just outside the range of --storeys. In the case with three times
  // 1000 each number is allowed by itself, so it reaches the separate limit on how much can be
  // made in all.
  Case const cases[] = {
      {"MODEL --storeys 0", "--storeys must be between 1 and 1000"},
      {"MODEL --storeys 1001", "--storeys must be between 1 and 1000"},
      {"MODEL --storeys three", "--storeys"},
      {"MODEL --bays 0 3", "--bays X Y: both must be between 1 and 1000"},
      {"MODEL --bays 3 -1", "--bays X Y: both must be between 1 and 1000"},
      {"MODEL --bays 3", "--bays"},
      {"MODEL --bays 3 x", "--bays"},
      {"MODEL --storeys 1000 --bays 1000 1000", "at most 1000000 can be made"},
      {"MODEL --seed -4", "--seed"},
      {"MODEL --colour red", "--colour"},
      {"", "OUT is required"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.arguments);
    std::string arguments = c.arguments;
    // The model path is known only at run time, so the five letters of MODEL are replaced by it.
    // The last case has no MODEL and runs with no arguments at all.
    if (size_t const at = arguments.find("MODEL"); at != std::string::npos) arguments.replace(at, 5, Model());
    EXPECT_EQ(Run("sample-ifc " + arguments), 2);
    EXPECT_NE(Read("stderr.txt").find(c.reason), std::string::npos) << Read("stderr.txt");
    // The shell creates stdout.txt even for a refused run, so the file exists and must be empty.
    EXPECT_EQ(Read("stdout.txt"), "");
    EXPECT_FALSE(std::filesystem::exists(Model()));
  }
  // Nothing half-written is left beside the model either.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir), {}), 2);   // stdout.txt, stderr.txt
}

TEST_F(SampleIfcBinaryTest, AnExistingFileIsReplacedOnlyWithForce) {
  ASSERT_EQ(Run("sample-ifc " + Model() + " --storeys 1 --bays 1 1"), 0) << Read("stderr.txt");
  // The content is kept to show that the refused run left the file as it was, not merely in place.
  // That run asks for two storeys, so a file it had written would differ from this one.
  std::string const small = Read("model.ifc");
  EXPECT_EQ(Run("sample-ifc " + Model() + " --storeys 2"), 2);
  EXPECT_NE(Read("stderr.txt").find(Model() + " exists; use --force to replace it"), std::string::npos)
      << Read("stderr.txt");
  EXPECT_EQ(Read("stdout.txt"), "");
  EXPECT_EQ(Read("model.ifc"), small);

  ASSERT_EQ(Run("sample-ifc " + Model() + " --storeys 2 --force"), 0) << Read("stderr.txt");
  EXPECT_EQ(Line()["storeys"].asUInt64(), 2u);
  EXPECT_NE(Read("model.ifc"), small);
}

}  // namespace

#endif
