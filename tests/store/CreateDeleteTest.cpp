// Creating, renaming and deleting groups and folders: priorities, labels,
// generated entries, selection clearing, rule-set invalidation, and every
// failure leaving the database as it was.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Clustrel/rules/GeneratedClxManager.h"
#include "Clustrel/store/ClxManager.h"
#include "Host/KynClientFx/HostClientApp.h"
#include "Host/KynClientFx/SelectionRegistry.h"
#include "support/ProjectFixture.h"
#include "support/RecordingLocater.h"
#include "support/StoreState.h"

namespace {

// Runs ClxManager's create, rename, delete and selection calls against a project database and
// reads the outcome back from storage, change history, log and selection. A test builds its groups
// and folders with the fixture, calls one operation, then often reopens the database so that only
// saved data can satisfy the checks. Failures are provoked with injected write faults, a second
// holder of the write lock, or unusable input, and are judged by comparing a dump taken before the
// call with one taken after. The log collects lines until it is cleared, so tests that check
// several failures clear it in between.
constexpr char const* CreateSource = "Clustrel/store/ClxManagerCreate.cpp";
constexpr char const* DeleteSource = "Clustrel/store/ClxManagerDelete.cpp";

// Gives the tests short lookups on top of the project fixture. The lookups go through Db() at each
// call rather than keeping elements, so they can be used again after the database has been
// reopened.
class CreateDeleteTest : public ProjectFixture {
 protected:
  // Gives a null reference when the id names no stored group; the delete tests rely on that to see
  // that a group is gone.
  RefCountedCPtr<CustomGroup> Group(KynElementId id) { return CustomGroup::Get(Db(), id); }
  RefCountedCPtr<CustomGroupFolder> Folder(KynElementId id) { return CustomGroupFolder::Get(Db(), id); }
  RefCountedCPtr<CustomGroupFolder> Root() { return Folder(m_project.rootFolder); }
  // Dereferences the lookup without a check, so the id must belong to a stored group.
  int Priority(KynElementId id) { return Group(id)->GetPropertyValueInt32("Priority"); }
  // Takes the first part of assembly i. The tests go up to Part(3), so the project needs at least
  // four assemblies with a part in each; at() throws if one is missing.
  KynElementId Part(size_t i) { return m_project.assemblies.at(i).parts.at(0); }
  // Reads the description of the newest recorded change, so it tells which operation saved last.
  // At least one change must have been recorded.
  Utf8String LastChange() { return Sqlite().ChangeHistory().back().description; }
  std::vector<Utf8String> InfoLines() {
    std::vector<Utf8String> lines;
    for (HostLogging::Line const& line : m_log->Lines())
      if (line.severity == NativeSeverity::LOG_INFO) lines.push_back(line.text);
    return lines;
  }
  // The one error line of a failed operation, in the change scope's shape.
  void ExpectOneScopeLine(char const* source, char const* operation, std::string const& reason) {
    // Takes in every error since the log was last cleared, not just those of the last call. A
    // second failure in the same test therefore needs a Clear first, or the count below is 2.
    std::vector<Utf8String> const lines = ErrorLines();
    // The message tests for an empty list first, because reading lines[0] with no line logged
    // would be undefined. A failed ASSERT leaves only this helper; the calling test carries on.
    ASSERT_EQ(1u, lines.size()) << (lines.empty() ? "" : lines[0] + " ...");
    EXPECT_TRUE(IsScopeLine(lines[0], source, operation, reason)) << lines[0];
  }
  HostSelection& Selection() { return SelectionRegistry::Of(Db()); }
};

// The rule is the highest sibling priority plus one, but at least 1 and at most the largest int.
// With siblings 4, 9 and 2 the first child gets 10, which then is the highest, so the next two get
// 11 and 12. With -5 and -2 the highest is -2, and the start is raised to 1.
TEST_F(CreateDeleteTest, NewChildIsNumberedOneAboveItsHighestSibling) {
  struct Case {
    std::vector<int> existing;
    std::vector<int> created;   // priorities of three groups created one after another
  } const cases[] = {
      {{}, {1, 2, 3}},
      {{-5, -2}, {1, 2, 3}},   // negative siblings never pull the start below 1
      {{4, 9, 2}, {10, 11, 12}},
      {{2147483647}, {2147483647, 2147483647, 2147483647}},   // the top of the range is kept, not wrapped round
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.existing));
    // A new parent for each case keeps the children of earlier cases out of the sibling maximum.
    KynElementId const parent = AddGroup(m_project.rootFolder, "parent");
    for (int priority : c.existing) AddGroup(parent, "existing", KynCode::CreateEmpty(), priority);
    std::vector<int> created;
    for (int i = 0; i < 3; ++i) {
      RefCountedPtr<CustomGroup> group = ClxManager::CreateCustomGroup(*Group(parent), "child", false);
      ASSERT_TRUE(group);
      ASSERT_NE(0u, group->GetElementId());
      EXPECT_EQ(parent, group->GetParentId());
      // The priority is read through a lookup by id, not from the returned object, so it is the
      // inserted value that counts.
      created.push_back(Priority(group->GetElementId()));
      EXPECT_EQ("CustomGroup Added", LastChange());
    }
    EXPECT_EQ(c.created, created);
  }
  EXPECT_TRUE(ErrorLines().empty());
}

