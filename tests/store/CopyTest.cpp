// Copies of groups and folders: numbered names, whole subtrees with their
// members, and a copy that either lands complete or not at all.
#include <gtest/gtest.h>

#include <algorithm>

#include "Clustrel/dispatch/Finalizer.h"
#include "Clustrel/store/ClxManager.h"
#include "store/MembersFixture.h"

namespace {

constexpr char const* CopyFile = "ClxManagerCopy.cpp";

class CopyTest : public MembersFixture {
 protected:
  std::vector<KynElementId> GroupsIn(KynElementId folder) { return CustomGroupFolder::Get(Db(), folder)->QueryGroups(); }
  std::vector<KynElementId> ChildGroups(KynElementId group) { return Group(group)->QueryChildGroups(); }
  std::vector<KynElementId> ChildFolders(KynElementId folder) {
    return CustomGroupFolder::Get(Db(), folder)->QueryChildFolders();
  }
  std::vector<KynElementId> AllFolders() {
    IdSet<KynElementId> const ids = Sqlite().QueryElementsOfClass(Sqlite().CoreClasses().folder, false);
    return std::vector<KynElementId>(ids.begin(), ids.end());
  }
  Utf8String Label(KynElementId id) { return Db().Elements().GetElement(id)->GetUserLabel(); }

  // The one id of after that before lacks.
  static KynElementId Added(std::vector<KynElementId> const& before, std::vector<KynElementId> const& after) {
    std::vector<KynElementId> added;
    for (KynElementId const id : after)
      if (std::find(before.begin(), before.end(), id) == before.end()) added.push_back(id);
    EXPECT_EQ(1u, added.size());
    return added.empty() ? 0 : added.front();
  }

  // Plan with two levels of child groups and members on every level:
  // Plan {A0 p0, A1 p1} / Child {part p0} / Grandchild {A2 p3}
  void BuildPlan() {
    m_plan = AddGroup(m_project.rootFolder, "Plan");
    m_child = AddGroup(m_plan, "Child", KynCode::CreateEmpty(), 4);
    m_grandchild = AddGroup(m_child, "Grandchild", KynCode::CreateEmpty(), 2);
    AddMember(m_plan, Top(0).id, 0);
    AddMember(m_plan, Top(1).id, 1);
    AddMember(m_child, Top(2).parts.at(0), 0);
    AddMember(m_grandchild, Top(3).id, 3);
    m_log->Clear();
  }

