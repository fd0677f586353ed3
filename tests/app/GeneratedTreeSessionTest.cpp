// A session serves the library's rule sets: the locater is registered with the
// engine when the session starts, so a generated group's tree can be asked for
// by its rule-set id ("Host.Nodes"), and it is unregistered when the session ends.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <sstream>

#include "Clustrel/host/QoPresentation.h"
#include "Host/KynClientFx/HostClientApp.h"
#include "Host/KynClientFx/HostLogging.h"
#include "Host/Sample/ReferenceProject.h"
#include "apps/clustrel-host/HostSession.h"
#include "apps/clustrel-host/JsonLine.h"
#include "support/HostFixture.h"

namespace {

// Each test gets a small reference project on disk, written and closed before a session opens it.
// The test creates a generated group by request, sets the property it groups by, and asks for the
// tree under the rule-set id made from the group's id. Answer sends one line and picks the reply
// out of the shared output stream. The session lives in an inner block, so the effect of its end
// can be checked afterwards by looking the same id up with the project reopened.
class GeneratedTreeSessionTest : public HostFixture {
 protected:
  void SetUp() override {
    HostLogging::EnableStderr(false);
    m_path = (std::filesystem::temp_directory_path() / ("clx-generated-" + std::to_string(getpid()) + ".kyn")).string();
    RemoveFiles();
    ReferenceProjectOptions options;
    options.assemblies = 2;
    options.partsPerAssembly = 2;
    std::unique_ptr<SqliteDb> db = SqliteDb::Create(m_path.c_str(), ReferenceProjectGuid(options));
    ASSERT_TRUE(db);
    m_project = BuildReferenceProject(*db, options);
    ASSERT_NE(0u, m_project.rootFolder);
  }
  void TearDown() override {
    RemoveFiles();
    HostLogging::EnableStderr(true);
  }
  void RemoveFiles() {
    // SQLite may leave these side files next to the database. Removing one that is absent just
    // fails, and the result is ignored.
    for (char const* suffix : {"", "-wal", "-shm", "-journal"}) std::remove((m_path + suffix).c_str());
  }

  // The session's answer to one line.
  static Json::Value Answer(HostSession& session, std::ostringstream& out, std::string const& line) {
    // The stream collects what the session writes, so it is emptied first; otherwise an old answer
    // could be taken for this one.
    out.str("");
    session.HandleLine(line);
    std::istringstream lines(out.str());
    std::string last, text;
    while (std::getline(lines, text)) last = text;
    Json::Value answer;
    EXPECT_TRUE(JsonLine::Parse(last, answer).IsOk()) << line;
    return answer;
  }

  std::string m_path;
  ReferenceProject m_project;
};

TEST_F(GeneratedTreeSessionTest, TheSessionDrawsAGeneratedGroupByItsRuleSetId) {
  Utf8String rulesetId;
  {
    // The stream is declared before the session, so it is destroyed after it.
    std::ostringstream out;
    HostSession session(out, HostSessionOptions());
    HostStatus const opened = session.OpenProject(m_path, false);
    ASSERT_TRUE(opened.IsOk()) << opened.Message();
    Json::Value const created = Answer(session, out,
                                       R"({"type": "Clx.Query.CreateCustomGroup", "request": {"id": )" +
                                           std::to_string(m_project.rootFolder) +
                                           R"(, "label": "Gen", "className": "CustomGroupFolder", "type": "generatedClx"}})");
    ASSERT_EQ("success", created["status"].asString());
    std::string const group = std::to_string(created["body"]["id"].asUInt64());
    // Group 42, for example, is asked for as GeneratedClx42.
    rulesetId = "GeneratedClx" + group;
    ASSERT_EQ("success", Answer(session, out,
                                R"({"type": "Clx.Query.SetGroupProperties", "request": {"id": )" + group +
                                    R"(, "properties": [{"className": "ConstructionPartInfo", "name": "Zone"}]}})")["status"]
                             .asString());

    Json::Value const nodes = Answer(session, out, R"({"type": "Host.Nodes", "request": {"ruleset": ")" + rulesetId + R"("}})");
    ASSERT_EQ("success", nodes["status"].asString()) << nodes;
    Json::Value const& roots = nodes["body"]["nodes"];
    ASSERT_FALSE(roots.empty());
    size_t parts = 0;
    for (Json::Value const& zone : roots) {
      EXPECT_EQ("Zone", zone["key"]["grouping"].asString());
      // The group has a single grouping property, so the parts are expected directly under their
      // zone and no deeper level is counted.
      parts += zone["children"].size();
    }
    // Loose parts plus the parts of assemblies at any depth. A part left out, or one listed under
    // two zones, would change the sum on the other side.
    size_t expected = m_project.looseParts.size();
    std::function<void(ReferenceAssembly const&)> count = [&](ReferenceAssembly const& assembly) {
      expected += assembly.parts.size();
      for (ReferenceAssembly const& nested : assembly.assemblies) count(nested);
    };
    for (ReferenceAssembly const& assembly : m_project.assemblies) count(assembly);
    EXPECT_EQ(expected, parts) << "every part of the project, once";
  }
  // The session is gone and its locater with it: the same project open again has no such rule set.
  std::unique_ptr<SqliteDb> db = SqliteDb::Open(m_path.c_str(), true);
  ASSERT_TRUE(db);
  // The application gets the reopened project as a raw pointer, so it is cleared again below,
  // before db goes out of scope.
  HostClientApp::App().SetProject(db.get());
  EXPECT_FALSE(IQoPresentationManager::GetManager().GetLocaters().LocateRuleSet(rulesetId.c_str()));
  HostClientApp::App().SetProject(nullptr);
}

}  // namespace