// Unlike children of a group, groups directly in a folder are not numbered: all three keep
// priority 0. Their order in the folder is still the order of creation, as the last check shows.
TEST_F(CreateDeleteTest, GroupsMadeInAFolderStartAtZeroAndSurviveAReopen) {
  std::vector<KynElementId> ids;
  for (char const* label : {"first", "second", "third"}) {
    RefCountedPtr<CustomGroup> group = ClxManager::CreateCustomGroup(*Root(), label, false);
    ASSERT_TRUE(group);
    ids.push_back(group->GetElementId());
  }
  Reopen();
  for (KynElementId id : ids) {
    EXPECT_EQ(0, Priority(id));
    EXPECT_EQ(m_project.rootFolder, Group(id)->GetParentId());
    EXPECT_STREQ("manualClx", ClxManager::GetGroupType(*Group(id)));
  }
  // Compares the whole list, so the root folder must hold no groups before this test adds its own.
  EXPECT_EQ(ids, Root()->QueryGroups());
}

TEST_F(CreateDeleteTest, LabelsAreStoredAsGiven) {
  // Must outlive the table below, which keeps only the pointer from c_str(). The length checks
  // that long labels are not cut off.
  std::string const huge(100000, 'x');
  // A null label is stored as an empty one. The label with %s and %d has to come back unchanged,
  // which it would not if it were ever used as a format string.
  struct Case {
    char const* label;
    std::string stored;
  } const cases[] = {
      {nullptr, ""},
      {"", ""},
      {"Ebene 3 – Wände ÄÖÜ 楼层", "Ebene 3 – Wände ÄÖÜ 楼层"},
      {"50% \"quoted\" %s %d", "50% \"quoted\" %s %d"},
      {huge.c_str(), huge},
  };
  for (Case const& c : cases) {
    // Only the first 30 bytes go into the trace, so a failure with the long label does not print
    // 100000 characters.
    SCOPED_TRACE(c.stored.substr(0, 30));
    RefCountedPtr<CustomGroup> group = ClxManager::CreateCustomGroup(*Root(), c.label, false);
    RefCountedPtr<CustomGroupFolder> folder = ClxManager::CreateCustomGroupFolder(*Root(), c.label);
    ASSERT_TRUE(group && folder);
    // Reopening within the loop means each label is read back from saved data. The group and
    // folder from before are used afterwards for their ids only.
    Reopen();
    EXPECT_EQ(c.stored, Group(group->GetElementId())->GetUserLabel());
    EXPECT_EQ(c.stored, Folder(folder->GetElementId())->GetUserLabel());
  }
  EXPECT_TRUE(ErrorLines().empty());
}

