// The membership requests through the message handler: adding the selection or
// the display (to the group or a hidden batch group), removing by id and by
// batch, and the element lists. Bad input answers as refused, logs its one
// line and changes nothing.
#include <gtest/gtest.h>

#include <regex>

#include "Host/KynClientFx/HostClientApp.h"
#include "store/MembersFixture.h"

namespace {

// The line ends after the colon for requests that are not a text. For a text request the handler
// adds the text, which one row below spells out as RefusedLine + "just text".
constexpr char const* RefusedLine = "----- [ClxQuery.RequestIsValid] - received unkown message: ";

// Fixture with a small tree: a group with one member of priority 3, its child group with one
// member of priority 0, and a folder beside them. The tests set the selection or display, send a
// request and then read the members back. Priorities matter throughout, because a new batch gets
// the next number after those already there.
class MemberRequestsTest : public MembersFixture {
 protected:
  void SetUp() override {
    MembersFixture::SetUp();
    m_group = AddGroup(m_project.rootFolder, "Plan");
    // The child has priority 1 among the children of its parent. A hidden group created later in
    // m_group is therefore expected to get 2.
    m_child = AddGroup(m_group, "Child", KynCode::CreateEmpty(), 1);
    m_folder = AddFolder(m_project.rootFolder, "Folder");
    // Priority 3 is the highest among the group's members, so the next batch added straight to the
    // group gets 4.
    AddMember(m_group, Top(0).id, 3);
    AddMember(m_child, Top(1).id, 0);
    m_log->Clear();
  }

  // JSON text with $G (the group), $C (its child), $F (a folder) and $P (a part)
  // replaced by their ids.
  Json::Value Request(std::string text) {
    // The dollar sign is escaped because it means end of input in a regular expression.
    std::pair<char const*, KynElementId> const names[] = {
        {"\\$G", m_group}, {"\\$C", m_child}, {"\\$F", m_folder}, {"\\$P", Top(2).parts.at(0)}};
    // regex_replace changes each occurrence and returns a new text, which the next round works on.
    // The ids are digits, so they add no placeholder and no special replacement sign.
    for (auto const& [name, id] : names) text = std::regex_replace(text, std::regex(name), std::to_string(id));
    return Parse(text.c_str());
  }
  // The id a placeholder letter stands for, or the number written out.
  KynElementId IdOf(std::string const& token) {
    // Letters are tried first. Anything else must be a decimal number that fits 64 unsigned bits,
    // since stoull throws on other text.
    if (token == "G") return m_group;
    if (token == "C") return m_child;
    if (token == "F") return m_folder;
    if (token == "P") return Top(2).parts.at(0);
    return std::stoull(token);
  }
  std::string Miss(KynElementId id) {
    return "----- [ClxManager.GetCustomGroup] - failed to get CustomGroup with id: " + std::to_string(id);
  }
  // JsonCpp compares the type of a number as well as its value. An int matches what the parser
  // makes of a small number such as 32768.
  Json::Value ReturnBody(int value) {
    Json::Value body;
    body["return"] = value;
    return body;
  }
  // Looks at direct children only and recognises a hidden group by its label, so the ordinary
  // child "Child" is left out.
  std::vector<KynElementId> HiddenChildren(KynElementId group) {
    std::vector<KynElementId> hidden;
    for (KynElementId const id : Group(group)->QueryChildGroups())
      if (Group(id)->GetUserLabel() == "Hidden") hidden.push_back(id);
    return hidden;
  }

