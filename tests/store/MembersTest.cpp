// Adding members in batches from the selection and the display, taking them
// back by id and by batch, and keeping every add one unit under faults.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <climits>
#include <map>
#include <random>

#include "Clustrel/dispatch/Finalizer.h"
#include "Clustrel/store/ClxManager.h"
#include "store/MembersFixture.h"

namespace {

// Tests adding and removing group members against a real database file. An add takes its ids from
// the selection, walking up to assemblies, or from the display, taking the elements themselves,
// and links the new ones under one shared priority, the batch number: the group's highest plus
// one. That number is what a later removal by batch uses. The tests set the host state, make one
// store call, then compare the members, the last change description and the log. Fault tests also
// compare a full snapshot, since a failed add must leave nothing behind, either saved or pending
// in the open change. The last part runs random operations beside an in-memory model.
constexpr char const* MembersFile = "ClxManagerMembers.cpp";

// Gives each test an empty group and a clean log. The two add helpers set the host's selection or
// display first, because the store calls take only the group and read the ids from the host.
class MembersTest : public MembersFixture {
 protected:
  void SetUp() override {
    MembersFixture::SetUp();
    m_group = AddGroup(m_project.rootFolder, "Plan");
    // Cleared last, so lines logged while the project and the group were set up don't count in the
    // exact log comparisons of the tests.
    m_log->Clear();
  }

  int AddSelected(IdSet<KynElementId> selection) {
    Select(std::move(selection));
    // The group is fetched anew for each call rather than kept, so the helper still works after a
    // test has reopened the database. Only the id is held in the fixture.
    return ClxManager::AddSelectedElements(*Group(m_group));
  }
  int AddDisplayed(IdSet<KynElementId> const& displayed, IdSet<KynElementId> const& undisplayed = {}) {
    Display(displayed, undisplayed);
    return ClxManager::AddElements(*Group(m_group));
  }