// Passing true makes a generated group, whose entry has to be there from the start: an empty array
// of properties and a valid modification date, without a further call to set them up.
TEST_F(CreateDeleteTest, GeneratedGroupIsInsertedWithItsEntry) {
  RefCountedPtr<CustomGroup> group = ClxManager::CreateCustomGroup(*Root(), "by level", true);
  ASSERT_TRUE(group);
  Reopen();
  RefCountedCPtr<CustomGroup> stored = Group(group->GetElementId());
  EXPECT_STREQ("generatedClx", ClxManager::GetGroupType(*stored));
  Json::Value properties;
  EXPECT_EQ(0, GeneratedClxManager::GetGroupProperties(*stored, properties));
  EXPECT_EQ(Json::Value(Json::arrayValue), properties);
  EXPECT_TRUE(GeneratedClxManager::ModificationDate(*stored).IsValid());

  // Repeats the creation with a group as parent instead of a folder, since CreateCustomGroup
  // accepts either and both have to write the entry.
  RefCountedPtr<CustomGroup> child = ClxManager::CreateCustomGroup(*stored, "generated child", true);
  ASSERT_TRUE(child);
  EXPECT_TRUE(GeneratedClxManager::GroupEntryExist(*Group(child->GetElementId())));
}

TEST_F(CreateDeleteTest, FolderIsMadeInTheGroupModelAndHungBelowItsParent) {
  KynElementId const parent = AddFolder(m_project.rootFolder, "parent");
  RefCountedPtr<CustomGroupFolder> folder = ClxManager::CreateCustomGroupFolder(*Folder(parent), "Level 1");
  ASSERT_TRUE(folder);
  EXPECT_EQ("Add CustomGroupFolder", LastChange());
  Reopen();
  RefCountedCPtr<CustomGroupFolder> stored = Folder(folder->GetElementId());
  ASSERT_TRUE(stored);
  EXPECT_EQ(parent, stored->GetParentId());
  EXPECT_EQ(Db().Schemas().GetClassId("SorkCore", "ElementOwnsChildElements"), stored->GetParentRelClassId());
  EXPECT_EQ(m_project.groupModel, stored->GetModelId());
  EXPECT_TRUE(stored->GetCode().IsEmpty());
  EXPECT_EQ(std::vector<KynElementId>{folder->GetElementId()}, Folder(parent)->QueryChildFolders());
}

TEST_F(CreateDeleteTest, FolderInAProjectWithoutGroupModelIsRefused) {
  // A project without the group partition: a folder made by hand in a physical model.
  HostClientApp::App().SetProject(nullptr);
  // The application was given a null project just before, so it does not keep a pointer to the
  // database destroyed here.
  m_db.reset();
  m_db = SqliteDb::Create(":memory:", NvGuid::Create());
  ASSERT_TRUE(m_db);
  HostClientApp::App().SetProject(m_db.get());
  KynElement::Data data;
  data.classId = Sqlite().CoreClasses().folder;
  data.modelId = Sqlite().CreatePhysicalModel("Physical");
  data.parentId = 1;
  data.parentRelClassId = Sqlite().CoreClasses().ownsChildElements;
  KynElementId const parent = Sqlite().InsertElementData(data);
  ASSERT_NE(0u, parent);
  // The hand-made folder has to be saved before the call under test; otherwise abandoning that
  // call's changes could take the folder along and the dumps would differ.
  ASSERT_EQ(0, Db().SaveChanges("setup"));
  std::string const before = DumpDatabase(Sqlite());
  m_log->Clear();

  EXPECT_FALSE(ClxManager::CreateCustomGroupFolder(*Folder(parent), "nowhere"));
  ExpectOneScopeLine(CreateSource, "CreateCustomGroupFolder", "Default CustomGroupModel is not found.");
  EXPECT_EQ(before, DumpDatabase(Sqlite()));
}

