// The copy requests through the dispatcher: the copy lands beside its source
// under a numbered name with everything below it, bad input is refused without
// a trace, and a copy that fails anywhere leaves nothing behind.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Clustrel/store/ClxManager.h"
#include "requests/TreeRequestsFixture.h"

namespace {

// FOLDER ("Plans") holds GROUP ("Walls", members PART and ASSEMBLY) with the
// child DOORS (member PART), and the child folder LEVEL holding FLOOR.
class CopyRequestsTest : public TreeRequestsFixture {
 protected:
  // Builds a small tree for each test, sends copy requests through the dispatcher and checks what
  // they left in the database. Name keeps an element's id under a word, Id gives it back and
  // Request fills it in for ${WORD}, so the JSON can address elements whose ids are known only at
  // run time. Successful copies are checked through listings, members and the change history;
  // failed ones by comparing the stored tree and the history with their state just before the
  // request.
  void SetUp() override {
    TreeRequestsFixture::SetUp();
    Name("ASSEMBLY", m_project.assemblies.at(1).id);
    Name("DOORS", AddGroup(Id("GROUP"), "Doors", KynCode::CreateEmpty(), 1));
    Name("LEVEL", AddFolder(Id("FOLDER"), "Level 1"));
    Name("FLOOR", AddGroup(Id("LEVEL"), "Floor"));
    AddMember(Id("GROUP"), Id("PART"), 3);
    AddMember(Id("GROUP"), Id("ASSEMBLY"), 4);
    AddMember(Id("DOORS"), Id("PART"), 1);
    // Cleared last, so that nothing logged by the setup is counted among a test's ErrorLines.
    m_log->Clear();
  }
  Json::Value Listing(char const* type, KynElementId id) {
    Answer const answer = Send(type, Request(R"({"ObjectId": )" + std::to_string(id) + "}"));
    EXPECT_TRUE(answer.success);
    return answer.body;
  }
  // The newest group placed directly in the folder.
  KynElementId NewestGroupIn(KynElementId folder) {
    std::vector<KynElementId> const groups = CustomGroupFolder::Get(Db(), folder)->QueryGroups();
    // Relies on QueryGroups listing the newest group last; 0 stands for a folder without groups.
    return groups.empty() ? 0 : groups.back();
  }
  // back() needs a history that is not empty, so call this only after something was saved.
  Utf8String LastChange() { return Sqlite().ChangeHistory().back().description; }
};

TEST_F(CopyRequestsTest, BadInputIsRefusedAndChangesNothing) {
  std::vector<Refusal> refusals = BadInputFor("Clx.Query.MakeCustomGroupCopy", R"({"id": ${TARGET}})", {"id"},
                                              "CustomGroup");
  std::vector<Refusal> const folders = BadInputFor("Clx.Query.MakeCustomGroupFolderCopy", R"({"id": ${TARGET}})",
                                                   {"id"}, "CustomGroupFolder");
  refusals.insert(refusals.end(), folders.begin(), folders.end());
  ExpectRefusals(refusals);
}

TEST_F(CopyRequestsTest, GroupCopyBesideItsSourceWithChildrenAndMembers) {
  // Takes the first numbered name. The first copy of Walls must therefore become Walls2, and the
  // second pass, which finds Walls2 taken as well, must arrive at Walls3.
  AddGroup(Id("FOLDER"), "Walls1");
  for (char const* expectedName : {"Walls2", "Walls3"}) {
    SCOPED_TRACE(expectedName);
    Answer const answer = Send("Clx.Query.MakeCustomGroupCopy", Request(R"({"id": ${GROUP}})"));
    ASSERT_TRUE(answer.success);
    EXPECT_TRUE(answer.body.isNull());
    EXPECT_EQ("CustomGroup Copied", LastChange());

    Name("COPY", NewestGroupIn(Id("FOLDER")));
    RefCountedCPtr<CustomGroup> copy = CustomGroup::Get(Db(), Id("COPY"));
    ASSERT_TRUE(copy);
    EXPECT_EQ(expectedName, copy->GetUserLabel());
    EXPECT_EQ(Id("FOLDER"), copy->GetParentId());
    // The child keeps its label; members keep their batch numbers.
    Json::Value const below = Listing("Clx.Query.GetCustomGroupFolders", Id("COPY"));
    // An ASSERT, because without a child the ObjectId read below would be empty text and
    // std::stoull would throw.
    ASSERT_EQ(1u, below["data"].size());
    EXPECT_EQ("Doors", below["data"][0]["Name"].asString());
    Name("CHILD_COPY", std::stoull(below["data"][0]["ObjectId"].asString()));
    // Compared as sets, so the order of the members does not matter here.
    EXPECT_EQ(IdSet<KynElementId>({Id("PART"), Id("ASSEMBLY")}), ElementGroupsMembers::QueryMembers(*copy));
    // SetUp gave PART 3 and ASSEMBLY 4; as the numbers differ, a copy that swapped them or reset
    // both would show.
    EXPECT_EQ(3, ElementGroupsMembers::QueryMemberPriority(*copy, *Db().Elements().GetElement(Id("PART"))));
    EXPECT_EQ(4, ElementGroupsMembers::QueryMemberPriority(*copy, *Db().Elements().GetElement(Id("ASSEMBLY"))));
    // Doors has no child groups, so its copy lists as empty; its member PART does not appear in
    // this listing.
    Answer const elements = Send("Clx.Query.GetCustomGroupFolders", Request(R"({"ObjectId": ${CHILD_COPY}})"));
    ExpectJson(R"({"data": []})", elements.body);
  }
  EXPECT_TRUE(ErrorLines().empty());
}

TEST_F(CopyRequestsTest, FolderCopyBesideItsSourceWithEverythingBelow) {
  Answer const answer = Send("Clx.Query.MakeCustomGroupFolderCopy", Request(R"({"id": ${FOLDER}})"));
  ASSERT_TRUE(answer.success);
  EXPECT_TRUE(answer.body.isNull());
  EXPECT_EQ("CustomGroupFolder Copied", LastChange());
  RefCountedCPtr<CustomGroupFolder> root = CustomGroupFolder::Get(Db(), Id("ROOT"));
  std::vector<KynElementId> const rootFolders = root->QueryChildFolders();
  // Plans and its copy: a third folder would mean that the request made more than one.
  ASSERT_EQ(2u, rootFolders.size());
  Name("COPY", rootFolders.back());
  // No Plans1 existed before, so numbering starts at 1.
  EXPECT_EQ("Plans1", CustomGroupFolder::Get(Db(), Id("COPY"))->GetUserLabel());

  // The copied tree lists like the source, with new ids and unchanged names.
  Json::Value const source = Listing("Clx.Query.GetCustomGroups", Id("FOLDER"));
  Json::Value const copied = Listing("Clx.Query.GetCustomGroups", Id("COPY"));
  // The loop indexes both lists by position, so their sizes must agree first; the order of the
  // entries is thereby compared too.
  ASSERT_EQ(source["data"].size(), copied["data"].size());
  for (Json::ArrayIndex i = 0; i < source["data"].size(); ++i) {
    EXPECT_EQ(source["data"][i]["Name"], copied["data"][i]["Name"]);
    EXPECT_NE(source["data"][i]["ObjectId"], copied["data"][i]["ObjectId"]);
  }
  EXPECT_TRUE(ErrorLines().empty());
}

TEST_F(CopyRequestsTest, AFailedCopyLeavesNothingBehind) {
  struct Case {
    char const* type;
    char const* request;
    // Run just before the request to make it fail, either by a write fault or by data that cannot
    // be copied.
    std::function<void(SqliteDb&)> arm;
    char const* reason;
  };
  std::vector<Case> cases = {
      {"Clx.Query.MakeCustomGroupCopy", R"({"id": ${GROUP}})",
       [](SqliteDb& db) { db.FailWrites({.only = WriteSite::Insert}); },
       "::MakeCustomGroupCopy] - Failed to Copy CustomGroup"},
      {"Clx.Query.MakeCustomGroupFolderCopy", R"({"id": ${FOLDER}})",
       [](SqliteDb& db) { db.FailWrites({.only = WriteSite::Insert}); },
       "::MakeCustomGroupFolderCopy] - Failed to Copy CustomGroupFolder"},
  };
  // Each of the three member links in turn: the ones before it were copied.
  for (int copied = 0; copied < 3; ++copied) {
    // nth counts from 1: copied = 0 fails the first link, copied = 2 the third. The three links
    // are PART and ASSEMBLY in GROUP and PART in DOORS. The capture is by value because the lambda
    // runs after this loop has ended.
    auto arm = [copied](SqliteDb& db) { db.FailWrites({.nth = copied + 1, .only = WriteSite::MemberInsert}); };
    cases.push_back({"Clx.Query.MakeCustomGroupCopy", R"({"id": ${GROUP}})", arm,
                     "::MakeCustomGroupCopy] - Failed to Copy CustomGroup"});
    cases.push_back({"Clx.Query.MakeCustomGroupFolderCopy", R"({"id": ${FOLDER}})", arm,
                     "::MakeCustomGroupFolderCopy] - Failed to Copy CustomGroupFolder"});
  }
  // A member that is no construction element makes the whole copy fail.
  cases.push_back({"Clx.Query.MakeCustomGroupCopy", R"({"id": ${GROUP}})",
                   [this](SqliteDb&) { AddMember(Id("DOORS"), Id("ANNOTATION"), 2); },
                   "::MakeCustomGroupCopy] - Failed to Copy CustomGroup"});
  // The annotation case must stay last: ClearFaults does not take back the member its arm adds, so
  // a later copy of this tree would fail on that member instead of on its own fault.
  for (Case const& c : cases) {
    SCOPED_TRACE(c.type);
    c.arm(Sqlite());
    // Read after arm, so that whatever arm itself stored, such as the annotation member, belongs
    // to the starting state and is not blamed on the request.
    std::string const before = StoredTree();
    size_t const history = Sqlite().ChangeHistory().size();
    m_log->Clear();
    Answer const answer = Send(c.type, Request(c.request));
    // Disarmed before the checks, so that a fault which is still armed reaches neither them nor
    // the next case.
    Sqlite().ClearFaults();
    EXPECT_FALSE(answer.success);
    EXPECT_TRUE(answer.body.isNull());
    size_t reasons = 0;
    // Each line holding the reason adds one. The failure must be reported exactly once, while
    // other error lines are allowed beside it.
    for (Utf8String const& line : ErrorLines()) reasons += line.find(c.reason) != std::string::npos;
    EXPECT_EQ(1u, reasons);
    EXPECT_EQ(before, StoredTree());
    EXPECT_EQ(history, Sqlite().ChangeHistory().size());
    // The history size shows a change that was saved; this shows one that was begun and neither
    // saved nor abandoned.
    EXPECT_FALSE(Sqlite().HasPendingChanges());
    EXPECT_EQ("ok", Sqlite().IntegrityCheck());
  }
}

}  // namespace
