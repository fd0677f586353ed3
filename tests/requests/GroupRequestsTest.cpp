// The group requests of the tree through the dispatcher: answers compared
// whole, bad input refused without a trace in the database, and injected
// faults that leave the database as it was.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <string>

#include "Clustrel/dispatch/Finalizer.h"
#include "Clustrel/store/ClxManager.h"
#include "Host/KynClientFx/HostClientApp.h"
#include "requests/TreeRequestsFixture.h"

namespace {

// GROUP ("Walls", in FOLDER) has the children DOORS (priority 1) and WINDOWS (2).
class GroupRequestsTest : public TreeRequestsFixture {
 protected:
  void SetUp() override {
    TreeRequestsFixture::SetUp();
    Name("DOORS", AddGroup(Id("GROUP"), "Doors", KynCode::CreateEmpty(), 1));
    Name("WINDOWS", AddGroup(Id("GROUP"), "Windows", KynCode::CreateEmpty(), 2));
    m_log->Clear();
  }

  RefCountedCPtr<CustomGroup> Group(KynElementId id) { return CustomGroup::Get(Db(), id); }
  int Priority(char const* name) { return Group(Id(name))->GetPropertyValueInt32("Priority"); }
  void SetPriority(KynElementId id, int priority) {
    KynElementPtr edit = Db().Elements().GetElement(id)->CopyForEdit();
    ASSERT_EQ(0, edit->SetPropertyValue("Priority", priority));
    ASSERT_TRUE(Db().Elements().Update(*edit, nullptr));
    ASSERT_EQ(0, Db().SaveChanges("priority"));
  }
  Utf8String LastChange() {
    std::vector<SqliteDb::ChangeRecord> const history = Sqlite().ChangeHistory();
    return history.empty() ? Utf8String() : history.back().description;
  }
  // The error lines that carry text, for operations that also dump priorities.
  size_t LinesContaining(std::string const& text) {
    size_t count = 0;
    for (Utf8String const& line : ErrorLines()) count += line.find(text) != std::string::npos;
    return count;
  }
};

TEST_F(GroupRequestsTest, BadInputIsRefusedAndChangesNothing) {
  struct Family {
    char const* type;
    char const* request;
    std::vector<char const*> required;
    char const* targetClass;
  } const families[] = {
      {"Clx.Query.GetCustomGroupInfo", R"({"id": ${TARGET}})", {"id"}, "CustomGroup"},
      {"Clx.Query.CreateCustomGroup",
       R"({"id": ${TARGET}, "label": "New", "className": "CustomGroup", "type": "manualClx"})",
       {"id", "label", "className", "type"},
       "CustomGroup"},
      {"Clx.Query.CreateCustomGroup",
       R"({"id": ${TARGET}, "label": "New", "className": "CustomGroupFolder", "type": "generatedClx"})",
       {"id", "label", "className", "type"},
       "CustomGroupFolder"},
      {"Clx.Query.RenameCustomGroup", R"({"id": ${TARGET}, "label": "New"})", {"id", "label"}, "CustomGroup"},
      {"Clx.Query.DeleteCustomGroup", R"({"id": ${TARGET}})", {"id"}, "CustomGroup"},
      {"Clx.Query.GetChildCustomGroupsInfo", R"({"id": ${TARGET}})", {"id"}, "CustomGroup"},
      {"Clx.Query.ReorderCustomGroup", R"({"id": ${TARGET}, "direction": "up"})", {"id", "direction"},
       "CustomGroup"},
      {"Clx.Query.SetCustomGroupListOrder", R"({"id": ${TARGET}, "elements": [{"id": ${DOORS}, "priority": 9}]})",
       {"id", "elements"}, "CustomGroup"},
  };
  std::vector<Refusal> refusals;
  for (Family const& family : families) {
    std::vector<Refusal> const more = BadInputFor(family.type, family.request, family.required, family.targetClass);
    refusals.insert(refusals.end(), more.begin(), more.end());
  }
  // Only the two class names are known, compared exactly; the refusal is silent.
  for (char const* className : {R"("customGroup")", R"("CustomGroupFolder ")", R"("")", "7", R"(["CustomGroup"])"})
    refusals.push_back({"Clx.Query.CreateCustomGroup",
                        std::string(R"({"id": ${GROUP}, "label": "New", "type": "manualClx", "className": )") +
                            className + "}",
                        ""});
  ExpectRefusals(refusals);
}

TEST_F(GroupRequestsTest, NoOpenProjectIsRefused) {
  HostClientApp::App().SetProject(nullptr);
  for (char const* type : {"Clx.Query.GetCustomGroupInfo", "Clx.Query.CreateCustomGroup", "Clx.Query.RenameCustomGroup",
                           "Clx.Query.DeleteCustomGroup", "Clx.Query.GetChildCustomGroupsInfo",
                           "Clx.Query.ReorderCustomGroup", "Clx.Query.SetCustomGroupListOrder"}) {
    SCOPED_TRACE(type);
    Answer const answer = Send(type, Request(R"({"id": ${GROUP}, "label": "x", "className": "CustomGroup",
                                                "type": "manualClx", "direction": "up", "elements": []})"));
    EXPECT_FALSE(answer.success);
    EXPECT_TRUE(answer.body.isNull());
  }
  HostClientApp::App().SetProject(&Db());
  EXPECT_TRUE(Group(Id("GROUP")));
}

TEST_F(GroupRequestsTest, GroupInfoDescribesTypeAndAdvancedQueriesBelow) {
  Name("GENERATED", AddGroup(Id("FOLDER"), "Generated"));
  SetUserProps(Id("GENERATED"), Parse(R"({"GeneratedClx": {"Properties": []}})"));
  Name("QUERY", AddGroup(Id("DOORS"), "Query",
                         KynCode(KynCode::NullSpecId, ClxManager::FormatScopeId(Id("DOORS")), "a query")));
  SetUserProps(Id("QUERY"), Parse(R"({"AdvancedQuery": {"AdvancedQuery": [{"queries": []}]}})"));

  struct Case {
    char const* group;
    char const* body;
  } const cases[] = {
      // GROUP holds an advanced query two levels down; the answer is a number.
      {"GROUP", R"({"label": "Walls", "priority": 0, "type": "manualClx", "advancedQueries": 1})"},
      {"DOORS", R"({"label": "Doors", "priority": 1, "type": "manualClx", "advancedQueries": 1})"},
      {"WINDOWS", R"({"label": "Windows", "priority": 2, "type": "manualClx", "advancedQueries": 0})"},
      {"QUERY", R"({"label": "Query", "priority": 0, "type": "queryClx", "advancedQueries": 1})"},
      {"GENERATED", R"({"label": "Generated", "priority": 0, "type": "generatedClx", "advancedQueries": 0})"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.group);
    Answer const answer = Send("Clx.Query.GetCustomGroupInfo", Request(std::string(R"({"id": ${)") + c.group + "}}"));
    EXPECT_TRUE(answer.success);
    ExpectJson(c.body, answer.body);
  }
  EXPECT_TRUE(ErrorLines().empty());
}

TEST_F(GroupRequestsTest, CreateCustomGroupUnderGroupOrFolder) {
  std::string const huge(100000, 'x');
  struct Case {
    std::string request;
    KynElementId parent;
    Utf8String label;
    char const* type;
    int priority;
  } const cases[] = {
      // Under a group the new child comes first: one above its siblings.
      {R"({"id": ${GROUP}, "label": "Roof", "className": "CustomGroup", "type": "manualClx"})", Id("GROUP"), "Roof",
       "manualClx", 3},
      {R"({"id": "${GROUP}", "label": "Roof", "className": "CustomGroup", "type": "generatedClx"})", Id("GROUP"),
       "Roof", "generatedClx", 4},
      // Only "generatedClx" makes a generated group.
      {R"({"id": ${FOLDER}, "label": "Q", "className": "CustomGroupFolder", "type": "queryClx"})", Id("FOLDER"), "Q",
       "manualClx", 0},
      {R"({"id": ${FOLDER}, "label": "G", "className": "CustomGroupFolder", "type": "generatedClx"})", Id("FOLDER"),
       "G", "generatedClx", 0},
      {R"({"id": ${FOLDER}, "label": "G", "className": "CustomGroupFolder", "type": "GeneratedClx"})", Id("FOLDER"),
       "G", "manualClx", 0},
      // Labels by the text rule: anything but a string or a boolean is empty.
      {R"({"id": ${FOLDER}, "label": "Wände Ø 漢字 🏗", "className": "CustomGroupFolder", "type": null})",
       Id("FOLDER"), "Wände Ø 漢字 🏗", "manualClx", 0},
      {R"({"id": ${FOLDER}, "label": "", "className": "CustomGroupFolder", "type": "manualClx"})", Id("FOLDER"), "",
       "manualClx", 0},
      {R"({"id": ${FOLDER}, "label": 42, "className": "CustomGroupFolder", "type": "manualClx"})", Id("FOLDER"), "",
       "manualClx", 0},
      {R"({"id": ${FOLDER}, "label": true, "className": "CustomGroupFolder", "type": "manualClx"})", Id("FOLDER"),
       "true", "manualClx", 0},
      {R"({"id": ${FOLDER}, "label": ")" + huge + R"(", "className": "CustomGroupFolder", "type": "manualClx"})",
       Id("FOLDER"), huge, "manualClx", 0},
  };
  std::vector<KynElementId> created;
  for (Case const& c : cases) {
    SCOPED_TRACE(c.request.substr(0, 120));
    size_t const history = Sqlite().ChangeHistory().size();
    Answer const answer = Send("Clx.Query.CreateCustomGroup", Request(c.request));
    ASSERT_TRUE(answer.success);
    ASSERT_EQ(1u, answer.body.size());
    RefCountedCPtr<CustomGroup> group = Group(answer.body["id"].asUInt64());
    ASSERT_TRUE(group);
    created.push_back(group->GetElementId());
    EXPECT_EQ(c.parent, group->GetParentId());
    EXPECT_EQ(c.label, group->GetUserLabel());
    EXPECT_STREQ(c.type, ClxManager::GetGroupType(*group));
    EXPECT_EQ(c.priority, group->GetPropertyValueInt32("Priority"));
    EXPECT_EQ(history + 1, Sqlite().ChangeHistory().size());
    EXPECT_EQ("CustomGroup Added", LastChange());
  }
  EXPECT_TRUE(ErrorLines().empty());
  // What was answered was saved: the manual "Roof" is listed first under GROUP.
  Name("ROOF", created.front());
  Reopen();
  Answer const info = Send("Clx.Query.GetChildCustomGroupsInfo", Request(R"({"id": ${GROUP}})"));
  ExpectJson(R"([{"id": ${DOORS}, "label": "Doors", "priority": 1}, {"id": ${WINDOWS}, "label": "Windows", "priority": 2},
                 {"id": ${ROOF}, "label": "Roof", "priority": 3}])",
             info.body);
}