// The cases can share one folder and one group because each must leave the database unchanged. The
// log line carries the status of the failed write, 32771, while rename and delete answer their
// caller with the general failure 32768, and create answers with a null reference.
TEST_F(CreateDeleteTest, EveryFailedStepLeavesTheDatabaseAsItWas) {
  KynElementId const folder = AddFolder(m_project.rootFolder, "folder");
  KynElementId const group = AddGroup(folder, "group");
  struct Case {
    char const* source;
    char const* operation;
    std::string reason;
    std::function<bool()> run;   // true when the operation answered its failure
  } const cases[] = {
      {CreateSource, "CreateCustomGroup", "Failed to insert new CustomGroup.KynDbStatus: 32771",
       [&] {
         Sqlite().FailWrites({.only = WriteSite::Insert});
         return ClxManager::CreateCustomGroup(*Group(group), "child", false).IsNull();
       }},
      {CreateSource, "CreateCustomGroup", "Failed to insert new CustomGroup.KynDbStatus: 32771",
       [&] {
         Sqlite().FailWrites({.only = WriteSite::Insert});
         return ClxManager::CreateCustomGroup(*Folder(folder), "generated", true).IsNull();
       }},
      {CreateSource, "CreateCustomGroup", "Failed to create new CustomGroup",
       [&] {
         // A parent that is not stored yet cannot take children.
         RefCountedPtr<CustomGroup> unsaved = CustomGroup::Create(*Folder(folder), 0, KynCode::CreateEmpty());
         // No fault is injected here: the parent exists only in memory, and that alone makes the
         // creation fail, before any insert, with a reason that has no status number.
         return ClxManager::CreateCustomGroup(*unsaved, "orphan", false).IsNull();
       }},
      {CreateSource, "CreateCustomGroupFolder", "Failed to insert new CustomGroupFolder. KynDbStatus: 32771",
       [&] {
         Sqlite().FailWrites({.only = WriteSite::Insert});
         return ClxManager::CreateCustomGroupFolder(*Folder(folder), "sub").IsNull();
       }},
      {CreateSource, "RenameCustomGroup", "Failed to rename CustomGroup. KynDbStatus: 32771",
       [&] {
         // Naming the element limits the fault to updates of this group, and EveryOne keeps it
         // failing however often the update is tried.
         Sqlite().FailWrites({.failures = WriteFault::EveryOne, .only = WriteSite::Update, .element = group});
         RefCountedCPtr<CustomGroup> held = Group(group);
         // A second reference to the same element. If the rename had replaced the caller's
         // reference despite failing, held would no longer equal it.
         RefCountedCPtr<CustomGroup> const before = held;
         return ClxManager::RenameCustomGroup(held, "renamed") == 32768 && held == before;
       }},
      {CreateSource, "RenameCustomGroupFolder", "Failed to rename CustomGroupFolder.KynDbStatus: 32771",
       [&] {
         Sqlite().FailWrites({.failures = WriteFault::EveryOne, .only = WriteSite::Update, .element = folder});
         RefCountedCPtr<CustomGroupFolder> held = Folder(folder);
         RefCountedCPtr<CustomGroupFolder> const before = held;
         return ClxManager::RenameCustomGroupFolder(held, "renamed") == 32768 && held == before;
       }},
      {DeleteSource, "DeleteCustomGroup", "Failed to delete CustomGroup.KynDbStatus: 32771",
       [&] {
         Sqlite().FailWrites({.failures = WriteFault::EveryOne, .only = WriteSite::Delete, .element = group});
         return ClxManager::DeleteCustomGroup(*Group(group)) == 32768;
       }},
      {DeleteSource, "DeleteCustomGroupFolder", "Failed to delete CustomGroupFolder",
       [&] {
         Sqlite().FailWrites({.failures = WriteFault::EveryOne, .only = WriteSite::Delete, .element = folder});
         return ClxManager::DeleteCustomGroupFolder(*Folder(folder)) == 32768;
       }},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.reason);
    std::string const before = DumpDatabase(Sqlite());
    // Counting save attempts shows that a failed step is abandoned without trying to save; an
    // unchanged dump alone could not tell that from a save that failed.
    int const saves = Sqlite().SaveAttempts();
    m_log->Clear();
    EXPECT_TRUE(c.run());
    // Removes the fault before the checks, so that an unused or lasting one cannot reach the next
    // case.
    Sqlite().ClearFaults();
    ExpectOneScopeLine(c.source, c.operation, c.reason);
    EXPECT_FALSE(Sqlite().HasPendingChanges());
    EXPECT_EQ(saves, Sqlite().SaveAttempts());
    EXPECT_EQ(before, DumpDatabase(Sqlite()));
    EXPECT_EQ("ok", Sqlite().IntegrityCheck());
  }
}

