// Ordering sibling groups: the renumbering pass, moving up and down, writing
// a whole order, the priority dumps, and failures (injected and a real busy
// database) that must leave the database as it was.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <climits>
#include <string>
#include <thread>

#include "Clustrel/store/ClxManager.h"
#include "support/ProjectFixture.h"
#include "support/StoreState.h"

namespace {

// Tests how sibling groups get and change their order, which is kept in a Priority property on
// each child. A parent is built with chosen child priorities, a store call is made, and the
// priorities are read back in creation order, usually after reopening the database. Moving a group
// first renumbers its siblings so that equal values are separated, then swaps two priorities, and
// the two steps are saved apart. The failure tests therefore check what each step leaves behind,
// through the database dump, the pending changes, the last change description and the log.
constexpr char const* OrderSource = "Clustrel/store/ClxManagerOrder.cpp";

// Builds the sibling groups and reads back what the store did with them. Results are listed in
// host order, not sorted by priority, so position i in an expected list belongs to child i.
class OrderTest : public ProjectFixture {
 protected:
  // A group under the root folder with children of these priorities, in this
  // (creation, so host) order.
  KynElementId MakeParent(std::vector<int> const& priorities) {
    KynElementId const parent = AddGroup(m_project.rootFolder, "parent");
    // The ids of an earlier parent are dropped, so tests that loop over cases can index the
    // children of the current one.
    m_children.clear();
    for (size_t i = 0; i < priorities.size(); ++i)
      m_children.push_back(AddGroup(parent, ("child " + std::to_string(i)).c_str(), KynCode::CreateEmpty(),
                                    priorities[i]));
    m_log->Clear();
    return parent;
  }
  RefCountedCPtr<CustomGroup> Group(KynElementId id) { return CustomGroup::Get(Db(), id); }
  std::vector<int> Priorities(KynElementId parent) {
    std::vector<int> out;
    // Reads the children through the host, so changes pending in the open change are included.
    // Tests that want the saved values reopen the database first.
    for (KynElementId id : Group(parent)->QueryChildGroups()) out.push_back(Group(id)->GetPropertyValueInt32("Priority"));
    return out;
  }
  // Needs at least one recorded change, which creating a group provides.
  Utf8String LastChange() { return Sqlite().ChangeHistory().back().description; }
  // Error lines in the change scope's shape for this operation.
  std::vector<Utf8String> ScopeLines(char const* operation) {
    std::vector<Utf8String> lines;
    // Matches the operation part of the line, so a reorder's own errors can be told apart from
    // those of the renumbering it runs first.
    for (Utf8String const& line : ErrorLines())
      if (line.find(std::string("::") + operation + "] - ") != std::string::npos) lines.push_back(line);
    return lines;
  }
  // The priority dump: debug lines of the library's logger.
  std::vector<Utf8String> DumpLines() const {
    std::vector<Utf8String> lines;
    for (HostLogging::Line const& line : m_log->Lines())
      if (line.severity == NativeSeverity::LOG_DEBUG && line.logger == "Tollan.Clustrel") lines.push_back(line.text);
    return lines;
  }
  // The one error line of a renumbering whose update was refused as planned.
  void ExpectOneRefusedRenumbering() {
    std::vector<Utf8String> const lines = ErrorLines();
    // A failed assertion here leaves only this helper, so the calling test carries on with its
    // remaining checks.
    ASSERT_EQ(1u, lines.size());
    EXPECT_TRUE(IsScopeLine(lines[0], OrderSource, "ValidateChildrenPriorities",
                            "Failed to Update CustomGroup priorities.KynDbStatus: 32771"))
        << lines[0];
  }
  std::vector<KynElementId> m_children;
};

TEST_F(OrderTest, RenumberingSeparatesEqualPrioritiesAndKeepsTheOrder) {
  struct Case {
    // The pass goes in host order and raises a value that is already taken to the next free one.
    // For 5, 5, 5 the first keeps 5, the second becomes 6, and the third passes 5 and 6 to reach
    // 7.
    std::vector<int> before, after;
  } const cases[] = {
      {{5, 5, 5}, {5, 6, 7}},
      {{4, 2, 9, 1}, {4, 2, 9, 1}},            // already distinct: the user's order stays
      {{1, 3, 3}, {1, 3, 4}},
      {{3, 3, 1, 2}, {3, 4, 1, 2}},            // the later of a tie moves up
      {{1, 2, 3}, {1, 2, 3}},
      {{-3, -7}, {-3, -7}},
      {{}, {}},
      {{0, INT_MAX, INT_MAX}, {0, INT_MAX, INT_MAX}},   // the top is shared, never wrapped round
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.before));
    KynElementId const parent = MakeParent(c.before);
    ClxManager::ValidateChildrenPriorities(*Group(parent));
    // Saved only when something was separated: a read of the tree writes nothing.
    EXPECT_EQ(c.before == c.after ? "test group" : "CustomGroup priorities updated", LastChange());
    Reopen();
    EXPECT_EQ(c.after, Priorities(parent));
    EXPECT_TRUE(ErrorLines().empty());
  }
}