  KynElementId m_group = 0, m_child = 0, m_folder = 0;
};

TEST_F(MemberRequestsTest, BadInputIsRefusedWithOneLineAndChangesNothing) {
  // Selection and display both hold a part that could be added. A refused add request therefore
  // fails because of its input, not because there was nothing to add.
  Select({Top(2).parts.at(0)});
  Display({Top(2).parts.at(0)});
  struct Case {
    char const* type;
    char const* request;
    bool success;
    char const* body;
    std::vector<std::string> lines;   // "$refused" and "$miss:<id>" stand for the usual lines
  };
  // Member names are case-sensitive: "ID" is refused. Ids are read leniently: "abc", 12.0 and an
  // array give 0, true gives 1, -5 wraps to 2^64 - 5 = 18446744073709551611, and a text that is
  // too large stops at 2^64 - 1. GetCustomGroupElements differs: a missing ObjectId fails without
  // a log line, while a number or an unreadable text as ObjectId succeeds with an empty list.
  Case const cases[] = {
      {"Clx.Query.AddSelectedElements", "{}", false, R"({"return":32768})", {"$refused"}},
      {"Clx.Query.AddSelectedElements", "null", false, R"({"return":32768})", {"$refused"}},
      {"Clx.Query.AddSelectedElements", "[1, 2]", false, R"({"return":32768})", {"$refused"}},
      {"Clx.Query.AddSelectedElements", R"("just text")", false, R"({"return":32768})",
       {std::string(RefusedLine) + "just text"}},
      {"Clx.Query.AddSelectedElements", R"({"ID": $G})", false, R"({"return":32768})", {"$refused"}},
      {"Clx.Query.AddSelectedElements", R"({"id": $F})", false, R"({"return":32768})", {"$miss:F"}},
      {"Clx.Query.AddSelectedElements", R"({"id": "$P", "createHiddenFolder": true})", false, R"({"return":32768})",
       {"$miss:P"}},
      {"Clx.Query.AddSelectedElements", R"({"id": "abc"})", false, R"({"return":32768})", {"$miss:0"}},
      {"Clx.Query.AddSelectedElements", R"({"id": 12.0})", false, R"({"return":32768})", {"$miss:0"}},
      {"Clx.Query.AddSelectedElements", R"({"id": true})", false, R"({"return":32768})", {"$miss:1"}},
      {"Clx.Query.AddSelectedElements", R"({"id": -5})", false, R"({"return":32768})",
       {"$miss:18446744073709551611"}},
      {"Clx.Query.AddSelectedElements", R"({"id": "99999999999999999999999"})", false, R"({"return":32768})",
       {"$miss:18446744073709551615"}},
      {"Clx.Query.AddSelectedElements", R"({"id": [$G]})", false, R"({"return":32768})", {"$miss:0"}},
      {"Clx.Query.AddDisplayedElements", "{}", false, R"({"return":32768})", {"$refused"}},
      {"Clx.Query.AddDisplayedElements", R"({"id": 987654321})", false, R"({"return":32768})", {"$miss:987654321"}},
      {"Clx.Query.AddDisplayedElements", R"({"id": {"id": $G}, "createHiddenFolder": "yes"})", false,
       R"({"return":32768})", {"$miss:0"}},
      {"Clx.Query.DeleteElements", R"({"id": $G})", false, "null", {"$refused"}},
      {"Clx.Query.DeleteElements", R"({"elements": [$P]})", false, "null", {"$refused"}},
      {"Clx.Query.DeleteElements", R"({"id": $F, "elements": [$P]})", false, "null", {"$miss:F"}},
      {"Clx.Query.DeleteElements", R"({"id": "Plan", "elements": [$P]})", false, "null", {"$miss:0"}},
      {"Clx.Query.DeleteElementsByPriority", R"({"id": $G})", false, "null", {"$refused"}},
      {"Clx.Query.DeleteElementsByPriority", R"({"priority": 3})", false, "null", {"$refused"}},
      {"Clx.Query.DeleteElementsByPriority", R"({"id": $P, "priority": 3})", false, "null", {"$miss:P"}},
      {"Clx.Query.DeleteElementsByPriority", R"({"id": $F, "priority": 1, "deleteContainer": true})", false, "null",
       {"$miss:F"}},
      {"Clx.Query.GetCustomGroupElements", "{}", false, "null", {}},
      {"Clx.Query.GetCustomGroupElements", R"({"objectId": "$G"})", false, "null", {}},
      {"Clx.Query.GetCustomGroupElements", R"({"ObjectId": $G})", true, R"({"data":[]})", {}},
      {"Clx.Query.GetCustomGroupElements", R"({"ObjectId": "$F"})", true, R"({"data":[]})", {"$miss:F"}},
      {"Clx.Query.GetCustomGroupElements", R"({"ObjectId": "Plan"})", true, R"({"data":[]})", {}},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.request);
    // Taken anew for each row, so a change is reported for the request that made it.
    std::string const before = Snapshot();
    m_log->Clear();
    Answer const answer = Send(c.type, Request(c.request));
    EXPECT_EQ(c.success, answer.success);
    EXPECT_EQ(Request(c.body), answer.body);
    std::vector<Utf8String> expected;
    // Turns the short forms into full lines. "$miss:" has six characters, so "$miss:F" leaves "F",
    // which IdOf maps to the folder's id, and "$miss:0" leaves the number 0. These entries do not
    // pass through Request, which is why they name the letter without a dollar sign.
    for (std::string const& line : c.lines) {
      if (line == "$refused")
        expected.push_back(RefusedLine);
      else if (line.rfind("$miss:", 0) == 0)
        expected.push_back(Miss(IdOf(line.substr(6))));
      else
        expected.push_back(line);
    }
    // The whole list is compared, so an extra line or a different order fails too.
    EXPECT_EQ(expected, ErrorLines());
    ExpectUnchanged(before);
  }
}