TEST_F(GroupRequestsTest, RenameKeepsAnyTextAsLabel) {
  std::string const huge = std::string(50000, 'y') + "é";
  struct Case {
    std::string label;   // JSON
    Utf8String expected;
  } const cases[] = {
      {R"("Türen 門")", "Türen 門"}, {R"("")", ""}, {"null", ""}, {"[\"Doors\"]", ""},
      {"false", "false"},           {"\"" + huge + "\"", huge},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.label.substr(0, 40));
    Answer const answer = Send("Clx.Query.RenameCustomGroup", Request(R"({"id": ${DOORS}, "label": )" + c.label + "}"));
    EXPECT_TRUE(answer.success);
    EXPECT_TRUE(answer.body.isNull());
    EXPECT_EQ(c.expected, Group(Id("DOORS"))->GetUserLabel());
    EXPECT_EQ("CustomGroup Renamed", LastChange());
    Answer const info = Send("Clx.Query.GetCustomGroupInfo", Request(R"({"id": ${DOORS}})"));
    EXPECT_EQ(c.expected, info.body["label"].asString());
  }
  EXPECT_EQ("Windows", Group(Id("WINDOWS"))->GetUserLabel());
  EXPECT_TRUE(ErrorLines().empty());
}

TEST_F(GroupRequestsTest, DeleteRemovesTheGroupAndWhatItOwns) {
  KynElementId const part = Id("PART");
  AddMember(Id("DOORS"), part, 1);
  Answer const answer = Send("Clx.Query.DeleteCustomGroup", Request(R"({"id": ${GROUP}})"));
  EXPECT_TRUE(answer.success);
  EXPECT_TRUE(answer.body.isNull());
  EXPECT_EQ("CustomGroup Deleted", LastChange());
  for (char const* name : {"GROUP", "DOORS", "WINDOWS"}) EXPECT_FALSE(Group(Id(name))) << name;
  EXPECT_TRUE(ConstructionPhysicalElement::Get(Db(), part));
  EXPECT_TRUE(ErrorLines().empty());
  // A second delete finds nothing.
  ExpectRefusals({{"Clx.Query.DeleteCustomGroup", R"({"id": ${GROUP}})",
                   "----- [ClxManager.GetCustomGroup] - failed to get CustomGroup with id: ${GROUP}"}});
}