// The highest value never falls below 0, so negative priorities count as none. It is worked out
// from the current children, including changes that are not saved yet.
TEST_F(OrderTest, TheHighestChildPriorityIsTheLargestAboveZeroAndFollowsEditsAndDeletes) {
  struct Case {
    std::vector<int> priorities;
    int highest;
  } const cases[] = {
      {{}, 0},
      {{-3, -7}, 0},   // a new child still starts at 1
      {{0, 0}, 0},
      {{4, 2, 9, 1}, 9},
      {{9, 9}, 9},
      {{0, INT_MAX, 5}, INT_MAX},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.priorities));
    KynElementId const parent = MakeParent(c.priorities);
    EXPECT_EQ(c.highest, ClxManager::GetMaxChildPriority(*Group(parent)));
  }

  KynElementId const parent = MakeParent({3, 8, 5});
  // A grandchild's priority is no child's.
  AddGroup(m_children[0], "grandchild", KynCode::CreateEmpty(), 40);
  EXPECT_EQ(8, ClxManager::GetMaxChildPriority(*Group(parent)));
  RefCountedPtr<CustomGroup> edited = CustomGroup::GetForEdit(Db(), m_children[1]);
  // Lowers the highest child from 8 to 2, which leaves 3, 2, 5 and so a highest of 5. Deleting the
  // child with 5 then leaves 3.
  ASSERT_EQ(0, edited->SetPropertyValue("Priority", 2));
  ASSERT_TRUE(Db().Elements().Update(*edited, nullptr).IsValid());
  EXPECT_EQ(5, ClxManager::GetMaxChildPriority(*Group(parent)));
  ASSERT_EQ(0, Group(m_children[2])->Delete());
  EXPECT_EQ(3, ClxManager::GetMaxChildPriority(*Group(parent)));
  Db().AbandonChanges();
  // Abandoning brings back both the edited and the deleted child, so an answer remembered from the
  // open change would be wrong here.
  EXPECT_EQ(8, ClxManager::GetMaxChildPriority(*Group(parent)));
}

TEST_F(OrderTest, AReorderSurvivesTheNextRenumbering) {
  KynElementId const parent = MakeParent({1, 2});
  RefCountedCPtr<CustomGroup> first = Group(m_children[0]);
  ASSERT_EQ(0, ClxManager::ReorderCustomGroup(first, "up"));
  EXPECT_EQ((std::vector<int>{2, 1}), Priorities(parent));
  // The swap left distinct values, 2 and 1, so the pass has nothing to separate and must not sort
  // them back into creation order.
  ClxManager::ValidateChildrenPriorities(*Group(parent));
  EXPECT_EQ((std::vector<int>{2, 1}), Priorities(parent));
}