// The finishing line is logged only after a successful delete, so a failure leaves the starting
// line alone. The trailing spaces belong to the expected text.
TEST_F(CreateDeleteTest, FailedDeleteWritesOnlyTheStartedLine) {
  KynElementId const group = AddGroup(m_project.rootFolder, "group");
  Sqlite().FailWrites({.failures = WriteFault::EveryOne, .only = WriteSite::Delete, .element = group});
  EXPECT_EQ(32768, ClxManager::DeleteCustomGroup(*Group(group)));
  EXPECT_EQ(std::vector<Utf8String>{"Started removing Clustrel  "}, InfoLines());
  EXPECT_TRUE(Group(group));
}

TEST_F(CreateDeleteTest, InsertRefusedByARealBusyDatabaseIsAbandonedAndWorksOnceReleased) {
  KynElementId const parent = AddGroup(m_project.rootFolder, "parent");
  std::string const before = DumpDatabase(Sqlite());
  // Holds the write lock on the same database file, so the insert meets a real busy status, 5,
  // instead of an injected one.
  WriteLockHolder other(m_path);
  ASSERT_TRUE(other.Holding());

  EXPECT_FALSE(ClxManager::CreateCustomGroup(*Group(parent), "while busy", false));
  ExpectOneScopeLine(CreateSource, "CreateCustomGroup", "Failed to insert new CustomGroup.KynDbStatus: 5");
  EXPECT_EQ(before, DumpDatabase(Sqlite()));

  other.Release();
  RefCountedPtr<CustomGroup> group = ClxManager::CreateCustomGroup(*Group(parent), "after", false);
  ASSERT_TRUE(group);
  Reopen();
  EXPECT_EQ("after", Group(group->GetElementId())->GetUserLabel());
  // Priority 1 proves that the refused child left nothing behind: had it stayed as a sibling with
  // priority 1, this group would have got 2.
  EXPECT_EQ(1, Priority(group->GetElementId()));
}

TEST_F(CreateDeleteTest, CreateWhoseSaveNeverSucceedsIsAbandonedAndReported) {
  KynElementId const parent = AddGroup(m_project.rootFolder, "parent");
  std::string const before = DumpDatabase(Sqlite());
  // Here the insert succeeds and only the save fails. Eleven busy failures in a row are enough to
  // make the save give up, and the change already made must then be abandoned.
  Sqlite().FailWrites({.failures = 11, .code = KYNDB_STATUS_Busy, .only = WriteSite::Save});
  EXPECT_FALSE(ClxManager::CreateCustomGroup(*Group(parent), "unsaved", false));
  ExpectOneScopeLine(CreateSource, "CreateCustomGroup", "Database save changes failed with code: 5");
  EXPECT_FALSE(Sqlite().HasPendingChanges());
  EXPECT_EQ(before, DumpDatabase(Sqlite()));

  // The next operation's save writes its own change only.
  RefCountedPtr<CustomGroup> next = ClxManager::CreateCustomGroup(*Group(parent), "next", false);
  ASSERT_TRUE(next);
  Reopen();
  // If the abandoned child were still pending, this save would have written it too: the list would
  // hold two ids and the new priority would be 2.
  EXPECT_EQ(std::vector<KynElementId>{next->GetElementId()}, Group(parent)->QueryChildGroups());
  EXPECT_EQ(1, Priority(next->GetElementId()));
}