TEST_F(GroupRequestsTest, ChildInfoListsVisibleManualChildrenRenumbered) {
  // Children in creation order: 5, 5, a hidden batch, "hidden", a query group, a generated one.
  Name("A", AddGroup(Id("WINDOWS"), "A", KynCode::CreateEmpty(), 5));
  Name("B", AddGroup(Id("WINDOWS"), "B", KynCode::CreateEmpty(), 5));
  Name("BATCH", AddGroup(Id("WINDOWS"), "Hidden", KynCode::CreateEmpty(), 6));
  Name("LOWER", AddGroup(Id("WINDOWS"), "hidden", KynCode::CreateEmpty(), 7));
  AddGroup(Id("WINDOWS"), "Query", KynCode(KynCode::NullSpecId, ClxManager::FormatScopeId(Id("WINDOWS")), "q"), 8);
  KynElementId const generated = AddGroup(Id("WINDOWS"), "Generated", KynCode::CreateEmpty(), 9);
  SetUserProps(generated, Parse(R"({"GeneratedClx": {"Properties": []}})"));
  m_log->Clear();

  Answer const answer = Send("Clx.Query.GetChildCustomGroupsInfo", Request(R"({"id": ${WINDOWS}})"));
  EXPECT_TRUE(answer.success);
  // The renumbering passes the hidden batch over: its number stays its batch's.
  ExpectJson(R"([{"id": ${A}, "label": "A", "priority": 5}, {"id": ${B}, "label": "B", "priority": 6},
                 {"id": ${LOWER}, "label": "hidden", "priority": 7}])",
             answer.body);
  EXPECT_EQ(6, Priority("BATCH"));
  EXPECT_EQ("CustomGroup priorities updated", LastChange());
  EXPECT_TRUE(ErrorLines().empty());

  // No selected child: the body stays null rather than an empty array.
  Answer const none = Send("Clx.Query.GetChildCustomGroupsInfo", Request(R"({"id": ${DOORS}})"));
  EXPECT_TRUE(none.success);
  EXPECT_TRUE(none.body.isNull());
}