TEST_F(OrderTest, FailedRenumberingSavesNothingAndLeavesNothingPending) {
  // The first and the second refused update: in both cases no later child may
  // be left renumbered in the open change.
  for (size_t failing : {1u, 2u}) {
    SCOPED_TRACE(failing);
    KynElementId const parent = MakeParent({5, 5, 5, 5});
    std::string const before = DumpDatabase(Sqlite());
    // The fault is tied to one element and to updates, so the other children can still be written
    // and would show up if the pass went on or kept its work.
    Sqlite().FailWrites({.failures = WriteFault::EveryOne, .only = WriteSite::Update, .element = m_children[failing]});
    ClxManager::ValidateChildrenPriorities(*Group(parent));
    Sqlite().ClearFaults();

    ExpectOneRefusedRenumbering();
    EXPECT_FALSE(Sqlite().HasPendingChanges());
    EXPECT_EQ(before, DumpDatabase(Sqlite()));
    EXPECT_EQ("ok", Sqlite().IntegrityCheck());
    // A later save by someone else would carry any leftover renumbering into the database, so the
    // priorities are read once more after it.
    ASSERT_EQ(0, Db().SaveChanges("someone saves later"));
    EXPECT_EQ((std::vector<int>{5, 5, 5, 5}), Priorities(parent));
  }
}

TEST_F(OrderTest, ReorderSwapsWithTheNearestSiblingInTheAskedDirection) {
  struct Case {
    char const* name;
    std::vector<int> before;
    size_t moved;
    char const* direction;
    std::vector<int> after;
  } const cases[] = {
      {"down to the nearest below", {3, 7, 8}, 2, "down", {3, 8, 7}},
      {"up to the nearest above", {5, 9, 12}, 0, "up", {9, 5, 12}},
      {"largest moved up", {1, 2, 3}, 2, "up", {1, 2, 3}},
      {"smallest moved down", {1, 2, 3}, 0, "down", {1, 2, 3}},
      {"capitalised Up means down", {1, 2, 3}, 1, "Up", {2, 1, 3}},
      {"empty text means down", {1, 2, 3}, 1, "", {2, 1, 3}},
      {"no text means down", {1, 2, 3}, 1, nullptr, {2, 1, 3}},
      {"renumbered before the search", {4, 4, 6}, 2, "down", {4, 6, 5}},
      // The moved group's priority is the one it had before the renumbering.
      {"renumbered first, swapped with the old value", {5, 5, 5}, 2, "up", {5, 5, 6}},
      {"priorities more than INT_MAX apart", {INT_MIN, INT_MAX}, 0, "up", {INT_MAX, INT_MIN}},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    KynElementId const parent = MakeParent(c.before);
    // Passed by reference and replaced by the call, which is why it is compared with the stored
    // group afterwards.
    RefCountedCPtr<CustomGroup> held = Group(m_children[c.moved]);
    ASSERT_EQ(0, ClxManager::ReorderCustomGroup(held, c.direction));
    Reopen();
    EXPECT_EQ(c.after, Priorities(parent));
    EXPECT_EQ(Group(m_children[c.moved])->GetPropertyValueInt32("Priority"), held->GetPropertyValueInt32("Priority"))
        << "the caller's reference holds the stored group";
    // A group already at the end of its direction has no neighbour, so the call returns 0 without
    // saving anything.
    EXPECT_EQ(c.before == c.after ? "test group" : "CustomGroup Reorder", LastChange());
    EXPECT_TRUE(ScopeLines("ReorderCustomGroup").empty());
  }
}