// Rename takes the caller's reference and, on success, points it at the renamed element, so the
// new label is visible without another lookup. On failure it must still be the same element as
// before.
TEST_F(CreateDeleteTest, RenameReplacesTheReferenceOnlyWhenSaved) {
  KynElementId const group = AddGroup(m_project.rootFolder, "old");
  KynElementId const folder = AddFolder(m_project.rootFolder, "old folder");
  RefCountedCPtr<CustomGroup> heldGroup = Group(group);
  RefCountedCPtr<CustomGroupFolder> heldFolder = Folder(folder);

  ASSERT_EQ(0, ClxManager::RenameCustomGroup(heldGroup, "Wände Süd"));
  EXPECT_EQ("Wände Süd", heldGroup->GetUserLabel());
  EXPECT_EQ("CustomGroup Renamed", LastChange());
  // A null label is accepted and clears the stored one, just as in creation.
  ASSERT_EQ(0, ClxManager::RenameCustomGroupFolder(heldFolder, nullptr));
  EXPECT_EQ("", heldFolder->GetUserLabel());
  EXPECT_EQ("CustomGroupFolder Renamed", LastChange());
  EXPECT_TRUE(ErrorLines().empty());

  // A save that fails for good: a failure, the reference keeps the element it had.
  RefCountedCPtr<CustomGroup> const beforeGroup = heldGroup;
  Sqlite().FailWrites({.failures = 11, .code = KYNDB_STATUS_Busy, .only = WriteSite::Save});
  EXPECT_EQ(32768, ClxManager::RenameCustomGroup(heldGroup, "unsaved"));
  EXPECT_EQ(beforeGroup, heldGroup);
  ExpectOneScopeLine(CreateSource, "RenameCustomGroup", "Database save changes failed with code: 5");

  // The first failed rename has left its error line in the log; without this the next check would
  // find two.
  m_log->Clear();
  RefCountedCPtr<CustomGroupFolder> const beforeFolder = heldFolder;
  Sqlite().FailWrites({.failures = 11, .code = KYNDB_STATUS_Busy, .only = WriteSite::Save});
  EXPECT_EQ(32768, ClxManager::RenameCustomGroupFolder(heldFolder, "unsaved folder"));
  EXPECT_EQ(beforeFolder, heldFolder);
  ExpectOneScopeLine(CreateSource, "RenameCustomGroupFolder", "Database save changes failed with code: 5");

  // Both are abandoned: a later save writes neither.
  ASSERT_EQ(0, Db().SaveChanges("later"));
  Reopen();
  EXPECT_EQ("Wände Süd", Group(group)->GetUserLabel());
  EXPECT_EQ("", Folder(folder)->GetUserLabel());
}

// The null check comes before a change scope is opened, so no save is attempted. The errors still
// have the scope's line shape, and they appear in call order, folder first.
TEST_F(CreateDeleteTest, RenamingANullReferenceIsRefusedWithoutAScope) {
  int const saves = Sqlite().SaveAttempts();
  RefCountedCPtr<CustomGroupFolder> noFolder;
  RefCountedCPtr<CustomGroup> noGroup;
  EXPECT_EQ(32768, ClxManager::RenameCustomGroupFolder(noFolder, "x"));
  EXPECT_EQ(32768, ClxManager::RenameCustomGroup(noGroup, "x"));
  std::vector<Utf8String> const lines = ErrorLines();
  ASSERT_EQ(2u, lines.size());
  EXPECT_TRUE(IsScopeLine(lines[0], CreateSource, "RenameCustomGroupFolder", "passed KynElement is invalid"))
      << lines[0];
  EXPECT_TRUE(IsScopeLine(lines[1], CreateSource, "RenameCustomGroup", "passed KynElement is invalid")) << lines[1];
  EXPECT_EQ(saves, Sqlite().SaveAttempts());
}