TEST_F(GroupRequestsTest, ReorderSwapsWithTheNearestSibling) {
  struct Case {
    char const* group;
    char const* direction;
    int doors, windows;   // afterwards, from Doors 1 and Windows 2
  } const cases[] = {
      {"DOORS", "up", 2, 1},
      {"WINDOWS", "down", 2, 1},
      {"WINDOWS", "Up", 2, 1},       // anything but "up" moves down
      {"WINDOWS", "up", 1, 2},       // already on top: nothing to swap
      {"DOORS", "", 1, 2},
      {"GROUP", "up", 1, 2},         // a top-level group has no group siblings
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(std::string(c.group) + " " + c.direction);
    SetPriority(Id("DOORS"), 1);
    SetPriority(Id("WINDOWS"), 2);
    Answer const answer = Send("Clx.Query.ReorderCustomGroup",
                               Request(std::string(R"({"id": ${)") + c.group + R"(}, "direction": ")" + c.direction +
                                       "\"}"));
    EXPECT_TRUE(answer.success);
    EXPECT_TRUE(answer.body.isNull());
    EXPECT_EQ(c.doors, Priority("DOORS"));
    EXPECT_EQ(c.windows, Priority("WINDOWS"));
    EXPECT_EQ(0, Priority("GROUP"));
  }
}

