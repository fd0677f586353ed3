// Hidden batch groups: a "Hidden" child group per batch, numbered like the
// parent's children, holding the assemblies of the selection or the display.
#include <gtest/gtest.h>

#include <climits>

#include "Clustrel/dispatch/Finalizer.h"
#include "Clustrel/store/ClxManager.h"
#include "store/MembersFixture.h"

namespace {

// Checks that a batch of assemblies, taken from the selection or the display, lands in a new
// "Hidden" child of the parent group, and that a failed call leaves the database as it was. The
// tests choose the ids, call CreateHidden and then read the children, members and log lines back.
// The failure tests compare a snapshot taken before the call with the state after it. Log lines
// are compared as whole lists, so the log is cleared once the preparation is done.
constexpr char const* HiddenFile = "ClxManagerHidden.cpp";
constexpr char const* Operation = "CreateHiddenCustomGroupFolderWithElements";
constexpr uint32_t FromSelection = 0;
constexpr uint32_t FromDisplay = 1;

class HiddenGroupTest : public MembersFixture {
 protected:
  void SetUp() override {
    MembersFixture::SetUp();
    m_parent = AddGroup(m_project.rootFolder, "Plan");
    m_log->Clear();
  }

  // Fetches the parent anew for each call, so that no test works on a stale copy of it.
  int CreateHidden(uint32_t source) {
    return ClxManager::CreateHiddenCustomGroupFolderWithElements(*Group(m_parent), source);
  }
  // The tests rely on the order of this list: earlier children come first and the newest batch is
  // at the back.
  std::vector<KynElementId> Children() { return Group(m_parent)->QueryChildGroups(); }

  KynElementId m_parent = 0;
};

TEST_F(HiddenGroupTest, EachBatchGetsTheNextChildPriorityAndItsMembersCarryIt) {
  // The existing child has priority 4, so the two batches below must get 5 and 6.
  AddGroup(m_parent, "Earlier child", KynCode::CreateEmpty(), 4);
  m_log->Clear();
  // Two parts of one assembly must yield a single member, the assembly itself.
  Select({Top(0).parts[0], Top(0).parts[1]});
  ASSERT_EQ(0, CreateHidden(FromSelection));
  EXPECT_EQ("Added hidden custom group folder with elements", LastChange());
  // The display mixes a part, which stands for its assembly, with an assembly given directly.
  Display({Top(1).parts[0], Top(2).id});
  ASSERT_EQ(0, CreateHidden(FromDisplay));
  Reopen();

  std::vector<KynElementId> const children = Children();
  ASSERT_EQ(3u, children.size());
  struct Expected {
    int priority;
    std::map<KynElementId, int> members;
  };
  Expected const expected[] = {{5, {{Top(0).id, 5}}}, {6, {{Top(1).id, 6}, {Top(2).id, 6}}}};
  // Index 0 of the children is "Earlier child", hence the i + 1: batch 0 is children[1] with
  // priority 5, batch 1 is children[2] with priority 6.
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    RefCountedCPtr<CustomGroup> hidden = Group(children[i + 1]);
    EXPECT_EQ("Hidden", hidden->GetUserLabel());
    EXPECT_TRUE(hidden->GetCode().GetValue().empty());
    EXPECT_EQ(expected[i].priority, hidden->GetPropertyValueInt32("Priority"));
    EXPECT_EQ(expected[i].members, Members(hidden->GetElementId()));
    EXPECT_STREQ("manualClx", ClxManager::GetGroupType(*hidden));
  }
  // The assemblies belong to the hidden groups alone; the parent gains no members of its own.
  EXPECT_TRUE(Members(m_parent).empty());
  EXPECT_TRUE(ErrorLines().empty());
  EXPECT_EQ((std::vector<Utf8String>{"Started adding selected elements to Clustrel ",
                                     "Finished adding selected elements to Clustrel ",
                                     "Started adding selected elements to Clustrel ",
                                     "Finished adding selected elements to Clustrel "}),
            InfoLines());
}

TEST_F(HiddenGroupTest, AssembliesSkippedLikeAnAddToTheParent) {
  ReferenceAssembly const& outer = ParentOfNested();
  ReferenceAssembly const& inner = outer.assemblies.at(0);
  AddMember(m_parent, Top(2).id, 0);
  // The parent has no child groups yet, so the batch gets priority 1. The two parts of Top(3)
  // count once.
  Select({outer.id, inner.parts.at(0), Top(2).parts.at(0), Top(3).parts.at(0), Top(3).parts.at(1),
          m_project.looseParts.at(0)});
  ASSERT_EQ(0, CreateHidden(FromSelection));
  // The nested assembly is left to its selected parent, the parent's member stays
  // with the parent, the loose part has no assembly.
  EXPECT_EQ((std::map<KynElementId, int>{{outer.id, 1}, {Top(3).id, 1}}), Members(Children().back()));
}