TEST_F(MemberRequestsTest, CreateHiddenFolderIsReadAsAFlag) {
  struct Case {
    char const* flag;   // the member's JSON text, or null for no member
    bool hidden;
  };
  // A text counts as set when it is not empty, so even "false" creates the hidden group. Numbers
  // count as set when not zero; null and a missing member count as not set.
  Case const cases[] = {
      {nullptr, false}, {"false", false}, {"true", true}, {R"("false")", true},
      {R"("")", false},  {"1", true},     {"0", false},   {"null", false},
  };
  // Counts the cases. With eight cases and the remainder of 4, assemblies 0 to 3 are each used
  // twice.
  size_t part = 0;
  for (Case const& c : cases) {
    SCOPED_TRACE(c.flag ? c.flag : "no member");
    // Must be read before the increment two lines below, so that the expected assembly is the one
    // whose part gets selected.
    KynElementId const assembly = m_project.assemblies.at(part % 4).id;
    // A fresh group for each case keeps members and hidden groups of earlier cases out of the
    // result.
    KynElementId const group = AddGroup(m_project.rootFolder, "Target");
    Select({m_project.assemblies.at(part++ % 4).parts.at(0)});
    Json::Value request;
    request["id"] = Json::UInt64(group);
    // Leaving the member out and sending it as null are separate cases, so a null pointer here
    // adds nothing to the request.
    if (c.flag) request["createHiddenFolder"] = Parse(c.flag);
    Answer const answer = Send("Clx.Query.AddSelectedElements", request);
    EXPECT_TRUE(answer.success);
    EXPECT_EQ(ReturnBody(0), answer.body);
    std::vector<KynElementId> const hidden = HiddenChildren(group);
    if (c.hidden) {
      // Fatal on failure, because front() on an empty list would be undefined.
      ASSERT_EQ(1u, hidden.size());
      // One part was selected, but its assembly becomes the member. In the hidden group it has
      // priority 1; added straight to the empty group it has 0, as the other branch expects.
      EXPECT_EQ((std::map<KynElementId, int>{{assembly, 1}}), Members(hidden.front()));
      EXPECT_TRUE(Members(group).empty());
    } else {
      EXPECT_TRUE(hidden.empty());
      EXPECT_EQ((std::map<KynElementId, int>{{assembly, 0}}), Members(group));
    }
  }
  // The log is not cleared between the cases, so this one check covers all eight.
  EXPECT_TRUE(ErrorLines().empty());
}