// A reorder reads the siblings in one statement rather than as snapshots: what
// it reads must be what the snapshots hold, pending writes included.
TEST_F(OrderTest, ChildOrderIsWhatTheSnapshotsOfTheChildGroupsHold) {
  // Compares two ways of reading the same children, as text rows with id, priority, label, code
  // and hidden state. Comparing the lists whole also checks that both give the same order.
  KynElementId const parent = MakeParent({3, -2, 0, 7});
  AddGroup(parent, "Hidden", KynCode::CreateEmpty(), 4);                            // a batch
  AddGroup(parent, "Hidden", KynCode(KynCode::NullSpecId, "0x1", "query"), 5);   // a query group's label only
  AddGroup(m_children[0], "grandchild", KynCode::CreateEmpty(), 9);
  KynElement::Data folder;   // a child of another class is no child group
  folder.classId = Sqlite().CoreClasses().folder;
  folder.modelId = Group(parent)->GetModelId();
  folder.parentId = parent;
  folder.priority = 6;
  // Inserted as raw data because the group helper makes only groups. If the single statement did
  // not filter by class, this folder would appear as an extra row.
  ASSERT_NE(0u, Sqlite().InsertElementData(folder));
  ASSERT_EQ(0, Db().SaveChanges("a folder under a group"));

  auto bySnapshots = [&] {
    std::vector<std::string> rows;
    for (KynElementId const id : Group(parent)->QueryChildGroups()) {
      RefCountedCPtr<CustomGroup> child = Group(id);
      rows.push_back(std::to_string(id) + " " + std::to_string(child->GetPropertyValueInt32("Priority")) + " " +
                     child->GetUserLabel() + " [" + child->GetCode().GetValue() + "]" +
                     (ClxManager::IsHiddenGroup(*child) ? " hidden" : ""));
    }
    return rows;
  };
  auto byRows = [&] {
    std::vector<std::string> rows;
    for (KynChildOrder const& child : Group(parent)->QueryChildGroupOrder())
      rows.push_back(std::to_string(child.id) + " " + std::to_string(child.priority) + " " + child.userLabel + " [" +
                     child.codeValue + "]" + (ClxManager::IsHiddenGroup(child) ? " hidden" : ""));
    return rows;
  };
  // The steps run in order on the same database: the second leaves its changes pending, and the
  // third takes them back, so the rows must equal the first again.
  struct Step {
    char const* name;
    std::function<void()> apply;
  } const steps[] = {
      {"as saved", [] {}},
      {"an update and a delete pending",
       [&] {
         RefCountedPtr<CustomGroup> edited = CustomGroup::GetForEdit(Db(), m_children[1]);
         ASSERT_EQ(0, edited->SetPropertyValue("Priority", 12));
         edited->SetUserLabel("renamed");
         ASSERT_TRUE(Db().Elements().Update(*edited, nullptr).IsValid());
         ASSERT_EQ(0, Group(m_children[2])->Delete());
       }},
      {"abandoned", [&] { Db().AbandonChanges(); }},
  };
  for (Step const& step : steps) {
    SCOPED_TRACE(step.name);
    step.apply();
    std::vector<std::string> const expected = bySnapshots();
    EXPECT_EQ(expected, byRows());
    // Four children and the two labelled Hidden make 6, and the pending delete leaves 5. The
    // grandchild and the folder don't count. This guards against both readings being wrong in the
    // same way, such as both empty.
    EXPECT_EQ(step.name == std::string("an update and a delete pending") ? 5u : 6u, expected.size());
  }
}

// A renumbering that fails is abandoned: the neighbour is then searched among
// the priorities as saved, not among those the failed pass had written.
TEST_F(OrderTest, AReorderWhoseRenumberingFailsSearchesTheSavedPriorities) {
  KynElementId const parent = MakeParent({5, 5, 5, 8});
  // The pass gives the second child 6, then fails on the third: the 6 is not saved,
  // so the nearest above the first child is the last one.
  Sqlite().FailWrites({.failures = WriteFault::EveryOne, .only = WriteSite::Update, .element = m_children[2]});
  RefCountedCPtr<CustomGroup> held = Group(m_children[0]);
  // The failed renumbering does not stop the move, so the call succeeds. From the saved 5, 5, 5, 8
  // the first child swaps with the 8. Had the unsaved 6 been seen, it would have swapped with the
  // second child.
  EXPECT_EQ(0, ClxManager::ReorderCustomGroup(held, "up"));
  Sqlite().ClearFaults();

  ExpectOneRefusedRenumbering();
  EXPECT_FALSE(Sqlite().HasPendingChanges());
  EXPECT_EQ("CustomGroup Reorder", LastChange());
  Reopen();
  EXPECT_EQ((std::vector<int>{8, 5, 5, 5}), Priorities(parent));
}