// The call reports failure when nothing is added, so it leaves nothing either:
// no empty hidden group that no one could see or remove.
TEST_F(HiddenGroupTest, NothingToAddLeavesNoEmptyHiddenGroup) {
  AddMember(m_parent, Top(0).id, 0);
  AddMember(m_parent, Top(1).id, 0);
  m_log->Clear();
  struct Case {
    char const* name;
    uint32_t source;
    IdSet<KynElementId> ids;
  };
  // Both parts in the first case lead to assemblies that are already members of the parent. In the
  // last case Top(2) could be added, so the refusal can only come from the source value 2.
  Case const cases[] = {
      {"selection of member assemblies", FromSelection, {Top(0).parts[0], Top(1).parts[1]}},
      {"display of a loose part", FromDisplay, {m_project.looseParts.at(0)}},
      {"nothing selected", FromSelection, {}},
      {"an unknown source", 2, {Top(2).id}},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    // The same ids go into the selection and the display, so the unknown source is not refused
    // merely for want of elements.
    Select(c.ids);
    Display(c.ids);
    std::string const before = Snapshot();
    m_log->Clear();
    EXPECT_EQ(ClxManager::Failure, CreateHidden(c.source));
    ExpectUnchanged(before);
    EXPECT_EQ(std::vector<Utf8String>{ScopeLine(HiddenFile, Operation, "No Elements Added")}, ErrorLines());
  }
}

TEST_F(HiddenGroupTest, EveryFailedStepLeavesTheDatabaseAsItWas) {
  // Parts of three assemblies make three member inserts, so the faults at the second and third
  // strike after earlier rows have been written, and those must be undone too.
  IdSet<KynElementId> const selection = {Top(0).parts[0], Top(1).parts[0], Top(2).parts[0]};
  struct Case {
    char const* name;
    void (*arrange)(SqliteDb&);
    std::string reason;
  };
  Case const cases[] = {
      {"group insert", [](SqliteDb& db) { db.FailWrites({.only = WriteSite::Insert}); },
       "Failed to insert new hidden custom group folder with elements: 32771"},
      {"first member", [](SqliteDb& db) { db.FailWrites({.only = WriteSite::MemberInsert}); }, "Failed add element"},
      {"second member", [](SqliteDb& db) { db.FailWrites({.nth = 2, .only = WriteSite::MemberInsert}); }, "Failed add element"},
      {"last member", [](SqliteDb& db) { db.FailWrites({.nth = 3, .only = WriteSite::MemberInsert}); }, "Failed add element"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    Select(selection);
    std::string const before = Snapshot();
    m_log->Clear();
    c.arrange(Sqlite());
    EXPECT_EQ(ClxManager::Failure, CreateHidden(FromSelection));
    // A fault left in place could reach the next case or the final call, which has to succeed.
    Sqlite().ClearFaults();
    ExpectUnchanged(before);
    EXPECT_EQ(std::vector<Utf8String>{ScopeLine(HiddenFile, Operation, c.reason)}, ErrorLines());
  }
  // The same selection now goes through with one member per assembly, so the failed attempts left
  // nothing that blocks a later one.
  EXPECT_EQ(0, CreateHidden(FromSelection));
  EXPECT_EQ(3u, Members(Children().back()).size());
}

TEST_F(HiddenGroupTest, NoPriorityAfterTheLargestChildPriority) {
  // The next priority would be INT_MAX + 1, which an int cannot hold, so the call must refuse
  // instead of wrapping round.
  AddGroup(m_parent, "Last", KynCode::CreateEmpty(), INT_MAX);
  m_log->Clear();
  Select({Top(0).parts[0]});
  std::string const before = Snapshot();
  EXPECT_EQ(ClxManager::Failure, CreateHidden(FromSelection));
  ExpectUnchanged(before);
  EXPECT_EQ(std::vector<Utf8String>{ScopeLine(HiddenFile, Operation,
                                              "Failed to create hidden custom group folder with elements")},
            ErrorLines());
}

TEST_F(HiddenGroupTest, ASaveThatKeepsFailingFailsAndLeavesNoBatchBehind) {
  Select({Top(0).parts[0]});
  // One failure more than MaxSaveRetries makes the first attempt and each retry fail.
  Sqlite().FailWrites({.failures = Finalizer::Finalizer::MaxSaveRetries + 1, .code = KYNDB_STATUS_Busy, .only = WriteSite::Save});
  EXPECT_EQ(32768, CreateHidden(FromSelection));
  EXPECT_EQ(std::vector<Utf8String>{ScopeLine(HiddenFile, Operation, "Database save changes failed with code: 5")},
            ErrorLines());
  // The failed batch must be dropped and not just left unsaved. Otherwise the later save, which
  // succeeds, would write it, and the hidden group would turn up after Reopen.
  EXPECT_FALSE(Sqlite().HasPendingChanges());
  ASSERT_EQ(0, Db().SaveChanges("later"));
  Reopen();
  EXPECT_TRUE(Children().empty());
}

}  // namespace
