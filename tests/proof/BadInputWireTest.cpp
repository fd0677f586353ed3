// Bad input on the wire: clustrel-host reading request lines nested far deeper
// than its reader takes, and lines carrying huge strings, for every request
// type. Each line gets its answer, the session goes on and the project is left
// as it was.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "Clustrel/dispatch/ClxMessageHandler.h"
#include "Host/KynPlatform/SqliteDb.h"
#include "apps/clustrel-host/JsonLine.h"
#include "proof/PipelinedHost.h"
#include "support/StoreState.h"

#ifdef CLX_HOST_BINARY

namespace {

constexpr int WireDepth = 100000;
// 524,288 characters. A huge line carries two such strings, so it is a little over one mebibyte
// long.
constexpr size_t WireStringLength = 512 << 10;

std::string DumpOf(std::string const& path) {
  std::unique_ptr<SqliteDb> db = SqliteDb::Open(path.c_str(), true);
  return db ? DumpDatabase(*db) : "<no project>";
}

// Sends two lines per type to one host process, closes it and compares the project with its state
// before. A line that broke the session would show in the answers after it.
TEST(BadInputWire, DeepAndHugeLinesOfEveryTypeAreAnsweredAndChangeNothing) {
  std::filesystem::path const dir =
      std::filesystem::temp_directory_path() / ("clx-wire-" + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::string const project = (dir / "p.kyn").string();
  std::string const command = std::string(CLX_HOST_BINARY) + " sample " + project + " > /dev/null 2>&1";
  int const made = std::system(command.c_str());
  // WEXITSTATUS means something only if the process exited by itself, so WIFEXITED is asked first.
  ASSERT_TRUE(WIFEXITED(made) && WEXITSTATUS(made) == 0);
  std::string const before = DumpOf(project);

  std::vector<std::string> lines;
  std::vector<std::string> types;
  int id = 0;
  for (Utf8String const& type : ClxMessageHandler().GetMessageTypes()) {
    std::string const head = "{\"id\":" + std::to_string(++id) + ",\"type\":\"" + type + "\",\"request\":";
    lines.push_back(head + std::string(WireDepth, '[') + std::string(WireDepth, ']') + "}");
    // Kept in step with lines: an empty entry marks a line whose type cannot come back in the
    // answer.
    types.push_back("");   // not read: the line is refused whole
    lines.push_back(head + "{\"id\":\"" + std::string(WireStringLength, '7') + "\",\"label\":\"" +
                    std::string(WireStringLength, 'x') + "\"}}");
    types.push_back(type);
  }
  // Has no entry in types, so the loop over the answers stops one short. Its success shows that
  // the host still works after all the bad lines.
  lines.push_back("{\"id\":\"last\",\"type\":\"Clx.Query.GetRootCustomGroupFolder\"}");

  PipelinedHost host(CLX_HOST_BINARY, {"run", project, "--user", "wire"}, (dir / "stderr.txt").string());
  ASSERT_TRUE(host.Started());
  std::vector<Json::Value> answers;
  std::string error;
  ASSERT_TRUE(host.Exchange(lines, answers, error)) << error;
  // Answers are matched to lines by position, so they must come back in the order sent.
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    SCOPED_TRACE(lines[i].substr(0, 80));
    if (types[i].empty()) {
      EXPECT_EQ("error", answers[i]["status"].asString());
      EXPECT_TRUE(answers[i]["body"]["error"].isString()) << JsonLine::Write(answers[i]).substr(0, 200);
    } else {
      EXPECT_EQ(types[i], answers[i]["type"].asString());
      // Only the presence of a status is required, as the types differ in what they make of such
      // strings.
      EXPECT_TRUE(answers[i]["status"].isString());
    }
  }
  EXPECT_EQ("success", answers.back()["status"].asString()) << JsonLine::Write(answers.back());
  EXPECT_EQ("last", answers.back()["id"].asString());
  std::vector<std::string> unexpected;
  // The host must have ended before the project is dumped, so that nothing can still be written.
  EXPECT_EQ(0, host.Finish(unexpected));
  EXPECT_TRUE(unexpected.empty());
  EXPECT_EQ(before, DumpOf(project));
  std::filesystem::remove_all(dir);
}

}  // namespace

#endif  // CLX_HOST_BINARY