// The parent here is the root folder and not a group, so there are no siblings to order. The call
// returns 0 before it writes, tries to save or logs anything.
TEST_F(OrderTest, ReorderingATopLevelGroupChangesNothing) {
  KynElementId const a = AddGroup(m_project.rootFolder, "a", KynCode::CreateEmpty(), 1);
  AddGroup(m_project.rootFolder, "b", KynCode::CreateEmpty(), 2);
  std::string const before = DumpDatabase(Sqlite());
  int const saves = Sqlite().SaveAttempts();
  m_log->Clear();
  RefCountedCPtr<CustomGroup> held = Group(a);
  EXPECT_EQ(0, ClxManager::ReorderCustomGroup(held, "up"));
  EXPECT_EQ(before, DumpDatabase(Sqlite()));
  EXPECT_EQ(saves, Sqlite().SaveAttempts());
  EXPECT_TRUE(m_log->Lines().empty());
}

TEST_F(OrderTest, FailedSwapKeepsTheRenumberingAndNothingElse) {
  // Moving the last child down meets the middle one; either update of the swap fails.
  struct Case {
    std::vector<int> before;
    size_t failing;
    std::vector<int> after;   // the renumbering's result, saved before the swap
  } const cases[] = {
      {{2, 2, 5}, 2, {2, 3, 5}},   // the moved group's own update
      {{2, 3, 5}, 1, {2, 3, 5}},   // the neighbour's update
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.before));
    KynElementId const parent = MakeParent(c.before);
    Sqlite().FailWrites({.failures = WriteFault::EveryOne, .only = WriteSite::Update, .element = m_children[c.failing]});
    RefCountedCPtr<CustomGroup> held = Group(m_children[2]);
    // A second reference to the same object, to show that a failed move does not replace the one
    // the caller holds.
    RefCountedCPtr<CustomGroup> const before = held;
    EXPECT_EQ(32768, ClxManager::ReorderCustomGroup(held, "down"));
    Sqlite().ClearFaults();

    std::vector<Utf8String> const lines = ScopeLines("ReorderCustomGroup");
    ASSERT_EQ(1u, lines.size());
    EXPECT_TRUE(IsScopeLine(lines[0], OrderSource, "ReorderCustomGroup",
                            "Failed to Update reordered CustomGroup.KynDbStatus: 32771"))
        << lines[0];
    EXPECT_TRUE(ScopeLines("ValidateChildrenPriorities").empty());
    EXPECT_EQ(before, held);
    EXPECT_FALSE(Sqlite().HasPendingChanges());
    // The renumbering has its own save, so the failed swap can't undo it. When there was nothing
    // to separate, the last change is still the creation of the groups.
    EXPECT_EQ(c.before == c.after ? "test group" : "CustomGroup priorities updated", LastChange());
    Reopen();
    EXPECT_EQ(c.after, Priorities(parent));
    EXPECT_EQ("ok", Sqlite().IntegrityCheck());
  }
}