  KynElementId m_group = 0;
};

// Walks three batches through their life. The selected parts turn into their assemblies, while the
// displayed parts join as themselves, so the members are a mix of assembly and part ids.
TEST_F(MembersTest, EachAddIsOneBatchAndABatchIsTakenBackAlone) {
  // -1 stands for a group without batches, which makes the first batch -1 + 1 = 0.
  EXPECT_EQ(-1, ClxManager::GetMaxMemberPriority(*Group(m_group)));
  ASSERT_EQ(0, AddSelected({Top(0).parts.at(0)}));
  ASSERT_EQ(0, AddDisplayed({Top(3).parts.at(1), Top(3).parts.at(2)}));
  ASSERT_EQ(0, AddSelected({Top(1).parts.at(0)}));
  std::map<KynElementId, int> const three = {
      {Top(0).id, 0}, {Top(3).parts.at(1), 1}, {Top(3).parts.at(2), 1}, {Top(1).id, 2}};
  EXPECT_EQ(three, Members(m_group));
  EXPECT_EQ(2, ClxManager::GetMaxMemberPriority(*Group(m_group)));

  // Batch 1 holds the two displayed parts, so both go with one call, while batches 0 and 2 keep
  // their numbers and are not closed up.
  EXPECT_EQ(0, ClxManager::DeleteElementsByPriority(*Group(m_group), 1));
  std::map<KynElementId, int> const rest = {{Top(0).id, 0}, {Top(1).id, 2}};
  EXPECT_EQ(rest, Members(m_group));
  EXPECT_EQ("Elementes removed from CustomGroup", LastChange());

  // The numbers keep rising after a batch is gone.
  ASSERT_EQ(0, AddSelected({Top(3).id}));
  // The next number is the highest left plus one: batches 0 and 2 remain, so this add gets 3, not
  // the free 1.
  EXPECT_EQ(3, Members(m_group).at(Top(3).id));

  // Reopening drops what lived only in memory, so the comparison below proves that the adds and
  // the removal were saved.
  Reopen();
  std::map<KynElementId, int> const saved = {{Top(0).id, 0}, {Top(1).id, 2}, {Top(3).id, 3}};
  EXPECT_EQ(saved, Members(m_group));
  EXPECT_TRUE(ErrorLines().empty());
}

TEST_F(MembersTest, MaxMemberPriorityIgnoresLinksToNonConstructionElements) {
  // The annotation is linked directly with 99, past the store's own checks. If it counted, the
  // next batch would be 100 instead of 3.
  AddMember(m_group, m_project.annotations.at(0), 99);
  AddMember(m_group, Top(0).id, 2);
  EXPECT_EQ(2, ClxManager::GetMaxMemberPriority(*Group(m_group)));
}

TEST_F(MembersTest, NegativeMemberPrioritiesStillStartTheNextBatchAtZero) {
  // With -7 as the only priority the maximum is still reported as -1. A plain maximum would give
  // -7, and the next batch would become -6.
  AddMember(m_group, Top(0).id, -7);
  EXPECT_EQ(-1, ClxManager::GetMaxMemberPriority(*Group(m_group)));
  ASSERT_EQ(0, AddSelected({Top(1).parts[0]}));
  EXPECT_EQ(0, Members(m_group).at(Top(1).id));
}

TEST_F(MembersTest, AddSelectedElementsAddsTheNearestAssemblyOnce) {
  ReferenceAssembly const& outer = ParentOfNested();
  ReferenceAssembly const& inner = outer.assemblies.at(0);
  // An id far above those of the project, so that no element answers to it. It also needs more
  // than 32 bits, so a narrowed id would not pass unnoticed.
  KynElementId const NoElement = KynElementId(1) << 40;
  struct Case {
    char const* name;
    IdSet<KynElementId> selection;
    IdSet<KynElementId> alreadyMembers;
    int status;
    IdSet<KynElementId> added;
  };
  // The expected rule: each selected id is replaced by its nearest assembly, itself included, and
  // that assembly is dropped if its direct parent is selected too or if it is a member already.
  // Ids that lead to no assembly are skipped without failing the add. Failure is returned only
  // when nothing remains to be added.
  Case const cases[] = {
      {"three parts of one assembly", {Top(0).parts[0], Top(0).parts[1], Top(0).parts[2]}, {}, 0, {Top(0).id}},
      {"a selected assembly itself", {Top(0).id}, {}, 0, {Top(0).id}},
      {"a part of a nested assembly", {inner.parts.at(0)}, {}, 0, {inner.id}},
      {"nested assembly left to its selected parent", {outer.id, inner.parts.at(0)}, {}, 0, {outer.id}},
      {"parts of outer and inner are two assemblies", {outer.parts.at(0), inner.parts.at(0)}, {}, 0,
       {outer.id, inner.id}},
      {"a loose part lies in no assembly", {m_project.looseParts.at(0)}, {}, ClxManager::Failure, {}},
      {"an annotation", {m_project.annotations.at(0)}, {}, ClxManager::Failure, {}},
      {"an id that is no element", {NoElement}, {}, ClxManager::Failure, {}},
      {"parts beside an id that is no element", {Top(0).parts[0], Top(1).parts[0], NoElement}, {}, 0,
       {Top(0).id, Top(1).id}},
      {"a loose part beside an assembly's part", {m_project.looseParts.at(0), Top(1).parts[0]}, {}, 0, {Top(1).id}},
      {"nothing selected", {}, {}, ClxManager::Failure, {}},
      {"every assembly a member already", {Top(0).parts[0], Top(1).parts[0]}, {Top(0).id, Top(1).id},
       ClxManager::Failure, {}},
      {"only the new assembly joins", {Top(0).parts[0], Top(1).parts[0]}, {Top(0).id}, 0, {Top(1).id}},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    // A group of its own per case, since members left by an earlier case would change both the
    // batch number and what counts as new.
    KynElementId const group = AddGroup(m_project.rootFolder, c.name);
    for (KynElementId const member : c.alreadyMembers) AddMember(group, member, 5);
    m_log->Clear();
    Select(c.selection);
    EXPECT_EQ(c.status, ClxManager::AddSelectedElements(*Group(group)));

    std::map<KynElementId, int> expected;
    for (KynElementId const member : c.alreadyMembers) expected[member] = 5;
    // Existing members were linked at 5, so new ones get 5 + 1 = 6. In an empty group they get 0.
    for (KynElementId const member : c.added) expected[member] = c.alreadyMembers.empty() ? 0 : 6;
    EXPECT_EQ(expected, Members(group));
    // An add that finds nothing still records a change, with its own description, although it
    // returns failure.
    EXPECT_EQ(c.status == 0 ? "Selected elementes added to CustomGroup" : "No Elements Added", LastChange());
    std::vector<Utf8String> progress = {"Started adding selected elements to Clustrel "};
    // The closing progress line appears only after a successful add. An add with nothing to do
    // logs the opening line alone, and no error.
    if (c.status == 0) progress.push_back("Finished adding selected elements to Clustrel ");
    EXPECT_EQ(progress, InfoLines());
    EXPECT_TRUE(ErrorLines().empty());
  }
}

// Checks the store's result for a whole selection against a plain walk for each id, over many
// mixtures of element kinds that the table above does not list.
TEST_F(MembersTest, AddSelectedElementsAddsWhatWalkingUpFromEachSelectedIdFinds) {
  // Every element of the project (folders, groups, models, assemblies, parts,
  // annotations) and ids that are none, in random selections.
  std::vector<KynElementId> pool = {0, KynElementId(1) << 40};
  // The ids are read once, before the rounds start, so the groups created by the rounds themselves
  // are not in the pool.
  sqlite3_stmt* stmt = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(Sqlite().GetConnection(), "SELECT Id FROM Element", -1, &stmt, nullptr));
  while (sqlite3_step(stmt) == SQLITE_ROW) pool.push_back(KynElementId(sqlite3_column_int64(stmt, 0)));
  sqlite3_finalize(stmt);
  // A fixed seed makes a failing round repeat in the next run.
  std::mt19937 random(16);
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    std::shuffle(pool.begin(), pool.end(), random);
    // Every third round may take up to the whole pool, the others 1 to 6 ids. The remainder is at
    // most the divisor less one, so adding 1 gives at least one id and stays within the pool.
    size_t const count = 1 + random() % (round % 3 == 0 ? pool.size() : 6);
    IdSet<KynElementId> const selection(pool.begin(), pool.begin() + std::ptrdiff_t(count));

