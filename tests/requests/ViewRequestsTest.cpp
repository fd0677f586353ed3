// "Clx.Query.AddVisibleElements" and "Clx.Query.ExpandToSelectedInstances"
// through the message handler: refusals with their one line, the store's
// failures passed on, and the successful answers with their effects.
#include <gtest/gtest.h>

#include <regex>

#include "Host/KynClientFx/HostClientApp.h"
#include "Host/KynClientFx/HostConfigurableUi.h"
#include "store/ExpandFixture.h"

namespace {

// Drives two request types through the message handler and checks the answer, the error lines and
// the effect on members, sent messages and stored data. SetUp builds a group with one member and a
// folder beside it, and requests name them as $G and $F. The host's UI state is static, so it is
// reset before and after each test; only a test that calls OpenScreen gets past the check for the
// open frontstage.
constexpr char const* RefusedLine = "----- [ClxQuery.RequestIsValid] - received unkown message: ";

class ViewRequestsTest : public ExpandFixture {
 protected:
  void SetUp() override {
    ExpandFixture::SetUp();
    HostConfigurableUi::Reset();
    m_group = AddGroup(m_project.rootFolder, "Seen");
    m_folder = AddFolder(m_project.rootFolder, "Folder");
    AddMember(m_group, m_project.looseParts.at(0), 0);
    m_log->Clear();
  }
  void TearDown() override {
    HostConfigurableUi::Reset();
    ExpandFixture::TearDown();
  }

  // JSON text with $G (the group) and $F (a folder) replaced by their ids.
  Json::Value Request(std::string text) {
    // The dollar sign is escaped because a bare one means end of text in a regular expression.
    // Quotes around $G stay, so a case can send the id as a number or as text.
    text = std::regex_replace(text, std::regex("\\$G"), std::to_string(m_group));
    text = std::regex_replace(text, std::regex("\\$F"), std::to_string(m_folder));
    return Parse(text.c_str());
  }
  void OpenScreen() {
    HostConfigurableUi::GroupEditing().SetOpen(true);
    HostConfigurableUi::GroupEditingViewport().SetActive(true);
  }

  KynElementId m_group = 0, m_folder = 0;
};

TEST_F(ViewRequestsTest, RefusalsAndFailuresAnswerAnErrorAndChangeNothing) {
  // With a part selected and another displayed, a request that wrongly got through would have
  // something to post or add.
  Select({m_project.looseParts.at(0)});
  Display({m_project.looseParts.at(1)});
  std::string const miss = "----- [ClxManager.GetCustomGroup] - failed to get CustomGroup with id: ";
  std::string const closed = ScopeLine("ClxManagerVisible.cpp", "AddVisibleElements",
                                       "'manualCustomGroup' frontstage is not open");
  struct Case {
    char const* type;
    char const* request;
    char const* body;
    std::vector<std::string> lines;
  };
  // The two types answer a malformed request differently: AddVisibleElements returns a body with
  // 32768, ExpandToSelectedInstances a null body. The member name is case-sensitive, so "ID"
  // counts as missing.
  Case const cases[] = {
      {"Clx.Query.AddVisibleElements", "{}", R"({"return":32768})", {RefusedLine}},
      {"Clx.Query.AddVisibleElements", R"({"ID": $G})", R"({"return":32768})", {RefusedLine}},
      {"Clx.Query.AddVisibleElements", R"({"id": $F})", "null", {miss + std::to_string(m_folder)}},
      {"Clx.Query.AddVisibleElements", R"({"id": "$G"})", "null", {closed}},
      {"Clx.Query.ExpandToSelectedInstances", R"({"id": $G})", "null", {RefusedLine}},
      {"Clx.Query.ExpandToSelectedInstances", R"({"ruleset": "CustomGroup"})", "null", {RefusedLine}},
      // The host's own lookup: no line for an id that names no group.
      {"Clx.Query.ExpandToSelectedInstances", R"({"id": $F, "ruleset": "CustomGroup"})", "null", {}},
      {"Clx.Query.ExpandToSelectedInstances", R"({"id": $G, "ruleset": "NoSuchRuleSet"})", "null", {}},
      {"Clx.Query.ExpandToSelectedInstances", R"({"id": $G, "ruleset": 7})", "null", {}},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.request);
    // Taken per case, so a change is blamed on the request that made it.
    std::string const before = Snapshot();
    m_log->Clear();
    Answer const answer = Send(c.type, Request(c.request));
    EXPECT_FALSE(answer.success);
    EXPECT_EQ(Request(c.body), answer.body);
    EXPECT_EQ(std::vector<Utf8String>(c.lines.begin(), c.lines.end()), ErrorLines());
    EXPECT_TRUE(m_sent.empty());
    ExpectUnchanged(before);
  }
}

TEST_F(ViewRequestsTest, AddVisibleElementsAddsTheViewAndAnswersNull) {
  OpenScreen();
  Display({m_project.looseParts.at(1), m_project.annotations.at(0)});
  Answer const added = Send("Clx.Query.AddVisibleElements", Request(R"({"id": $G})"));
  EXPECT_TRUE(added.success);
  EXPECT_EQ(Json::Value(), added.body);
  // The part stored by SetUp keeps 0 and the displayed part follows with 1. The annotation was
  // displayed too but does not become a member.
  std::map<KynElementId, int> const members = {{m_project.looseParts.at(0), 0}, {m_project.looseParts.at(1), 1}};
  EXPECT_EQ(members, Members(m_group));
}

TEST_F(ViewRequestsTest, ExpandToSelectedInstancesPostsThePathsAndAnswersNull) {
  Select({m_project.looseParts.at(0)});
  Answer const answer = Send("Clx.Query.ExpandToSelectedInstances", Request(R"({"id": "$G", "ruleset": "CustomGroup"})"));
  EXPECT_TRUE(answer.success);
  EXPECT_EQ(Json::Value(), answer.body);
  ASSERT_EQ(1u, m_sent.size());
  EXPECT_EQ(Payload({{m_group, m_project.looseParts.at(0)}}), m_sent[0]);

  // Without an open project nothing is searched.
  m_sent.clear();
  HostClientApp::App().SetProject(nullptr);
  Answer const closed = Send("Clx.Query.ExpandToSelectedInstances", Request(R"({"id": $G, "ruleset": "CustomGroup"})"));
  HostClientApp::App().SetProject(m_db.get());
  EXPECT_FALSE(closed.success);
  EXPECT_TRUE(m_sent.empty());
}

}  // namespace
