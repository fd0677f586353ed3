// The built clustrel-host program: the sample command's output and refusals,
// and the run command on a missing path and over a short scripted session.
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

// These tests run the program through the shell and judge it by its exit code and by what it wrote
// to stdout and stderr. Run redirects both streams into files of a directory made for the test,
// and Read and StdoutLines look at those files afterwards. The next Run overwrites them, so a test
// must read what it needs first. Tests that need a project make one with the sample command, whose
// JSON line also supplies the ids to compare with.
class HostBinaryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together keep tests that run at the same time out of each other's
    // directory.
    m_dir = std::filesystem::temp_directory_path() /
            ("clx-binary-" + std::to_string(getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(m_dir);
    std::filesystem::create_directories(m_dir);
  }
  void TearDown() override { std::filesystem::remove_all(m_dir); }

  // Runs the program with arguments (and stdin from a file when given); the exit code.
  int Run(std::string const& arguments, std::string const& input = "") {
    std::string command = std::string(CLX_HOST_BINARY) + " " + arguments;
    if (!input.empty()) {
      // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
      // file before the shell opens it.
      std::ofstream(m_dir / "stdin.txt") << input;
      command += " < " + (m_dir / "stdin.txt").string();
    } else {
      // With empty input the program sees the end of stdin at once, instead of waiting on the
      // terminal of whoever runs the tests.
      command += " < /dev/null";
    }
    command += " > " + (m_dir / "stdout.txt").string() + " 2> " + (m_dir / "stderr.txt").string();
    int const status = std::system(command.c_str());
    // std::system returns a wait status, not an exit code: on Linux an exit with 2 arrives as 512
    // and is unpacked to 2 here. Anything but a normal exit becomes -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Read(char const* name) const { return ReadWholeFile(m_dir / name); }
  std::vector<Json::Value> StdoutLines() const {
    std::vector<Json::Value> lines;
    std::istringstream in(Read("stdout.txt"));
    std::string line;
    while (std::getline(in, line)) {
      Json::Value value;
      // Each line must parse, so a log message that strays onto stdout fails the test.
      EXPECT_TRUE(JsonLine::Parse(line, value).IsOk()) << line;
      lines.push_back(value);
    }
    return lines;
  }
  std::string ProjectPath() const { return (m_dir / "p.kyn").string(); }

  // Assemblies at every depth; each must have the expected number of parts.
  static size_t CountAssemblies(Json::Value const& assemblies, size_t partsEach) {
    size_t count = 0;
    for (Json::Value const& assembly : assemblies) {
      EXPECT_GT(assembly["id"].asUInt64(), 0u);
      EXPECT_FALSE(assembly["class"].asString().empty());
      EXPECT_EQ(partsEach, assembly["parts"].size());
      // One for the assembly itself plus those nested in it: two assemblies at the top, one of
      // them holding a third, give 3.
      count += 1 + CountAssemblies(assembly["assemblies"], partsEach);
    }
    return count;
  }

  std::filesystem::path m_dir;
};

TEST_F(HostBinaryTest, SampleDescribesTheProjectInOneLine) {
  ASSERT_EQ(0, Run("sample " + ProjectPath() + " --assemblies 3 --parts-per-assembly 2 --sample-guid"))
      << Read("stderr.txt");
  std::vector<Json::Value> const lines = StdoutLines();
  ASSERT_EQ(1u, lines.size());
  Json::Value const& project = lines[0];
  EXPECT_EQ(ProjectPath(), project["project"].asString());
  EXPECT_GT(project["rootFolder"].asUInt64(), 0u);
  EXPECT_EQ(3u, CountAssemblies(project["assemblies"], 2));
  EXPECT_TRUE(project["looseParts"].isArray() && project["looseParts"].size() > 0);
  EXPECT_TRUE(project["annotations"].isArray() && project["annotations"].size() > 0);
}

TEST_F(HostBinaryTest, SampleRefusesToOverwriteUnlessForced) {
  ASSERT_EQ(0, Run("sample " + ProjectPath() + " --assemblies 1"));
  std::string const before = Read("p.kyn");
  // The size differs from the first run, so a file that was overwritten after all would not match
  // the bytes kept in before.
  EXPECT_EQ(2, Run("sample " + ProjectPath() + " --assemblies 4"));
  EXPECT_NE(std::string::npos, Read("stderr.txt").find("--force"));
  EXPECT_TRUE(Read("stdout.txt").empty());
  EXPECT_EQ(before, Read("p.kyn"));

  ASSERT_EQ(0, Run("sample " + ProjectPath() + " --assemblies 4 --force"));
  // Without --parts-per-assembly the program is expected to put four parts in each assembly.
  EXPECT_EQ(4u, CountAssemblies(StdoutLines().at(0)["assemblies"], 4));
}

TEST_F(HostBinaryTest, RunOnAMissingPathFailsAndCreatesNothing) {
  std::string const missing = (m_dir / "missing.kyn").string();
  EXPECT_EQ(2, Run("run " + missing));
  EXPECT_NE(std::string::npos, Read("stderr.txt").find(missing));
  EXPECT_FALSE(std::filesystem::exists(missing));
  EXPECT_TRUE(Read("stdout.txt").empty());

  // Here the path exists but holds no database, which must give the same exit code as a missing
  // file.
  std::ofstream(m_dir / "not-a-project.kyn") << "plain text";
  EXPECT_EQ(2, Run("run " + (m_dir / "not-a-project.kyn").string()));
  EXPECT_FALSE(Read("stderr.txt").empty());
}

TEST_F(HostBinaryTest, ABadCommandLineIsRefusedInTheProgramsOwnVoice) {
  struct Case {
    char const* arguments;
    char const* reason;   // part of what stderr says after the program's name
  };
  Case const cases[] = {
      {"", "A subcommand is required"},
      {"launch", "A subcommand is required"},
      {"import", "MODEL is required"},
      {"run p.kyn --colour red", "--colour"},
      {"sample p.kyn --assemblies many", "--assemblies"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.arguments);
    EXPECT_NE(0, Run(c.arguments));
    std::string const said = Read("stderr.txt");
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(0u, said.rfind("clustrel-host: ", 0)) << said;
    EXPECT_NE(std::string::npos, said.find(c.reason)) << said;
    EXPECT_TRUE(Read("stdout.txt").empty());
  }
  ASSERT_EQ(0, Run("--help"));
  EXPECT_EQ(std::string::npos, Read("stdout.txt").find("clustrel-host: ")) << "help is no refusal";
  EXPECT_NE(std::string::npos, Read("stdout.txt").find("sample-ifc"));
}

TEST_F(HostBinaryTest, RunAnswersEachLineOnStdout) {
  ASSERT_EQ(0, Run("sample " + ProjectPath() + " --assemblies 1 --parts-per-assembly 1"));
  // The id the sample command printed is what the run command must answer for the same file below.
  KynElementId const root = StdoutLines().at(0)["rootFolder"].asUInt64();
  ASSERT_EQ(0, Run("run " + ProjectPath() + " --user bob",
                   "{\"id\": 1, \"type\": \"Clx.Query.GetRootCustomGroupFolder\"}\n"
                   "this is not json\n"
                   "{\"id\": 2, \"type\": \"Host.Elements\"}\n"))
      << Read("stderr.txt");
  std::vector<Json::Value> const lines = StdoutLines();
  // Three lines in, three answers out: the line that is not JSON gets an error and the session
  // goes on to the next.
  ASSERT_EQ(3u, lines.size());
  EXPECT_EQ(1, lines[0]["id"].asInt());
  EXPECT_EQ(root, lines[0]["body"]["id"].asUInt64());
  EXPECT_EQ("error", lines[1]["status"].asString());
  EXPECT_EQ("success", lines[2]["status"].asString());
  EXPECT_GT(lines[2]["body"]["elements"].size(), 3u);
}

}  // namespace

#endif