    // The slow way: the nearest assembly of each id by itself, unless its parent is selected.
    std::map<KynElementId, int> expected;
    // Several ids can lead to the same assembly, and the map then keeps one entry. The value is 0
    // because each round adds to a new, empty group.
    for (KynElementId const id : selection)
      if (RefCountedCPtr<ConstructionAssembly> a = ClxManager::FindConstructionAssembly(Db(), id))
        if (!selection.Contains(a->GetParentId())) expected[a->GetElementId()] = 0;

    KynElementId const group = AddGroup(m_project.rootFolder, "Random");
    Select(selection);
    EXPECT_EQ(expected.empty() ? ClxManager::Failure : 0, ClxManager::AddSelectedElements(*Group(group)));
    EXPECT_EQ(expected, Members(group));
  }
}

// Unlike the add from the selection, this one does not walk up: a displayed part joins as itself.
// It is left out only when its parent is displayed as well, or when it is a member already.
TEST_F(MembersTest, AddElementsAddsTheDisplayedElementsThemselves) {
  struct Case {
    char const* name;
    IdSet<KynElementId> displayed;
    IdSet<KynElementId> undisplayed;
    int status;
    IdSet<KynElementId> added;
  };
  ReferenceAssembly const& a = Top(0);
  // In the first case both parts have their parent among the displayed ids, so the assembly alone
  // is linked. In the third the assembly is explicitly undisplayed, so it doesn't stand in for its
  // part.
  Case const cases[] = {
      {"an assembly with its displayed parts adds only the assembly", {a.id, a.parts[0], a.parts[1]}, {}, 0, {a.id}},
      {"parts without their assembly", {a.parts[0], a.parts[1]}, {}, 0, {a.parts[0], a.parts[1]}},
      {"undisplayed elements stay out", {a.parts[0]}, {a.parts[1], a.id}, 0, {a.parts[0]}},
      {"a loose part", {m_project.looseParts.at(0)}, {}, 0, {m_project.looseParts.at(0)}},
      {"nothing displayed", {}, {a.id}, ClxManager::Failure, {}},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    KynElementId const group = AddGroup(m_project.rootFolder, c.name);
    m_log->Clear();
    Display(c.displayed, c.undisplayed);
    EXPECT_EQ(c.status, ClxManager::AddElements(*Group(group)));
    std::map<KynElementId, int> expected;
    for (KynElementId const member : c.added) expected[member] = 0;
    EXPECT_EQ(expected, Members(group));
    EXPECT_EQ(c.status == 0 ? "Elements added to CustomGroup" : "No Elements Added", LastChange());
    std::vector<Utf8String> progress = {"Started adding visible elements to Clustrel "};
    if (c.status == 0) progress.push_back("Finished adding visible elements to Clustrel ");
    EXPECT_EQ(progress, InfoLines());
    EXPECT_TRUE(ErrorLines().empty());
  }
}