TEST_F(MemberRequestsTest, AddDisplayedElementsToTheGroupOrAHiddenGroup) {
  // The ids in the second list must not become members: the expected map below has no entry for
  // Top(3).
  Display({Top(2).parts.at(0), Top(2).parts.at(1)}, {Top(3).id});
  Answer answer = Send("Clx.Query.AddDisplayedElements", Request(R"({"id": $G})"));
  EXPECT_TRUE(answer.success);
  EXPECT_EQ(ReturnBody(0), answer.body);
  // Unlike selected parts, displayed parts go into the group as themselves and not as their
  // assembly. Both get priority 4, one above the existing 3, and the older member keeps its own.
  EXPECT_EQ((std::map<KynElementId, int>{{Top(0).id, 3}, {Top(2).parts.at(0), 4}, {Top(2).parts.at(1), 4}}),
            Members(m_group));

  // The same again adds nothing: the store's "No Elements Added" answers 32768.
  answer = Send("Clx.Query.AddDisplayedElements", Request(R"({"id": $G})"));
  EXPECT_FALSE(answer.success);
  EXPECT_EQ(ReturnBody(32768), answer.body);

  // A hidden group takes the displayed parts' assembly; the parent's child had priority 1.
  answer = Send("Clx.Query.AddDisplayedElements", Request(R"({"id": $G, "createHiddenFolder": 1})"));
  EXPECT_EQ(ReturnBody(0), answer.body);
  ASSERT_EQ(1u, HiddenChildren(m_group).size());
  // Two parts of the same assembly give one member. That both parts already belong to the parent
  // group does not stop them from being added here.
  EXPECT_EQ((std::map<KynElementId, int>{{Top(2).id, 2}}), Members(HiddenChildren(m_group).front()));
  // This includes the repeated request: its failure shows in the answer but writes no error line.
  EXPECT_TRUE(ErrorLines().empty());
}

TEST_F(MemberRequestsTest, GetDisplayedElementsListsTheDisplayedIdsAscending) {
  Answer answer = Send("Clx.Query.GetDisplayedElements", Json::Value());
  EXPECT_TRUE(answer.success);
  // An empty display gives an empty list, not null.
  EXPECT_EQ(Parse(R"({"KynElementIds": []})"), answer.body);

  // The first list is out of order and includes the largest 64-bit number. The id in the second
  // list must not show up in the answer.
  Display({Top(3).id, Top(0).parts.at(1), 18446744073709551615ull}, {Top(1).id});
  // This request needs no input, so an unrelated body makes no difference.
  answer = Send("Clx.Query.GetDisplayedElements", Parse("[\"anything\"]"));
  EXPECT_TRUE(answer.success);
  Json::Value expected;
  // Appended in the order the answer must have, because JsonCpp compares arrays position by
  // position.
  expected["KynElementIds"].append(Json::UInt64(Top(0).parts.at(1)));
  expected["KynElementIds"].append(Json::UInt64(Top(3).id));
  expected["KynElementIds"].append(Json::UInt64(18446744073709551615ull));
  EXPECT_EQ(expected, answer.body);
  // 18446744073709551615 is above the signed limit of 9223372036854775807, so this entry shows
  // that large ids stay exact unsigned numbers.
  EXPECT_TRUE(answer.body["KynElementIds"][2].isUInt64());
}

TEST_F(MemberRequestsTest, GetCustomGroupElementsIsRecursiveUnlessTheTextSaysFalse) {
  struct Case {
    char const* recursive;   // JSON text of the member, or null for none
    bool isRecursive;
  };
  // Only the text "false", in any mix of upper and lower case, turns recursion off. The JSON value
  // false does not, nor do 0, null or an empty text.
  Case const cases[] = {
      {nullptr, true},   {R"("false")", false}, {R"("FALSE")", false}, {R"("False")", false},
      {"false", true},   {R"("no")", true},     {"0", true},           {R"("")", true},
      {"null", true},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.recursive ? c.recursive : "no member");
    Json::Value request;
    // The id goes in as text here. The table of bad input shows that the same id sent as a number
    // gives an empty list.
    request["ObjectId"] = std::to_string(m_group);
    if (c.recursive) request["recursive"] = Parse(c.recursive);
    Answer const answer = Send("Clx.Query.GetCustomGroupElements", request);
    EXPECT_TRUE(answer.success);
    Json::Value expected;
    // Made an array explicitly, so the expected value has the same type as the list in the answer.
    expected["data"] = Json::Value(Json::arrayValue);
    Json::Value entry;
    // Ids come back as decimal text as well, each in an object of its own.
    entry["ObjectId"] = std::to_string(Top(0).id);
    expected["data"].append(entry);
    // Top(1) belongs to the child group, so it appears only when child groups are followed, and
    // then after the group's own member. Reusing entry is fine because append stored a copy.
    if (c.isRecursive) {
      entry["ObjectId"] = std::to_string(Top(1).id);
      expected["data"].append(entry);
    }
    EXPECT_EQ(expected, answer.body);
  }
}