TEST_F(OrderTest, PriorityDumpListsTheSiblingsThenAClosingLine) {
  KynElementId const parent = AddGroup(m_project.rootFolder, "parent");
  // The label has a percent sign and a letter outside ASCII. It must come out as it is, since
  // using it as a format string would read an argument that isn't there.
  KynElementId const first = AddGroup(parent, "Wände 50%s", KynCode::CreateEmpty(), -4);
  AddGroup(parent, "second", KynCode::CreateEmpty(), 9);
  KynElementId const topLevel = AddGroup(m_project.rootFolder, "top");
  m_log->Clear();

  ClxManager::LogChildPriorities(*Group(first));
  ClxManager::LogChildPriorities(*Group(topLevel));
  // The first call lists both siblings, the given group included, then the closing line. The
  // top-level group has no parent group, so its dump is the closing line alone.
  EXPECT_EQ((std::vector<Utf8String>{"----- Wände 50%s  -4", "----- second  9", "----- ", "----- "}), DumpLines());
  for (HostLogging::Line const& line : m_log->Lines()) EXPECT_EQ("Tollan.Clustrel", line.logger);
  EXPECT_TRUE(ErrorLines().empty()) << "a dump is no error";
}

TEST_F(OrderTest, ReorderDumpsThePrioritiesAroundEachStep) {
  KynElementId const parent = MakeParent({1, 1});
  m_log->Clear();
  RefCountedCPtr<CustomGroup> held = Group(m_children[0]);
  ASSERT_EQ(0, ClxManager::ReorderCustomGroup(held, "up"));
  // Both children start at 1. The pass makes the second 2, and moving the first up swaps the two.
  // The dumps keep the creation order throughout, so only the numbers change.
  std::vector<Utf8String> const expected = {
      "----- child 0  1", "----- child 1  1", "----- ",   // as found
      "----- child 0  1", "----- child 1  2", "----- ",   // renumbered
      "----- child 0  2", "----- child 1  1", "----- ",   // swapped
  };
  EXPECT_EQ(expected, DumpLines());
  EXPECT_TRUE(ErrorLines().empty()) << "a normal reorder is no error";
  EXPECT_EQ((std::vector<int>{2, 1}), Priorities(parent));
}

TEST_F(OrderTest, SetChildrenPrioritiesWritesTheListedGroupsOnly) {
  KynElementId const parent = MakeParent({1, 2, 3});
  KynElementId const elsewhere = AddGroup(m_project.rootFolder, "elsewhere", KynCode::CreateEmpty(), 0);
  KynElementId const part = m_project.assemblies.at(0).parts.at(0);
  // Each pair is a priority and an id. The part and the id 0 are no groups and are passed over
  // without an error, and the child that is not listed keeps its 2.
  EXPECT_EQ(0, ClxManager::SetChildrenPriorities(*Group(parent), {{30, m_children[0]}, {-1, part},
                                                                  {10, m_children[2]}, {7, elsewhere}, {8, 0}}));
  EXPECT_EQ("CustomGroup priorities updated", LastChange());
  Reopen();
  EXPECT_EQ((std::vector<int>{30, 2, 10}), Priorities(parent));
  EXPECT_EQ(7, Group(elsewhere)->GetPropertyValueInt32("Priority")) << "listed groups need not be children";
  EXPECT_TRUE(ErrorLines().empty());

  // An empty list commits and changes nothing else.
  std::vector<SqliteDb::ChangeRecord> const history = Sqlite().ChangeHistory();
  ClxManager::SetChildrenPriorities(*Group(parent), {});
  // An empty list is still saved as a change of its own, unlike a renumbering that has nothing to
  // separate.
  EXPECT_EQ(history.size() + 1, Sqlite().ChangeHistory().size());
  EXPECT_EQ("CustomGroup priorities updated", LastChange());
  EXPECT_EQ((std::vector<int>{30, 2, 10}), Priorities(parent));
}