TEST_F(MembersTest, AddElementsWhenEverythingIsAMemberAddsNothingAndFails) {
  ASSERT_EQ(0, AddDisplayed({Top(0).parts[0], Top(1).parts[0]}));
  size_t const history = HistoryCount();
  std::string const before = Snapshot();
  EXPECT_EQ(ClxManager::Failure, AddDisplayed({Top(0).parts[0], Top(1).parts[0]}));
  EXPECT_EQ(before, Snapshot());
  // The refused add leaves the elements and links untouched, but it still commits once, which is
  // why the history grows by one while the snapshot stays equal.
  EXPECT_EQ(history + 1, HistoryCount());
  EXPECT_EQ("No Elements Added", LastChange());
}

TEST_F(MembersTest, AddElementsStopsAtTheFirstNonConstructionElementAndKeepsNothing) {
  // Parts come before the annotation in id order, so they are inserted first.
  KynElementId const annotation = m_project.annotations.at(0);
  // The test depends on this order. With the annotation first, the add would stop before any
  // insert and there would be nothing to take back.
  ASSERT_LT(Top(0).parts[0], annotation);
  std::string const before = Snapshot();
  // A displayed element of the wrong kind fails the whole add, whereas a selected one that leads
  // to no assembly is merely passed over.
  EXPECT_EQ(ClxManager::Failure, AddDisplayed({Top(0).parts[0], Top(1).parts[0], annotation}));
  ExpectUnchanged(before);
  EXPECT_EQ(std::vector<Utf8String>{ScopeLine(MembersFile, "AddElements",
                                              "Invalid ConstructionPhysicalElement. id: " + std::to_string(annotation))},
            ErrorLines());
}

// Every member insert of one add in turn fails: the add reports failure, logs
// its reason once, and the database is as it was.
TEST_F(MembersTest, AFailedMemberInsertAbandonsTheWholeAdd) {
  // An existing member gives the snapshots a link to preserve, so a failed add that wiped the
  // group would be noticed too.
  AddMember(m_group, Top(3).id, 0);
  KynElementId const nestedPart = ParentOfNested().assemblies.at(0).parts.at(0);
  IdSet<KynElementId> const selection = {Top(0).parts[0], Top(1).parts[1], Top(2).parts[2], nestedPart};
  IdSet<KynElementId> const displayed = {Top(0).parts[0], Top(1).parts[1], Top(2).parts[2]};
  // The set's own iteration order is the order of the inserts, so entry k names the element whose
  // insert is made to fail in round k.
  std::vector<KynElementId> const displayedOrder(displayed.begin(), displayed.end());
  // The four selected parts lie in four different assemblies, so the add makes four inserts, and
  // each takes its turn to fail. The fault counts from 1, hence k + 1.
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE("selection, insert " + std::to_string(k));
    std::string const before = Snapshot();
    m_log->Clear();
    Sqlite().FailWrites({.nth = k + 1, .only = WriteSite::MemberInsert});
    EXPECT_EQ(ClxManager::Failure, AddSelected(selection));
    // The fault is lifted before the checks and before the next round, so it can't reach a write
    // other than the one planned.
    Sqlite().ClearFaults();
    ExpectUnchanged(before);
    EXPECT_EQ(std::vector<Utf8String>{ScopeLine(MembersFile, "AddSelectedElements", "Failed add element")},
              ErrorLines());
  }
  // The displayed parts are linked as themselves, so there are three inserts. Here the logged
  // reason names the element and the group, which shows that the add stopped at exactly insert k.
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE("display, insert " + std::to_string(k));
    std::string const before = Snapshot();
    m_log->Clear();
    Sqlite().FailWrites({.nth = k + 1, .only = WriteSite::MemberInsert});
    EXPECT_EQ(ClxManager::Failure, AddDisplayed(displayed));
    Sqlite().ClearFaults();
    ExpectUnchanged(before);
    std::string const reason = "Failed to to add ConstructionPhysicalElement(id: " +
                               std::to_string(displayedOrder[size_t(k)]) +
                               ") to CustomGroup(id: " + std::to_string(m_group) + ")";
    EXPECT_EQ(std::vector<Utf8String>{ScopeLine(MembersFile, "AddElements", reason)}, ErrorLines());
  }
  // Without faults both go through.
  EXPECT_EQ(0, AddSelected(selection));
  // The one member linked at the start plus the four assemblies of the selection.
  EXPECT_EQ(5u, Members(m_group).size());
}