  KynElementId m_plan = 0, m_child = 0, m_grandchild = 0;
};

TEST_F(CopyTest, CopyNameIsTheSourceLabelWithTheFirstFreeNumber) {
  struct Case {
    std::vector<char const*> siblings;   // the first is copied
    char const* expected;
  };
  Case const cases[] = {
      {{"Plan", "Plan1", "Plan3"}, "Plan2"},
      {{"Plan1", "Plan"}, "Plan11"},
      {{"Plan1", "Plan11", "Plan12"}, "Plan13"},
      {{"Plan", "plan1", "PLAN1"}, "Plan1"},   // byte for byte, case-sensitive
      {{"", "1"}, "2"},
      {{"Pläne", "Pläne1"}, "Pläne2"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.expected);
    KynElementId const folder = AddFolder(m_project.rootFolder, "Folder");
    std::vector<KynElementId> ids;
    for (char const* label : c.siblings) ids.push_back(AddGroup(folder, label));
    std::vector<KynElementId> const before = GroupsIn(folder);
    ASSERT_EQ(0, ClxManager::MakeCustomGroupCopy(*Group(ids.front())));
    EXPECT_EQ(c.expected, Label(Added(before, GroupsIn(folder))));
  }
  // Child groups are named among the parent's child groups.
  KynElementId const parent = AddGroup(m_project.rootFolder, "Parent");
  KynElementId const child = AddGroup(parent, "Step");
  AddGroup(parent, "Step1");
  std::vector<KynElementId> const before = ChildGroups(parent);
  ASSERT_EQ(0, ClxManager::MakeCustomGroupCopy(*Group(child)));
  EXPECT_EQ("Step2", Label(Added(before, ChildGroups(parent))));
  EXPECT_TRUE(ErrorLines().empty());
}

TEST_F(CopyTest, AGroupCopyMirrorsTheSubtreeAndRenamesOnlyTheTop) {
  BuildPlan();
  std::vector<KynElementId> const before = GroupsIn(m_project.rootFolder);
  ASSERT_EQ(0, ClxManager::MakeCustomGroupCopy(*Group(m_plan)));
  EXPECT_EQ("CustomGroup Copied", LastChange());
  Reopen();

  KynElementId const copy = Added(before, GroupsIn(m_project.rootFolder));
  EXPECT_EQ("Plan1", Label(copy));
  EXPECT_EQ(m_project.rootFolder, Group(copy)->GetParentId());
  EXPECT_EQ((std::map<KynElementId, int>{{Top(0).id, 0}, {Top(1).id, 1}}), Members(copy));

  ASSERT_EQ(1u, ChildGroups(copy).size());
  KynElementId const childCopy = ChildGroups(copy).front();
  EXPECT_NE(m_child, childCopy);
  EXPECT_EQ("Child", Label(childCopy));
  EXPECT_EQ(4, Group(childCopy)->GetPropertyValueInt32("Priority"));
  EXPECT_EQ((std::map<KynElementId, int>{{Top(2).parts.at(0), 0}}), Members(childCopy));

  ASSERT_EQ(1u, ChildGroups(childCopy).size());
  KynElementId const grandchildCopy = ChildGroups(childCopy).front();
  EXPECT_EQ("Grandchild", Label(grandchildCopy));
  EXPECT_EQ((std::map<KynElementId, int>{{Top(3).id, 3}}), Members(grandchildCopy));
  EXPECT_TRUE(ChildGroups(grandchildCopy).empty());

  // The source is untouched.
  EXPECT_EQ(std::vector<KynElementId>{m_child}, ChildGroups(m_plan));
  EXPECT_EQ(2u, Members(m_plan).size());
  EXPECT_TRUE(ErrorLines().empty());
}

TEST_F(CopyTest, AMemberThatIsNoConstructionElementFailsTheWholeCopy) {
  BuildPlan();
  AddMember(m_grandchild, m_project.annotations.at(0), 0);
  m_log->Clear();
  std::string const before = Snapshot();
  EXPECT_EQ(ClxManager::Failure, ClxManager::MakeCustomGroupCopy(*Group(m_plan)));
  ExpectUnchanged(before);
  EXPECT_EQ((std::vector<Utf8String>{
                "----- [ClxManager.CopyCustomGroupRecursevely] - Failed to copy element with id : " +
                    std::to_string(m_project.annotations.at(0)),
                ScopeLine(CopyFile, "MakeCustomGroupCopy", "Failed to Copy CustomGroup")}),
            ErrorLines());
}

// Every member insert of the copy in turn fails: a copy short of members must
// not be saved as if it were whole.
TEST_F(CopyTest, AFailedMemberInsertAbandonsTheWholeCopy) {
  BuildPlan();
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE("member insert " + std::to_string(k));
    std::string const before = Snapshot();
    m_log->Clear();
    Sqlite().FailWrites({.nth = k + 1, .only = WriteSite::MemberInsert});
    EXPECT_EQ(ClxManager::Failure, ClxManager::MakeCustomGroupCopy(*Group(m_plan)));
    Sqlite().ClearFaults();
    ExpectUnchanged(before);
    std::vector<Utf8String> const lines = ErrorLines();
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ(0u, lines[0].find("----- [ClxManager.CopyCustomGroupRecursevely] - Failed to copy element with id : "));
    EXPECT_EQ(ScopeLine(CopyFile, "MakeCustomGroupCopy", "Failed to Copy CustomGroup"), lines[1]);
  }
}

TEST_F(CopyTest, AFailedInsertOfTheCopyLeavesNothing) {
  BuildPlan();
  std::string const before = Snapshot();
  Sqlite().FailWrites({.only = WriteSite::Insert});
  EXPECT_EQ(ClxManager::Failure, ClxManager::MakeCustomGroupCopy(*Group(m_plan)));
  ExpectUnchanged(before);
  EXPECT_EQ((std::vector<Utf8String>{
                "----- [ClxManager.CopyCustomGroupRecursevely] - Failed to insert new CustomGroup. KynDbStatus: 32771",
                ScopeLine(CopyFile, "MakeCustomGroupCopy", "Failed to Copy CustomGroup")}),
            ErrorLines());

  KynElementId const folder = AddFolder(m_project.rootFolder, "Folder");
  m_log->Clear();
  std::string const beforeFolder = Snapshot();
  Sqlite().FailWrites({.only = WriteSite::Insert});
  EXPECT_EQ(ClxManager::Failure, ClxManager::MakeCustomGroupFolderCopy(*CustomGroupFolder::Get(Db(), folder)));
  ExpectUnchanged(beforeFolder);
  EXPECT_EQ((std::vector<Utf8String>{"----- [ClxManager.CopyCustomGroupFolderRecursevely] - Failed to insert new "
                                     "CustomGroupFolder. KynDbStatus: 32771",
                                     ScopeLine(CopyFile, "MakeCustomGroupFolderCopy", "Failed to Copy CustomGroupFolder")}),
            ErrorLines());
}

TEST_F(CopyTest, ACopyWhoseSaveKeepsFailingFailsAndLeavesNothing) {
  BuildPlan();
  std::vector<KynElementId> const before = GroupsIn(m_project.rootFolder);
  Sqlite().FailWrites({.failures = Finalizer::Finalizer::MaxSaveRetries + 1, .code = KYNDB_STATUS_Busy, .only = WriteSite::Save});
  EXPECT_EQ(32768, ClxManager::MakeCustomGroupCopy(*Group(m_plan)));
  EXPECT_EQ(std::vector<Utf8String>{ScopeLine(CopyFile, "MakeCustomGroupCopy",
                                              "Database save changes failed with code: 5")},
            ErrorLines());
  EXPECT_FALSE(Sqlite().HasPendingChanges());
  ASSERT_EQ(0, Db().SaveChanges("later"));
  Reopen();
  EXPECT_EQ(before, GroupsIn(m_project.rootFolder));
}