TEST_F(MemberRequestsTest, DeleteElementsReadsEveryEntryAsAnId) {
  // With the member from SetUp the group now holds Top(0) at 3 and both Top(2) and Top(3) at 4,
  // which is the starting state of the first case.
  AddMember(m_group, Top(2).id, 4);
  AddMember(m_group, Top(3).id, 4);
  m_log->Clear();
  struct Case {
    char const* elements;
    std::map<KynElementId, int> left;
  };
  std::string const a0 = std::to_string(Top(0).id), a2 = std::to_string(Top(2).id);
  // The longest result is "0x", 16 digits and the closing zero, 19 characters in total.
  char hex[32];
  std::snprintf(hex, sizeof hex, "0x%llx", static_cast<unsigned long long>(Top(3).id));
  // The same id three times, twice as a number and once as text. The repeats must not count as an
  // error after the first removal.
  std::string const twice = "[" + a0 + ", " + a0 + ", \"" + a0 + "\"]";
  // Only the hexadecimal text names a member. The other entries match none and are skipped without
  // stopping the removal or logging a line.
  std::string const mixed = "[\"" + std::string(hex) + "\", {\"x\": 1}, \"nonsense\", 1.5, null]";
  // An object is read through its values and its keys play no part. Here both values name Top(2).
  std::string const object = "{\"a\": " + a2 + ", \"b\": \"" + a2 + "\"}";
  // The rows build on each other and must stay in this order: the first two remove nothing, then
  // Top(0), Top(3) and Top(2) go in turn until the group is empty.
  std::pair<std::string, std::map<KynElementId, int>> const cases[] = {
      {"[]", {{Top(0).id, 3}, {Top(2).id, 4}, {Top(3).id, 4}}},
      {"\"" + a0 + "\"", {{Top(0).id, 3}, {Top(2).id, 4}, {Top(3).id, 4}}},   // no list: no ids
      {twice, {{Top(2).id, 4}, {Top(3).id, 4}}},
      {mixed, {{Top(2).id, 4}}},
      {object, {}},
  };
  for (auto const& [elements, left] : cases) {
    SCOPED_TRACE(elements);
    Json::Value request;
    request["id"] = Json::UInt64(m_group);
    request["elements"] = Parse(elements.c_str());
    Answer const answer = Send("Clx.Query.DeleteElements", request);
    // A request that removes nothing still succeeds, as the first two rows show.
    EXPECT_TRUE(answer.success);
    EXPECT_TRUE(answer.body.isNull());
    EXPECT_EQ(left, Members(m_group));
  }
  EXPECT_TRUE(ErrorLines().empty());
}

