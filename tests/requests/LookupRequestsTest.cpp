// The four lookup requests through the dispatcher, good and bad input alike.
#include <gtest/gtest.h>

#include <cstring>

#include "Clustrel/dispatch/ClxJsonReaders.h"
#include "Clustrel/store/ClxManager.h"
#include "Host/KynClientFx/HostClientApp.h"
#include "support/ProjectFixture.h"

namespace {

// Fixture holding one group and one folder under the project's root folder. The group is turned
// into a generated one before the tests run. The tests write requests with placeholder names, fill
// in the ids through Request, pass the result to Send and compare success flag, body and error
// lines.
class LookupRequestsTest : public ProjectFixture {
 protected:
  // The base SetUp comes first because the lines after it read m_project. The log is cleared last,
  // so lines written while preparing do not count against the first request.
  void SetUp() override {
    ProjectFixture::SetUp();
    m_group = AddGroup(m_project.rootFolder, "Walls");
    m_folder = AddFolder(m_project.rootFolder, "Level 1");
    // CopyForEdit gives a separate copy to change, and the changes reach the database only through
    // Update.
    KynElementPtr edit = Db().Elements().GetElement(m_group)->CopyForEdit();
    // Indexing creates the missing levels on the way down. The empty array means a generated group
    // with no property chosen yet, and GetGroupType is expected to answer "generatedClx" for it.
    edit->GetJsonPropertiesR()["UserProps"]["GeneratedClx"]["Properties"] = Json::arrayValue;
    edit->SetCode(KynCode(KynCode::NullSpecId, ClxManager::FormatScopeId(m_project.rootFolder), "q"));
    // A fatal failure inside SetUp keeps the test body from running, so no test works on a
    // half-prepared group.
    ASSERT_TRUE(Db().Elements().Update(*edit, nullptr));
    // Saving here leaves nothing pending, which the first test relies on when it checks that its
    // requests left no unsaved change.
    ASSERT_EQ(0, Db().SaveChanges("generated"));
    m_log->Clear();
  }
  // The request text with $GROUP, $FOLDER, $PART and $ROOT replaced by ids.
  Json::Value Request(std::string text) {
    std::pair<char const*, KynElementId> const names[] = {{"$GROUP", m_group},
                                                          {"$FOLDER", m_folder},
                                                          {"$PART", m_project.assemblies.at(0).parts.at(0)},
                                                          {"$ROOT", m_project.rootFolder}};
    // After each replacement the search starts again at the beginning, so a name may occur several
    // times. It ends because an id is digits and cannot bring a new "$" into the text.
    for (auto const& [name, id] : names)
      for (size_t at; (at = text.find(name)) != std::string::npos;) text.replace(at, strlen(name), std::to_string(id));
    // Quotes around a placeholder survive the replacement: with folder id 40, {"id": $FOLDER}
    // carries the number 40 and {"id": "$FOLDER"} the text "40". Both forms are expected to work.
    return Parse(text.c_str());
  }
  KynElementId m_group = 0;
  KynElementId m_folder = 0;
};

TEST_F(LookupRequestsTest, AnswersAndRefusals) {
  std::string const refused = "----- [ClxQuery.RequestIsValid] - received unkown message: ";
  // In the rows below, a request without an "id" member is refused, while an unreadable id such as
  // null counts as id 0. GetGroupType then logs a failed lookup, but CheckGroupExist succeeds with
  // exist false. The refusal line ends with the request itself only when that is a text, as in
  // refused + "id".
  struct Case {
    char const* type;
    char const* request;
    bool success;
    char const* body;     // expected body JSON, "absent" for none
    std::string log;      // the one error line, empty for none
  } const cases[] = {
      {"Clx.Query.GetRootCustomGroupFolder", "null", true, "{\"id\": $ROOT}", ""},
      {"Clx.Query.GetRootCustomGroupFolder", "[1,2]", true, "{\"id\": $ROOT}", ""},
      {"Clx.Query.GetCustomGroupFolderInfo", "{\"id\": $FOLDER}", true, "{\"label\": \"Level 1\"}", ""},
      {"Clx.Query.GetCustomGroupFolderInfo", "{\"id\": \"$FOLDER\"}", true, "{\"label\": \"Level 1\"}", ""},
      {"Clx.Query.GetCustomGroupFolderInfo", "{}", false, "null", refused},
      {"Clx.Query.GetCustomGroupFolderInfo", "{\"id\": $GROUP}", false, "null",
       "----- [ClxManager.GetCustomGroupFolder] - failed to get CustomGroupFolder with id: $GROUP"},
      {"Clx.Query.GetGroupType", "{\"id\": $GROUP}", true, "{\"type\": \"generatedClx\"}", ""},
      {"Clx.Query.GetGroupType", "{\"id\": null}", false, "null",
       "----- [ClxManager.GetCustomGroup] - failed to get CustomGroup with id: 0"},
      {"Clx.Query.GetGroupType", "{\"id\": $PART}", false, "null",
       "----- [ClxManager.GetCustomGroup] - failed to get CustomGroup with id: $PART"},
      {"Clx.Query.GetGroupType", "[\"id\"]", false, "null", refused},
      {"Clx.Query.GetGroupType", "\"id\"", false, "null", refused + "id"},
      {"Clx.Query.CheckGroupExist", "{\"id\": $GROUP}", true, "{\"exist\": true}", ""},
      {"Clx.Query.CheckGroupExist", "{\"id\": $FOLDER}", true, "{\"exist\": false}", ""},
      {"Clx.Query.CheckGroupExist", "{\"id\": 99999999}", true, "{\"exist\": false}", ""},
      {"Clx.Query.CheckGroupExist", "{\"id\": 12.0}", true, "{\"exist\": false}", ""},
      {"Clx.Query.CheckGroupExist", "{\"id\": {\"a\": 1}}", true, "{\"exist\": false}", ""},
      {"Clx.Query.CheckGroupExist", "null", false, "null", refused},
      {"Clx.Query.CheckGroupExist", "7", false, "null", refused},
  };
  // Taken after the setup was saved, so the comparison after the loop counts only what the lookups
  // themselves might have committed.
  size_t const history = Sqlite().ChangeHistory().size();
  for (Case const& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.request);
    m_log->Clear();
    Answer const answer = Send(c.type, Request(c.request));
    EXPECT_EQ(c.success, answer.success);
    // A refused request still carries a body, whose value is JSON null.
    EXPECT_TRUE(answer.hasBody);
    // Compared as text: ids are unsigned in answers but signed when parsed.
    EXPECT_EQ(ClxJson::ToCompactText(Request(c.body)), ClxJson::ToCompactText(answer.body));
    // The line is put in quotes and sent through Request, which fills in ids and parses it as a
    // JSON text. A row without a line expects an empty list, so an unexpected error fails the
    // case.
    std::vector<Utf8String> const expectedLog =
        c.log.empty() ? std::vector<Utf8String>{} : std::vector<Utf8String>{Request("\"" + c.log + "\"").asString()};
    EXPECT_EQ(expectedLog, ErrorLines());
  }
  EXPECT_EQ(history, Sqlite().ChangeHistory().size());
  EXPECT_FALSE(Sqlite().HasPendingChanges());
}