// Deleting removes the group, its child group and their member links, while the linked parts stay
// as elements. Part(2) is selected because it belongs to neither group, so the selection must
// survive the delete.
TEST_F(CreateDeleteTest, DeletingAGroupTakesItsSubtreeAndLinksButNotTheMembers) {
  KynElementId const group = AddGroup(m_project.rootFolder, "group");
  KynElementId const child = AddGroup(group, "child");
  AddMember(group, Part(0), 1);
  AddMember(child, Part(1), 1);
  Selection().ReplaceWith({Part(2)});

  EXPECT_EQ(0, ClxManager::DeleteCustomGroup(*Group(group)));
  EXPECT_EQ("CustomGroup Deleted", LastChange());
  EXPECT_EQ((std::vector<Utf8String>{"Started removing Clustrel  ", "Finished removing Clustrel "}), InfoLines());
  EXPECT_TRUE(ErrorLines().empty());
  EXPECT_EQ(IdSet<KynElementId>{Part(2)}, Selection().GetElements()) << "no member of the group was selected";
  Reopen();
  EXPECT_FALSE(Group(group));
  EXPECT_FALSE(Group(child));
  EXPECT_TRUE(Db().Elements().GetElement(Part(0)));
  EXPECT_TRUE(Db().Elements().GetElement(Part(1)));
  EXPECT_EQ("ok", Sqlite().IntegrityCheck());
}

// For a manual group one selected member is enough to empty the whole selection: Part(2), Part(1)
// and Part(3) all go because of Part(1). A generated group empties it whatever is selected; this
// one was given no members, and Part(2) still goes.
TEST_F(CreateDeleteTest, SelectionIsEmptiedWhenItHoldsAMemberOrTheGroupIsGenerated) {
  KynElementId const manual = AddGroup(m_project.rootFolder, "manual");
  AddMember(manual, Part(0), 1);
  AddMember(manual, Part(1), 1);
  KynElementId const generated = ClxManager::CreateCustomGroup(*Root(), "generated", true)->GetElementId();
  struct Case {
    KynElementId group;
    IdSet<KynElementId> selected;
    bool emptied;
  } const cases[] = {
      {manual, {Part(1)}, true},
      {manual, {Part(2), Part(1), Part(3)}, true},
      {manual, {Part(2), Part(3)}, false},
      {manual, {manual}, false},   // the group itself is no member
      {manual, {}, false},
      {generated, {Part(2)}, true},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.selected));
    // Sets the selection anew for each case, as the one before may have emptied it. The groups can
    // be reused because ClearSelectionForGroup deletes nothing.
    Selection().ReplaceWith(c.selected);
    EXPECT_EQ(0, ClxManager::ClearSelectionForGroup(*Group(c.group)));
    EXPECT_EQ(c.emptied ? IdSet<KynElementId>{} : c.selected, Selection().GetElements());
  }

  // Deleting goes through the same check first.
  Selection().ReplaceWith({Part(0)});
  ASSERT_EQ(0, ClxManager::DeleteCustomGroup(*Group(manual)));
  EXPECT_TRUE(Selection().GetElements().empty());
}