TEST_F(MemberRequestsTest, DeleteElementsByPriorityTakesBackABatchOrItsHiddenGroup) {
  // Prepares two batches to take back: Top(2) goes straight into the group with priority 4, and
  // Top(3) goes into a hidden group with priority 2.
  Select({Top(2).parts.at(0)});
  ASSERT_EQ(ReturnBody(0), Send("Clx.Query.AddSelectedElements", Request(R"({"id": $G})")).body);
  Select({Top(3).parts.at(0)});
  ASSERT_EQ(ReturnBody(0), Send("Clx.Query.AddSelectedElements", Request(R"({"id": $G, "createHiddenFolder": 1})")).body);
  // Checked before front() is used. The id is kept because the group must later be looked up after
  // its removal.
  ASSERT_EQ(1u, HiddenChildren(m_group).size());
  KynElementId const hidden = HiddenChildren(m_group).front();
  EXPECT_EQ(2, Group(hidden)->GetPropertyValueInt32("Priority"));

  // Without the container flag priority 2 names members of the group: none carry it.
  std::string before = Snapshot();
  // Succeeds although no member has priority 2. The hidden group with that number must survive,
  // because the request did not ask for a container.
  EXPECT_TRUE(Send("Clx.Query.DeleteElementsByPriority", Request(R"({"id": $G, "priority": 2})")).success);
  EXPECT_EQ(before, Snapshot());

  // With it, the hidden group of that priority goes, batch and all.
  EXPECT_TRUE(
      Send("Clx.Query.DeleteElementsByPriority", Request(R"({"id": $G, "priority": "2", "deleteContainer": true})"))
          .success);
  // The lookup finds nothing any more, and the ordinary child with priority 1 is still there.
  EXPECT_FALSE(Group(hidden));
  EXPECT_EQ(std::vector<KynElementId>{m_child}, Group(m_group)->QueryChildGroups());

  // No child with that priority: refused, nothing changes.
  before = Snapshot();
  Answer const none =
      Send("Clx.Query.DeleteElementsByPriority", Request(R"({"id": $G, "priority": 7, "deleteContainer": true})"));
  // A missing container is a failure, whereas a member priority that matches nothing was a success
  // above.
  EXPECT_FALSE(none.success);
  ExpectUnchanged(before);

  // The member batch 4 goes; batch 3 stays.
  Answer const batch = Send("Clx.Query.DeleteElementsByPriority", Request(R"({"id": $G, "priority": 4.9})"));
  EXPECT_TRUE(batch.success);
  EXPECT_TRUE(batch.body.isNull());
  EXPECT_EQ((std::map<KynElementId, int>{{Top(0).id, 3}}), Members(m_group));
}

TEST_F(MemberRequestsTest, WithoutAnOpenProjectNothingIsTouched) {
  Select({Top(2).parts.at(0)});
  Display({Top(2).parts.at(0)});
  // Taken while the project is still open, to be compared once it is open again.
  std::string const before = Snapshot();
  // Only the host's current project is cleared. The fixture keeps the database in m_db, and
  // Request still works because it uses stored ids.
  HostClientApp::App().SetProject(nullptr);
  struct Case {
    char const* type;
    char const* request;
    char const* body;
  };
  // The requests are well formed, so the closed project is the cause of failure. The two add
  // requests keep their usual error body with 32768, and the others answer null.
  Case const cases[] = {
      {"Clx.Query.AddSelectedElements", R"({"id": $G})", R"({"return":32768})"},
      {"Clx.Query.AddDisplayedElements", R"({"id": $G, "createHiddenFolder": true})", R"({"return":32768})"},
      {"Clx.Query.DeleteElements", R"({"id": $G, "elements": [$P]})", "null"},
      {"Clx.Query.DeleteElementsByPriority", R"({"id": $G, "priority": 3})", "null"},
      {"Clx.Query.GetCustomGroupElements", R"({"ObjectId": "$G"})", "null"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.type);
    Answer const answer = Send(c.type, Request(c.request));
    EXPECT_FALSE(answer.success);
    EXPECT_EQ(Request(c.body), answer.body);
  }
  // The display does not depend on a project.
  EXPECT_TRUE(Send("Clx.Query.GetDisplayedElements", Json::Value()).success);
  // Restored before the comparison, and with the same database object, so the snapshot describes
  // the same data.
  HostClientApp::App().SetProject(m_db.get());
  ExpectUnchanged(before);
  // A closed project is reported through the answer alone, without an error line.
  EXPECT_TRUE(ErrorLines().empty());
}

}  // namespace