TEST_F(MembersTest, ASaveThatKeepsFailingIsLoggedOnceAndTheAddIsAbandoned) {
  // One failure more than the allowed retries, so the first attempt and all its retries fail and
  // the add has to give up.
  Sqlite().FailWrites({.failures = Finalizer::Finalizer::MaxSaveRetries + 1, .code = KYNDB_STATUS_Busy, .only = WriteSite::Save});
  EXPECT_EQ(32768, AddSelected({Top(0).parts[0]}));
  EXPECT_EQ(std::vector<Utf8String>{ScopeLine(MembersFile, "AddSelectedElements",
                                              "Database save changes failed with code: 5")},
            ErrorLines());
  EXPECT_FALSE(Sqlite().HasPendingChanges());
  // A later save has nothing of the failed add to write.
  ASSERT_EQ(0, Db().SaveChanges("later"));
  Reopen();
  EXPECT_EQ(0u, Members(m_group).count(Top(0).id));
}

TEST_F(MembersTest, ASaveThatFailsTwiceThenSucceedsIsSilent) {
  // Two busy answers are fewer than the retries allowed, so the third attempt saves and the caller
  // sees a plain success with no error line.
  Sqlite().FailWrites({.failures = 2, .code = KYNDB_STATUS_Busy, .only = WriteSite::Save});
  EXPECT_EQ(0, AddDisplayed({Top(0).parts[0]}));
  EXPECT_TRUE(ErrorLines().empty());
  EXPECT_FALSE(Sqlite().HasPendingChanges());
  EXPECT_EQ("Elements added to CustomGroup", LastChange());
}

// Another connection holds the write lock for real: the add cannot write, fails
// as one unit, and works once the lock is gone.
TEST_F(MembersTest, AnAddWhileAnotherWriterHoldsTheDatabaseFailsCleanly) {
  sqlite3* other = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_open(m_path.c_str(), &other));
  // This takes SQLite's write lock at once, without writing anything. Other connections can still
  // read, so the snapshots keep working while the lock is held.
  ASSERT_EQ(SQLITE_OK, sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr));
  std::string const before = Snapshot();
  EXPECT_EQ(ClxManager::Failure, AddSelected({Top(0).parts[0]}));
  ExpectUnchanged(before);
  // The insert already meets the lock, so the reason is the failed add of an element and not a
  // failed save.
  EXPECT_EQ(std::vector<Utf8String>{ScopeLine(MembersFile, "AddSelectedElements", "Failed add element")}, ErrorLines());
  // The lock has to be given up before the last add, which repeats the same call and must now
  // succeed.
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_EQ(0, AddSelected({Top(0).parts[0]}));
}

TEST_F(MembersTest, ANewBatchPastTheLargestPriorityIsRefused) {
  // The next batch would be INT_MAX + 1, which an int can't hold. Both kinds of add must refuse
  // before they write, each with its own log line.
  AddMember(m_group, Top(0).id, INT_MAX);
  std::string const before = Snapshot();
  EXPECT_EQ(ClxManager::Failure, AddSelected({Top(1).parts[0]}));
  EXPECT_EQ(ClxManager::Failure, AddDisplayed({Top(1).parts[0]}));
  ExpectUnchanged(before);
  EXPECT_EQ((std::vector<Utf8String>{
                ScopeLine(MembersFile, "AddSelectedElements", "No membership priority left for a new batch"),
                ScopeLine(MembersFile, "AddElements", "No membership priority left for a new batch")}),
            ErrorLines());
}