TEST_F(CopyTest, AFolderCopyTakesChildFoldersFirstThenItsGroups) {
  KynElementId const folder = AddFolder(m_project.rootFolder, "Site");
  KynElementId const group = AddGroup(folder, "Walls");
  AddMember(group, Top(0).id, 2);
  KynElementId const childFolder = AddFolder(folder, "Level 1");
  KynElementId const childGroup = AddGroup(childFolder, "Slabs");
  AddGroup(childGroup, "Edges");
  AddFolder(m_project.rootFolder, "Site1");
  m_log->Clear();

  std::vector<KynElementId> const before = ChildFolders(m_project.rootFolder);
  ASSERT_EQ(0, ClxManager::MakeCustomGroupFolderCopy(*CustomGroupFolder::Get(Db(), folder)));
  EXPECT_EQ("CustomGroupFolder Copied", LastChange());
  Reopen();

  KynElementId const copy = Added(before, ChildFolders(m_project.rootFolder));
  EXPECT_EQ("Site2", Label(copy));
  ASSERT_EQ(1u, ChildFolders(copy).size());
  ASSERT_EQ(1u, GroupsIn(copy).size());
  KynElementId const childFolderCopy = ChildFolders(copy).front();
  KynElementId const groupCopy = GroupsIn(copy).front();
  EXPECT_EQ("Level 1", Label(childFolderCopy));
  EXPECT_EQ("Walls", Label(groupCopy));
  EXPECT_EQ((std::map<KynElementId, int>{{Top(0).id, 2}}), Members(groupCopy));
  // Ids rise in creation order: the child folder's subtree came before the group.
  EXPECT_LT(childFolderCopy, groupCopy);
  ASSERT_EQ(1u, GroupsIn(childFolderCopy).size());
  KynElementId const slabsCopy = GroupsIn(childFolderCopy).front();
  EXPECT_LT(slabsCopy, groupCopy);
  EXPECT_EQ("Slabs", Label(slabsCopy));
  ASSERT_EQ(1u, ChildGroups(slabsCopy).size());
  EXPECT_EQ("Edges", Label(ChildGroups(slabsCopy).front()));
  EXPECT_TRUE(ErrorLines().empty());
}

TEST_F(CopyTest, AFolderCopyWithABrokenGroupLeavesNothing) {
  KynElementId const folder = AddFolder(m_project.rootFolder, "Site");
  KynElementId const childFolder = AddFolder(folder, "Level 1");
  AddMember(AddGroup(childFolder, "Slabs"), m_project.annotations.at(1), 0);
  m_log->Clear();
  std::string const before = Snapshot();
  EXPECT_EQ(ClxManager::Failure, ClxManager::MakeCustomGroupFolderCopy(*CustomGroupFolder::Get(Db(), folder)));
  ExpectUnchanged(before);
  EXPECT_EQ((std::vector<Utf8String>{
                "----- [ClxManager.CopyCustomGroupRecursevely] - Failed to copy element with id : " +
                    std::to_string(m_project.annotations.at(1)),
                ScopeLine(CopyFile, "MakeCustomGroupFolderCopy", "Failed to Copy CustomGroupFolder")}),
            ErrorLines());
}

TEST_F(CopyTest, AFolderWithoutParentFolderIsNamedWithOne) {
  // The root folder lies in the model, not in a folder: a copy made from it has
  // no siblings. (The root itself is never copied: that copy would be listed nowhere.)
  RefCountedCPtr<CustomGroupFolder> const root = CustomGroupFolder::Get(Db(), m_project.rootFolder);
  RefCountedPtr<CustomGroupFolder> copy = CustomGroupFolder::Create(*root, 0, KynCode::CreateEmpty());
  ASSERT_TRUE(copy);
  copy->CopyFrom(*root);
  EXPECT_EQ("Groups1", ClxManager::MakeFolderCopyName(*copy));
  EXPECT_TRUE(ErrorLines().empty());
}

// A copy placed inside its own source must not copy itself again.
TEST_F(CopyTest, ACopyIntoItsOwnSubtreeCopiesTheSourceOnce) {
  BuildPlan();
  ASSERT_EQ(0, ClxManager::CopyCustomGroupRecursevely(*Group(m_plan), m_child, false, false));
  std::vector<KynElementId> const underChild = ChildGroups(m_child);
  ASSERT_EQ(2u, underChild.size());   // the grandchild and the copy of Plan
  KynElementId const planCopy = underChild.back();
  EXPECT_EQ("Plan", Label(planCopy));
  ASSERT_EQ(1u, ChildGroups(planCopy).size());
  KynElementId const childCopy = ChildGroups(planCopy).front();
  // The copy of Child holds the copy of Grandchild only, not another Plan.
  ASSERT_EQ(1u, ChildGroups(childCopy).size());
  EXPECT_EQ("Grandchild", Label(ChildGroups(childCopy).front()));
  Db().AbandonChanges();
}

}  // namespace