// GROUP's children DOORS 1 and WINDOWS 2, then a hidden batch group BATCH 3 (its
// members carry 3) and TOP 4 with a child of its own: a visible group and a
// batch share the siblings' numbers, and neither reorder nor batch removal may
// mistake one for the other.
class HiddenBatchOrderTest : public GroupRequestsTest {
 protected:
  void SetUp() override {
    GroupRequestsTest::SetUp();
    Name("BATCH", AddGroup(Id("GROUP"), "Hidden", KynCode::CreateEmpty(), 3));
    AddMember(Id("BATCH"), Id("PART"), 3);
    Name("TOP", AddGroup(Id("GROUP"), "Top", KynCode::CreateEmpty(), 4));
    Name("UNDER", AddGroup(Id("TOP"), "Under top", KynCode::CreateEmpty(), 1));
    m_log->Clear();
  }
  void SetPriorities(int doors, int windows, int batch, int top) {
    SetPriority(Id("DOORS"), doors);
    SetPriority(Id("WINDOWS"), windows);
    SetPriority(Id("BATCH"), batch);
    SetPriority(Id("TOP"), top);
  }
  std::vector<int> Priorities() {
    return {Priority("DOORS"), Priority("WINDOWS"), Priority("BATCH"), Priority("TOP")};
  }
};

TEST_F(HiddenBatchOrderTest, ReorderMovesAmongTheVisibleSiblingsOnly) {
  struct Case {
    char const* group;
    char const* direction;
    bool success;
    std::vector<int> after;   // DOORS, WINDOWS, BATCH, TOP from 1, 2, 3, 4
  } const cases[] = {
      {"TOP", "down", true, {1, 4, 3, 2}},      // past the batch, to WINDOWS
      {"WINDOWS", "up", true, {1, 4, 3, 2}},    // past the batch, to TOP
      {"DOORS", "up", true, {2, 1, 3, 4}},
      {"TOP", "up", true, {1, 2, 3, 4}},        // on top already
      {"BATCH", "up", false, {1, 2, 3, 4}},     // a batch keeps its number
      {"BATCH", "down", false, {1, 2, 3, 4}},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(std::string(c.group) + " " + c.direction);
    SetPriorities(1, 2, 3, 4);
    m_log->Clear();
    Answer const answer = Send("Clx.Query.ReorderCustomGroup",
                               Request(std::string(R"({"id": ${)") + c.group + R"(}, "direction": ")" + c.direction +
                                       "\"}"));
    EXPECT_EQ(c.success, answer.success);
    EXPECT_TRUE(answer.body.isNull());
    EXPECT_EQ(c.after, Priorities());
    if (!c.success) {
      EXPECT_EQ(std::vector<Utf8String>{Substitute("----- [ClxManager.ReorderCustomGroup] - CustomGroup ${BATCH} is a "
                                                   "hidden batch group: it keeps its batch's priority")},
                ErrorLines());
    }
  }
}

TEST_F(HiddenBatchOrderTest, TakingBackABatchDeletesOnlyItsHiddenGroup) {
  struct Case {
    char const* name;
    std::function<void()> arrange;   // how a visible group came to carry the batch's number
  } const cases[] = {
      {"TOP moved down", [&] { Send("Clx.Query.ReorderCustomGroup", Request(R"({"id": ${TOP}, "direction": "down"})")); }},
      {"DOORS given 3 by the user's order", [&] {
         Send("Clx.Query.SetCustomGroupListOrder", Request(R"({"id": ${GROUP}, "elements": [{"id": ${DOORS},
               "priority": 3}]})"));
       }},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    Answer const answer = Send("Clx.Query.DeleteElementsByPriority",
                               Request(R"({"id": ${GROUP}, "priority": 3, "deleteContainer": true})"));
    EXPECT_TRUE(answer.success);
    EXPECT_FALSE(Group(Id("BATCH")));
    for (char const* kept : {"DOORS", "WINDOWS", "TOP", "UNDER"}) EXPECT_TRUE(Group(Id(kept))) << kept;

    // With the batch gone nothing else has it to give: refused with one line.
    m_log->Clear();
    std::string const without = StoredTree();
    Answer const again = Send("Clx.Query.DeleteElementsByPriority",
                              Request(R"({"id": ${GROUP}, "priority": 3, "deleteContainer": true})"));
    EXPECT_FALSE(again.success);
    EXPECT_EQ(std::vector<Utf8String>{Substitute("----- [ClxManager.DeleteChildGroupByPriority] - CustomGroup ${GROUP} "
                                                 "has no hidden batch group with priority 3")},
              ErrorLines());
    EXPECT_EQ(without, StoredTree());

    // Back to the fixture for the next case.
    Name("BATCH", AddGroup(Id("GROUP"), "Hidden", KynCode::CreateEmpty(), 3));
    AddMember(Id("BATCH"), Id("PART"), 3);
    SetPriorities(1, 2, 3, 4);
  }
}