TEST_F(MembersTest, DeleteElementsRemovesMembersAndIgnoresTheRest) {
  ASSERT_EQ(0, AddDisplayed({Top(0).parts[0], Top(0).parts[1], Top(1).parts[0]}));
  // Two of these ids are members. The rest are a part outside the group, an annotation, zero and
  // an id without an element, and none of them may turn the removal into a failure.
  IdSet<KynElementId> const ids = {Top(0).parts[0], Top(1).parts[0], Top(2).parts[0], m_project.annotations.at(0), 0,
                                   987654321};
  EXPECT_EQ(0, ClxManager::DeleteElements(*Group(m_group), ids));
  EXPECT_EQ((std::map<KynElementId, int>{{Top(0).parts[1], 0}}), Members(m_group));
  EXPECT_EQ("Elementes removed from CustomGroup", LastChange());

  // Nothing of the ids is a member: still committed, still 0.
  size_t const history = HistoryCount();
  EXPECT_EQ(0, ClxManager::DeleteElements(*Group(m_group), {Top(2).parts[0]}));
  EXPECT_EQ(history + 1, HistoryCount());
  EXPECT_EQ(1u, Members(m_group).size());
  EXPECT_TRUE(ErrorLines().empty());
}

TEST_F(MembersTest, DeleteElementsByPriorityOfNoBatchCommitsAndChangesNothing) {
  ASSERT_EQ(0, AddSelected({Top(0).parts[0]}));
  m_log->Clear();
  std::map<KynElementId, int> const members = Members(m_group);
  // The group has only batch 0, so no member carries priority 4. The call still commits, returns 0
  // and logs both progress lines.
  EXPECT_EQ(0, ClxManager::DeleteElementsByPriority(*Group(m_group), 4));
  EXPECT_EQ(members, Members(m_group));
  EXPECT_EQ("Elementes removed from CustomGroup", LastChange());
  EXPECT_EQ((std::vector<Utf8String>{"Started removing elements from Clustrel ",
                                     "Finished removing elements from Clustrel "}),
            InfoLines());
}

TEST_F(MembersTest, InsertMemberPassesTheHostsRefusalOn) {
  RefCountedCPtr<ConstructionPhysicalElement> part = ConstructionPhysicalElement::Get(Db(), Top(0).parts[0]);
  ASSERT_TRUE(part);
  // A single insert works in the open change and does not save, so the member is visible at once
  // and the test has to abandon its changes at the end.
  EXPECT_EQ(0, ClxManager::InsertMember(*Group(m_group), *part, 3));
  EXPECT_NE(0, ClxManager::InsertMember(*Group(m_group), *part, 4));   // the link exists
  // The refused second insert must not overwrite the priority of the first: it stays 3 and does
  // not become 4.
  EXPECT_EQ((std::map<KynElementId, int>{{part->GetElementId(), 3}}), Members(m_group));
  ClxManager::RemoveMember(*Group(m_group), *part);
  EXPECT_TRUE(Members(m_group).empty());
  Db().AbandonChanges();
}

// A group that records its hooks and refuses one member before its insert.
class RecordingGroup : public IElementGroup {
 public:
  RecordingGroup(RefCountedCPtr<CustomGroup> group, KynElementId refused)
      : m_group(std::move(group)), m_refused(refused) {}
  KynElement const& GetGroupElement() const override { return *m_group; }
  KynDbStatus _OnMemberInsert(KynElement const& member) const override {
    // Noted before the answer is given, so a refused member is in this list but not in the list of
    // those inserted.
    before.push_back(member.GetElementId());
    return member.GetElementId() == m_refused ? KYNDB_STATUS_Error : KYNDB_STATUS_Success;
  }
  void _OnMemberInserted(KynElement const& member) const override { after.push_back(member.GetElementId()); }
  KynDbStatus _OnMemberDelete(KynElement const&) const override { return KYNDB_STATUS_Success; }
  void _OnMemberDeleted(KynElement const&) const override {}

  // Mutable because the hooks that fill them are const.
  mutable std::vector<KynElementId> before, after;

 private:
  RefCountedCPtr<CustomGroup> m_group;
  KynElementId m_refused;
};