TEST_F(LookupRequestsTest, HexIdText) {
  // The id 0x1F asks for element 31, whatever that is in this project.
  RefCountedCPtr<CustomGroup> thirtyOne = CustomGroup::Get(Db(), 31);
  // 0x1F is 1 * 16 + 15 = 31. The answer is compared with a direct lookup of 31, because the test
  // does not fix which element has that id.
  Answer const answer = Send("Clx.Query.CheckGroupExist", Parse("{\"id\": \"0x1F\"}"));
  EXPECT_TRUE(answer.success);
  EXPECT_EQ(thirtyOne.IsValid(), answer.body["exist"].asBool());
  // The second half uses a group known to exist, so here the hexadecimal text must give true.
  std::string const hex = "{\"id\": \"" + ClxManager::FormatScopeId(m_group) + "\"}";
  EXPECT_TRUE(Send("Clx.Query.CheckGroupExist", Parse(hex.c_str())).body["exist"].asBool());
}

TEST_F(LookupRequestsTest, NoRootFolderAndNoProject) {
  KynElementPtr edit = Db().Elements().GetElement(m_project.rootFolder)->CopyForEdit();
  // The root folder element stays, but under a different scope and code value, and the root folder
  // request is then expected to fail.
  edit->SetCode(KynCode(KynCode::NullSpecId, "0x1", "NotTheRoot"));
  ASSERT_TRUE(Db().Elements().Update(*edit, nullptr));
  Answer const noRoot = Send("Clx.Query.GetRootCustomGroupFolder", Json::Value());
  EXPECT_FALSE(noRoot.success);
  EXPECT_TRUE(noRoot.body.isNull());

  // This comes after the part above, which needs an open project to reach the missing root folder.
  HostClientApp::App().SetProject(nullptr);
  for (char const* type : {"Clx.Query.GetRootCustomGroupFolder", "Clx.Query.GetCustomGroupFolderInfo",
                           "Clx.Query.GetGroupType", "Clx.Query.CheckGroupExist"}) {
    SCOPED_TRACE(type);
    // The body has the "id" member the lookups ask for, so the failure cannot be put down to a
    // malformed request.
    Answer const answer = Send(type, Parse("{\"id\": 1}"));
    EXPECT_FALSE(answer.success);
    EXPECT_TRUE(answer.body.isNull());
  }
}

}  // namespace