TEST_F(GroupRequestsTest, ListOrderWritesEveryListedPriority) {
  struct Case {
    char const* elements;
    int doors, windows, group;
  } const cases[] = {
      {R"([{"id": ${DOORS}, "priority": 7}, {"id": ${WINDOWS}}])", 7, -1, 0},
      // Object values in member order; priorities by the 64-bit rule, low 32 bits kept.
      {R"({"b": {"id": "${WINDOWS}", "priority": "12"}, "a": {"id": ${DOORS}, "priority": 4294967299}})", 3, 12, 0},
      {R"([{"id": ${DOORS}, "priority": 4294967295}, {"priority": 5}, {"id": ${NOTHING}, "priority": 5}])", -1, 12,
       0},
      // The groups need not be children of the one named by "id"; the last entry for a group wins.
      {R"([{"id": ${GROUP}, "priority": 4}, {"id": ${DOORS}, "priority": 1}, {"id": ${DOORS}, "priority": 2}])", 2,
       12, 4},
      {R"([])", 2, 12, 4},
      {R"("not a list")", 2, 12, 4},
      {R"([1, null, "x"])", 2, 12, 4},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.elements);
    Answer const answer = Send("Clx.Query.SetCustomGroupListOrder",
                               Request(std::string(R"({"id": ${DOORS}, "elements": )") + c.elements + "}"));
    EXPECT_TRUE(answer.success);
    EXPECT_TRUE(answer.body.isNull());
    EXPECT_EQ(c.doors, Priority("DOORS"));
    EXPECT_EQ(c.windows, Priority("WINDOWS"));
    EXPECT_EQ(c.group, Priority("GROUP"));
    EXPECT_EQ("CustomGroup priorities updated", LastChange());
  }
  EXPECT_TRUE(ErrorLines().empty());
}