TEST_F(OrderTest, FailedSetChildrenPrioritiesLeavesTheDatabaseAsItWas) {
  KynElementId const parent = MakeParent({1, 2, 3});
  std::string const before = DumpDatabase(Sqlite());
  // The first listed child is written before the second is refused, so its 10 is pending at that
  // moment and has to be abandoned with the rest.
  Sqlite().FailWrites({.failures = WriteFault::EveryOne, .only = WriteSite::Update, .element = m_children[1]});
  EXPECT_EQ(32768, ClxManager::SetChildrenPriorities(*Group(parent),
                                                     {{10, m_children[0]}, {20, m_children[1]}, {30, m_children[2]}}));
  Sqlite().ClearFaults();

  std::vector<Utf8String> const lines = ErrorLines();
  ASSERT_EQ(1u, lines.size());
  EXPECT_TRUE(IsScopeLine(lines[0], OrderSource, "SetChildrenPriorities",
                          "Failed to Update CustomGroup priorities.KynDbStatus: 32771"))
      << lines[0];
  EXPECT_FALSE(Sqlite().HasPendingChanges()) << "the group after the failure must not be left pending";
  EXPECT_EQ(before, DumpDatabase(Sqlite()));
  EXPECT_EQ("ok", Sqlite().IntegrityCheck());
}

TEST_F(OrderTest, RealBusyDatabase) {
  KynElementId const parent = MakeParent({1, 2, 3});
  std::string const before = DumpDatabase(Sqlite());

  // Held throughout: the write is refused at once, the empty renumbering's save is
  // retried to the end; one line each, nothing changed.
  {
    WriteLockHolder other(m_path);
    ASSERT_TRUE(other.Holding());
    // The update itself meets the lock, so the logged status is 5, SQLite's code for busy, and the
    // save is not reached.
    EXPECT_EQ(32768, ClxManager::SetChildrenPriorities(*Group(parent), {{10, m_children[0]}}));
    std::vector<Utf8String> lines = ScopeLines("SetChildrenPriorities");
    ASSERT_EQ(1u, lines.size());
    EXPECT_TRUE(IsScopeLine(lines[0], OrderSource, "SetChildrenPriorities",
                            "Failed to Update CustomGroup priorities.KynDbStatus: 5"))
        << lines[0];

    // A renumbering with nothing to separate does not write at all.
    int attempts = Sqlite().SaveAttempts();
    ClxManager::ValidateChildrenPriorities(*Group(parent));
    // The priorities 1, 2, 3 are distinct, so the pass can run while another writer holds the
    // lock, and it adds no second error line.
    EXPECT_EQ(0, Sqlite().SaveAttempts() - attempts);
    EXPECT_EQ(1u, ErrorLines().size());

    m_log->Clear();
    attempts = Sqlite().SaveAttempts();
    // With an empty list there is no update to be refused, so the lock is first met by the save,
    // which is the part that is retried.
    EXPECT_EQ(32768, ClxManager::SetChildrenPriorities(*Group(parent), {}));
    // One first attempt and ten retries, yet a single error line at the end.
    EXPECT_EQ(11, Sqlite().SaveAttempts() - attempts);
    lines = ScopeLines("SetChildrenPriorities");
    ASSERT_EQ(1u, lines.size());
    EXPECT_TRUE(IsScopeLine(lines[0], OrderSource, "SetChildrenPriorities", "Database save changes failed with code: 5"))
        << lines[0];
    EXPECT_EQ(1u, ErrorLines().size());
    EXPECT_EQ(before, DumpDatabase(Sqlite()));
  }

  // Released while the save is being retried: it goes through, without a line.
  m_log->Clear();
  WriteLockHolder other(m_path);
  ASSERT_TRUE(other.Holding());
  // Lets go of the lock from another thread, because this one is busy retrying inside the call
  // below. The wait must be shorter than the retries last in total, or the save would give up
  // first.
  std::thread releaser([&other] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    other.Release();
  });
  int const attempts = Sqlite().SaveAttempts();
  ClxManager::SetChildrenPriorities(*Group(parent), {});
  // Joined before the lock holder goes out of scope, since the thread uses it by reference.
  releaser.join();
  EXPECT_GT(Sqlite().SaveAttempts() - attempts, 1) << "the first attempt met the lock";
  EXPECT_TRUE(ErrorLines().empty());
  EXPECT_EQ("CustomGroup priorities updated", LastChange());
  EXPECT_EQ((std::vector<int>{1, 2, 3}), Priorities(parent));
}

}  // namespace