// Adding many members at once asks and tells the group about the same members,
// in the same order, as adding them one at a time: each member offered is
// asked about, and only those linked are told of, a refused one, a repeat and
// one linked already left out wherever they stand.
TEST_F(MembersTest, InsertEachMemberCallsTheHooksAsInsertingOneAtATimeDoes) {
  // In every case b is the member the group refuses and c is the one linked beforehand. a and d
  // are ordinary new members.
  KynElementId const a = Top(0).parts[0], b = Top(1).parts[0], c = Top(2).parts[0], d = Top(3).parts[0];
  struct Case {
    char const* what;
    std::vector<KynElementId> offered;
  };
  Case const cases[] = {
      {"all new", {d, a, c}},
      {"a repeat", {a, c, a, d}},
      {"the refused one first", {b, a, c}},
      {"the refused one between", {a, b, c, b, d}},
      {"the one linked already, then a repeat of the refused one", {c, d, b, a, b}},
  };
  for (Case const& one : cases) {
    SCOPED_TRACE(one.what);
    KynElementId const batched = AddGroup(m_project.rootFolder, "batched");
    KynElementId const oneByOne = AddGroup(m_project.rootFolder, "one by one");
    std::vector<ClxManager::NewMember> members;
    // The position serves as the priority, so it shows which of two equal offers was linked. For
    // a, c, a, d the members end as a at 0, c still at its old 9, and d at 3.
    for (size_t i = 0; i < one.offered.size(); ++i)
      members.push_back({ConstructionPhysicalElement::Get(Db(), one.offered[i]), int(i)});
    for (KynElementId const group : {batched, oneByOne})
      ASSERT_EQ(0, ClxManager::InsertMember(*Group(group), *ConstructionPhysicalElement::Get(Db(), c), 9));

    RecordingGroup batch(Group(batched), b), single(Group(oneByOne), b);
    // Members that were refused or already linked don't make the batch call fail: it returns 0 in
    // all these cases.
    EXPECT_EQ(0, ClxManager::InsertEachMember(batch, members));
    // The results are ignored here, because a refusal or a repeat is an expected answer and the
    // loop has to go on to the next member, as the batch does.
    for (ClxManager::NewMember const& member : members) ClxManager::InsertMember(single, *member.element, member.priority);

    EXPECT_EQ(single.before, batch.before);
    EXPECT_EQ(single.after, batch.after);
    EXPECT_EQ(Members(oneByOne), Members(batched));
    Db().AbandonChanges();
  }
}

// A random run of adds and removals against a small model of the members.
class MembersModelTest : public MembersTest {
 protected:
  // A small project keeps the ids below the limit that SetUp scans, and makes random picks often
  // hit the same assemblies, their parents and existing members.
  ReferenceProjectOptions Options() const override {
    ReferenceProjectOptions options;
    options.assemblies = 9;
    options.partsPerAssembly = 3;
    return options;
  }

  struct Model {
    std::map<KynElementId, int> members;
    // Starting from -1 gives 0 for an empty group. Batches 0 and 2 give 3, but once batch 2 is
    // removed the highest is 0 and the next is 1, so the number of a removed top batch is used
    // again.
    int NextBatch() const {
      int highest = -1;
      for (auto const& [id, priority] : members) highest = std::max(highest, priority);
      return highest + 1;
    }
  };

  void SetUp() override {
    MembersTest::SetUp();
    // The host's facts the model needs: every element's parent and kind.
    for (KynElementId id = 1; id < 200; ++id) {
      KynElementCPtr element = Db().Elements().GetElement(id);
      if (!element) continue;
      bool const physical = ConstructionPhysicalElement::Get(Db(), id).IsValid();
      bool const assembly = ConstructionAssembly::Get(Db(), id).IsValid();
      // Annotations are kept among the ids to pick from, so that some random displays contain an
      // element which makes the whole add fail.
      if (physical || element->GetClassId() == Sqlite().CoreClasses().textAnnotation) m_elements.push_back(id);
      m_parent[id] = element->GetParentId();
      m_physical[id] = physical;
      m_assembly[id] = assembly;
    }
  }

  // Climbs from the id itself, so an assembly finds itself. Ids missing from the maps read as no
  // assembly with parent 0, which ends the climb with 0, meaning none.
  KynElementId AssemblyOf(KynElementId id) {
    while (id != 0 && !m_assembly[id]) id = m_parent[id];
    return id;
  }