// A batch is a hidden group and its members sharing one number; a visible
// sibling with the same "Priority" is the user's own group and never a batch.
TEST_F(CreateDeleteTest, DeleteChildGroupByPriorityTakesOnlyTheHiddenBatchGroups) {
  KynElementId const parent = AddGroup(m_project.rootFolder, "parent");
  KynElementId const low = AddGroup(parent, "low", KynCode::CreateEmpty(), 1);
  KynElementId const three = AddGroup(parent, "three", KynCode::CreateEmpty(), 3);
  KynElementId const firstBatch = AddGroup(parent, "Hidden", KynCode::CreateEmpty(), 3);
  KynElementId const secondBatch = AddGroup(parent, "Hidden", KynCode::CreateEmpty(), 3);
  // Labelled "Hidden" but a query group (it has a code): shown, so no batch either.
  KynElementId const query = AddGroup(parent, "Hidden", KynCode(KynCode::NullSpecId, "0x1", "q"), 3);

  // Priority 2 belongs to no child at all, priority 1 only to the visible group "low". Both are
  // refused with the same error and change nothing.
  for (int const priority : {2, 1}) {
    SCOPED_TRACE(priority);
    std::string const before = DumpDatabase(Sqlite());
    m_log->Clear();
    EXPECT_EQ(32768, ClxManager::DeleteChildGroupByPriority(*Group(parent), priority));
    EXPECT_EQ(before, DumpDatabase(Sqlite()));
    EXPECT_EQ(std::vector<Utf8String>{"----- [ClxManager.DeleteChildGroupByPriority] - CustomGroup " +
                                      std::to_string(parent) + " has no hidden batch group with priority " +
                                      std::to_string(priority)},
              ErrorLines());
  }

  m_log->Clear();
  // Remembers the length of the history, so that two hidden groups deleted in two separate changes
  // would show up as +2 instead of +1.
  size_t const changes = Sqlite().ChangeHistory().size();
  EXPECT_EQ(0, ClxManager::DeleteChildGroupByPriority(*Group(parent), 3));
  // Three other children remain in their old order, including two that also have priority 3: one
  // is not labelled "Hidden", the other has a code.
  EXPECT_EQ((std::vector<KynElementId>{low, three, query}), Group(parent)->QueryChildGroups());
  EXPECT_FALSE(Group(firstBatch));
  EXPECT_FALSE(Group(secondBatch));
  ASSERT_EQ(changes + 1, Sqlite().ChangeHistory().size()) << "both batch groups go in one change";
  EXPECT_EQ("CustomGroup Deleted", Sqlite().ChangeHistory().back().description);
  EXPECT_TRUE(ErrorLines().empty());
}

TEST_F(CreateDeleteTest, DeletesDropTheCachedRuleSetsOfTheGroupsTheyRemove) {
  KynElementId const top = AddFolder(m_project.rootFolder, "top");
  KynElementId const sub = AddFolder(top, "sub");
  KynElementId const subsub = AddFolder(sub, "subsub");
  KynElementId const inTop = ClxManager::CreateCustomGroup(*Folder(top), "generated", true)->GetElementId();
  KynElementId const manualInTop = AddGroup(top, "manual");
  KynElementId const inSub = AddGroup(sub, "in sub");
  KynElementId const belowGroup = AddGroup(inSub, "below a group");
  KynElementId const inSubSub = AddGroup(subsub, "in subsub");
  KynElementId const elsewhere = AddGroup(m_project.rootFolder, "elsewhere");

  // Created after the setup, so it records only what the deletes below drop.
  LocaterRecorder recorder;
  // A manual group has its rule set dropped as well; the type of the group makes no difference.
  ASSERT_EQ(0, ClxManager::DeleteCustomGroup(*Group(elsewhere)));
  EXPECT_EQ(std::vector<Utf8String>{GeneratedClxManager::RuleSetId(elsewhere)}, recorder.Dropped());

  recorder.Clear();
  m_log->Clear();
  ASSERT_EQ(0, ClxManager::DeleteCustomGroupFolder(*Folder(top)));
  // The order is part of the check: the groups directly in top, then those in sub, then those in
  // subsub. The walk goes down through folders only, which is why belowGroup is missing here.
  std::vector<Utf8String> const expected = {GeneratedClxManager::RuleSetId(inTop),
                                            GeneratedClxManager::RuleSetId(manualInTop),
                                            GeneratedClxManager::RuleSetId(inSub),
                                            GeneratedClxManager::RuleSetId(inSubSub)};
  EXPECT_EQ(expected, recorder.Dropped()) << "groups below groups are not visited";
  EXPECT_TRUE(InfoLines().empty()) << "no progress lines for a folder";
  EXPECT_EQ("CustomGroupFolder Deleted", LastChange());
  Reopen();
  // belowGroup is listed here although its rule set was not dropped: the delete removes the whole
  // subtree, while the rule-set walk sees only groups that sit directly in a folder.
  for (KynElementId id : {inTop, manualInTop, inSub, belowGroup, inSubSub}) EXPECT_FALSE(Group(id)) << id;
  for (KynElementId id : {top, sub, subsub}) EXPECT_FALSE(Folder(id)) << id;
  EXPECT_TRUE(Root());
  EXPECT_EQ("ok", Sqlite().IntegrityCheck());
}

}  // namespace