// A refused update reaches the caller as a failure, also when the refused
// group already held the priority asked for it (DOORS has 1, WINDOWS 2), so
// the database afterwards looks as if the order had been written.
TEST_F(GroupRequestsTest, ListOrderReportsARefusedUpdate) {
  struct Case {
    char const* refused;
    char const* elements;
  } const cases[] = {
      {"WINDOWS", R"([{"id": ${DOORS}, "priority": 8}, {"id": ${WINDOWS}, "priority": 9}])"},
      {"DOORS", R"([{"id": ${DOORS}, "priority": 1}])"},
      {"WINDOWS", R"([{"id": ${DOORS}, "priority": 1}, {"id": ${WINDOWS}, "priority": 2}])"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(std::string(c.refused) + " refused for " + c.elements);
    Sqlite().ClearFaults();
    Sqlite().FailWrites({.failures = WriteFault::EveryOne, .only = WriteSite::Update, .element = Id(c.refused)});
    m_log->Clear();
    std::string const before = StoredTree();
    Answer const answer = Send("Clx.Query.SetCustomGroupListOrder",
                               Request(std::string(R"({"id": ${GROUP}, "elements": )") + c.elements + "}"));
    EXPECT_FALSE(answer.success);
    EXPECT_TRUE(answer.body.isNull());
    EXPECT_EQ(1u, ErrorLines().size());
    EXPECT_EQ(1u,
              LinesContaining("::SetChildrenPriorities] - Failed to Update CustomGroup priorities.KynDbStatus: 32771"));
    EXPECT_EQ(before, StoredTree());
    EXPECT_FALSE(Sqlite().HasPendingChanges());
  }
}

TEST_F(GroupRequestsTest, InjectedFaultsLeaveTheDatabaseAsItWas) {
  struct Case {
    char const* type;
    char const* request;
    std::function<void(SqliteDb&)> arm;
    std::string line;   // the reason, after the scope's "[path::operation] - "
  } const cases[] = {
      {"Clx.Query.CreateCustomGroup", R"({"id": ${GROUP}, "label": "New", "className": "CustomGroup", "type": "manualClx"})",
       [](SqliteDb& db) { db.FailWrites({.only = WriteSite::Insert}); },
       "::CreateCustomGroup] - Failed to insert new CustomGroup.KynDbStatus: 32771"},
      {"Clx.Query.CreateCustomGroup",
       R"({"id": ${FOLDER}, "label": "New", "className": "CustomGroupFolder", "type": "generatedClx"})",
       [](SqliteDb& db) { db.FailWrites({.only = WriteSite::Insert}); },
       "::CreateCustomGroup] - Failed to insert new CustomGroup.KynDbStatus: 32771"},
      {"Clx.Query.RenameCustomGroup", R"({"id": ${DOORS}, "label": "New"})",
       [this](SqliteDb& db) { db.FailWrites({.failures = WriteFault::EveryOne, .only = WriteSite::Update, .element = Id("DOORS")}); },
       "::RenameCustomGroup] - Failed to rename CustomGroup. KynDbStatus: 32771"},
      {"Clx.Query.DeleteCustomGroup", R"({"id": ${GROUP}})",
       [this](SqliteDb& db) { db.FailWrites({.failures = WriteFault::EveryOne, .only = WriteSite::Delete, .element = Id("GROUP")}); }, "::DeleteCustomGroup] - "},
      {"Clx.Query.ReorderCustomGroup", R"({"id": ${DOORS}, "direction": "up"})",
       [this](SqliteDb& db) { db.FailWrites({.failures = WriteFault::EveryOne, .only = WriteSite::Update, .element = Id("WINDOWS")}); },
       "::ReorderCustomGroup] - Failed to Update reordered CustomGroup.KynDbStatus: 32771"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.type);
    std::string const before = StoredTree();
    m_log->Clear();
    c.arm(Sqlite());
    Answer const answer = Send(c.type, Request(c.request));
    Sqlite().ClearFaults();
    EXPECT_FALSE(answer.success);
    EXPECT_TRUE(answer.body.isNull());
    EXPECT_EQ(1u, LinesContaining(c.line));
    EXPECT_EQ(1u, LinesContaining("] - "));   // no other failure line beside the reason
    EXPECT_EQ(before, StoredTree());
    EXPECT_FALSE(Sqlite().HasPendingChanges());
    EXPECT_EQ("ok", Sqlite().IntegrityCheck());
  }
}

TEST_F(GroupRequestsTest, SaveThatKeepsFailingAnswersTheFailureAndKeepsNothing) {
  Sqlite().FailWrites({.failures = Finalizer::Finalizer::MaxSaveRetries + 5, .code = KYNDB_STATUS_Busy, .only = WriteSite::Save});
  Answer const answer = Send("Clx.Query.RenameCustomGroup", Request(R"({"id": ${DOORS}, "label": "Renamed"})"));
  EXPECT_FALSE(answer.success);
  EXPECT_EQ(1u, ErrorLines().size());
  EXPECT_FALSE(Sqlite().HasPendingChanges());
  Sqlite().ClearFaults();
  // The next request's save must not write the rename that was answered as failed.
  EXPECT_TRUE(Send("Clx.Query.RenameCustomGroup", Request(R"({"id": ${WINDOWS}, "label": "Also"})")).success);
  Reopen();
  EXPECT_EQ("Doors", Group(Id("DOORS"))->GetUserLabel());
  EXPECT_EQ("Also", Group(Id("WINDOWS"))->GetUserLabel());
}

// Another connection that holds the write lock, for real: the request fails
// once, cleanly, and succeeds when the lock is gone.
TEST_F(GroupRequestsTest, RenameWhileAnotherWriterHoldsTheLock) {
  sqlite3* other = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_open(m_path.c_str(), &other));
  ASSERT_EQ(SQLITE_OK, sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr));
  std::string const before = StoredTree();
  Answer const locked = Send("Clx.Query.RenameCustomGroup", Request(R"({"id": ${DOORS}, "label": "Renamed"})"));
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_FALSE(locked.success);
  EXPECT_EQ(1u, ErrorLines().size());
  EXPECT_EQ(before, StoredTree());
  EXPECT_FALSE(Sqlite().HasPendingChanges());

  EXPECT_TRUE(Send("Clx.Query.RenameCustomGroup", Request(R"({"id": ${DOORS}, "label": "Renamed"})")).success);
  Reopen();
  EXPECT_EQ("Renamed", Group(Id("DOORS"))->GetUserLabel());
}

}  // namespace