  // Draws with repetition into a set, so the result can be smaller than the count drawn, or empty.
  // The list of elements must not be empty, or the upper bound would wrap round.
  IdSet<KynElementId> Pick(std::mt19937& random, size_t most) {
    IdSet<KynElementId> ids;
    size_t const count = std::uniform_int_distribution<size_t>(0, most)(random);
    for (size_t i = 0; i < count; ++i)
      ids.insert(m_elements[std::uniform_int_distribution<size_t>(0, m_elements.size() - 1)(random)]);
    return ids;
  }

  int ModelAddSelected(Model& model, IdSet<KynElementId> const& selection) {
    // Taken once before the loop: after the first addition the model's highest priority has grown,
    // and asking again would give each member a batch of its own.
    int const batch = model.NextBatch();
    bool added = false;
    for (KynElementId const id : selection) {
      KynElementId const assembly = AssemblyOf(id);
      // The check for members also covers a second part of the same assembly, as the first one has
      // just put that assembly into the model.
      if (assembly == 0 || selection.Contains(m_parent[assembly]) || model.members.count(assembly)) continue;
      model.members[assembly] = batch;
      added = true;
    }
    return added ? 0 : ClxManager::Failure;
  }

  int ModelAddDisplayed(Model& model, IdSet<KynElementId> const& displayed) {
    // A separate pass before any change, so that a rejected display leaves the model exactly as it
    // was, like the abandoned add.
    for (KynElementId const id : displayed)
      if (!m_physical[id]) return ClxManager::Failure;   // the whole add is abandoned
    int const batch = model.NextBatch();
    bool added = false;
    for (KynElementId const id : displayed) {
      if (displayed.Contains(m_parent[id]) || model.members.count(id)) continue;
      model.members[id] = batch;
      added = true;
    }
    return added ? 0 : ClxManager::Failure;
  }

  std::vector<KynElementId> m_elements;
  // Parent of each scanned element. This and the two maps below are filled once, as the run
  // changes memberships but not the elements they describe.
  std::map<KynElementId, KynElementId> m_parent;
  std::map<KynElementId, bool> m_physical, m_assembly;
};

// Each seed runs 60 steps on its own group, applying every operation to the model and to the
// store. Status and members are compared after each step, so a mismatch is reported at the step
// that caused it.
TEST_F(MembersModelTest, RandomAddsAndRemovalsMatchTheModel) {
  for (unsigned seed = 1; seed <= 5; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    KynElementId const group = AddGroup(m_project.rootFolder, "Model");
    Model model;
    for (int step = 0; step < 60; ++step) {
      SCOPED_TRACE("step " + std::to_string(step));
      int const operation = std::uniform_int_distribution<int>(0, 3)(random);
      int status = 0, expected = 0;
      if (operation == 0) {
        IdSet<KynElementId> const selection = Pick(random, 6);
        expected = ModelAddSelected(model, selection);
        Select(selection);
        status = ClxManager::AddSelectedElements(*Group(group));
      } else if (operation == 1) {
        IdSet<KynElementId> const displayed = Pick(random, 5);
        expected = ModelAddDisplayed(model, displayed);
        Display(displayed);
        status = ClxManager::AddElements(*Group(group));
      } else if (operation == 2) {
        IdSet<KynElementId> const ids = Pick(random, 4);
        // Erasing an id that is no member does nothing in the model, and the expected status stays
        // 0 for removals, even for an empty set.
        for (KynElementId const id : ids) model.members.erase(id);
        status = ClxManager::DeleteElements(*Group(group), ids);
      } else {
        // Both ends lie outside the batches in use: -1 and the next free number match no member,
        // so some removals must change nothing and still succeed.
        int const batch = std::uniform_int_distribution<int>(-1, model.NextBatch())(random);
        std::erase_if(model.members, [batch](auto const& member) { return member.second == batch; });
        status = ClxManager::DeleteElementsByPriority(*Group(group), batch);
      }
      ASSERT_EQ(expected, status) << "operation " << operation;
      ASSERT_EQ(model.members, Members(group)) << "operation " << operation;
      ASSERT_FALSE(Sqlite().HasPendingChanges());
    }
    // The steps compared the open database. This comparison shows that the same members were also
    // saved.
    Reopen();
    EXPECT_EQ(model.members, Members(group));
    EXPECT_EQ("ok", Sqlite().IntegrityCheck());
  }
}

}  // namespace
