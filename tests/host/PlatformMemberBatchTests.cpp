// Linking many members, each with its own priority, in one call: what it links,
// what it leaves out and what it counts as writes must be what linking them one
// at a time gives, so each case runs both ways on two groups alike and compares.
#include <climits>
#include <map>

#include "host/PlatformTestSupport.h"

namespace {

// Checks InsertEach against a loop of single Insert calls, with the loop's outcome as the expected
// result. Each case prepares both groups alike, arms the same fault first for one group and then
// for the other, and compares the ids reported as linked, the stored links and the number of
// failures hit. AbandonChanges ends the case, so the next one finds both groups empty and all six
// parts present. A second test covers a deleted group and a read-only project.
constexpr KynDbStatus Planned = KYNDB_STATUS_Injected;

class PlatformMemberBatch : public ::testing::Test {
 protected:
  void SetUp() override {
    db = SqliteDb::Create(path.c_str(), TestGuid());
    ASSERT_TRUE(db);
    batched = AddElement(*db, "ConstructionPlanning", "CustomGroup", 0, "batched");
    oneByOne = AddElement(*db, "ConstructionPlanning", "CustomGroup", 0, "one by one");
    for (int i = 0; i < 6; ++i) parts.push_back(AddElement(*db, "ConstructionPlanning", "ConstructionPart"));
    ASSERT_EQ(db->SaveChanges("setup"), KYNDB_STATUS_Success);
  }
  void TearDown() override {
    if (db) {
      EXPECT_EQ(db->IntegrityCheck(), "ok");
    }
  }
  KynElementCPtr Get(KynElementId id) { return db->Elements().GetElement(id); }

  // Each member is looked up again for its priority, so this works only while all linked members
  // exist. The map makes the comparison independent of the order in which members are returned.
  std::map<KynElementId, int> LinksOf(KynElementId group) {
    KynElementCPtr g = Get(group);
    std::map<KynElementId, int> links;
    for (KynElementId const member : ElementGroupsMembers::QueryMembers(*g))
      links[member] = ElementGroupsMembers::QueryMemberPriority(*g, *Get(member));
    return links;
  }

  TempProjectPath path;
  std::unique_ptr<SqliteDb> db;
  KynElementId batched = 0, oneByOne = 0;
  std::vector<KynElementId> parts;
};

TEST_F(PlatformMemberBatch, LinksWhatLinkingOneAtATimeLinksAndCountsTheSameWrites) {
  // Zero is a valid part index, so "no part" needs a value outside the range.
  constexpr int None = -1;
  struct Case {
    char const* name;
    std::vector<std::pair<size_t, int>> existing;   // part index, priority
    std::vector<std::pair<size_t, int>> links;      // part index, priority
    int faultAt;                                     // the counted link write that fails, from 1; 0: none
    int deleted = None;                              // a part deleted before linking
  };
  // The table holds inputs only. For example, "the write of a repeat fails" links part 0 twice and
  // puts the fault on write 2, which is the repeat if repeats are counted.
  Case const cases[] = {
      {"nothing to link", {}, {}, 0},
      {"one priority", {}, {{0, 3}, {1, 3}, {2, 3}}, 0},
      {"a priority each, in no order", {}, {{4, INT_MAX}, {0, INT_MIN}, {2, -1}, {1, 0}}, 0},
      {"linked already keeps its priority", {{1, 9}}, {{0, 1}, {1, 2}, {2, 1}}, 0},
      {"given twice: the first counts", {}, {{3, 5}, {3, 6}, {0, 6}}, 0},
      {"a member deleted since it was read", {}, {{0, 1}, {4, 1}, {2, 1}}, 0, 4},
      {"the write after a deleted member fails", {}, {{0, 1}, {4, 1}, {2, 1}}, 3, 4},
      {"the first write fails", {}, {{0, 1}, {1, 2}, {2, 1}}, 1},
      {"a middle write fails", {}, {{0, 1}, {1, 2}, {2, 1}}, 2},
      {"the write of a repeat fails", {}, {{0, 1}, {0, 2}, {2, 1}}, 2},
      {"the write of a link held already fails", {{1, 9}}, {{1, 4}, {2, 4}}, 1},
      {"the last write fails", {}, {{5, 1}, {4, 2}, {3, 3}}, 3},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    // Loaded before the delete below: afterwards Get gives an empty pointer for that part, while
    // Insert needs an element to be called with.
    std::vector<KynElementCPtr> held;
    for (KynElementId const part : parts) held.push_back(Get(part));
    if (c.deleted != None) {
      ASSERT_EQ(held[size_t(c.deleted)]->Delete(), KYNDB_STATUS_Success);
    }
    std::vector<MemberLink> links;
    for (auto const& [part, priority] : c.links) links.push_back({parts[part], priority});
    // These links go in before a fault is armed, so they do not use up its count.
    for (KynElementId const group : {batched, oneByOne})
      for (auto const& [part, priority] : c.existing)
        ASSERT_EQ(ElementGroupsMembers::Insert(*Get(group), *Get(parts[part]), priority), KYNDB_STATUS_Success);

    // One at a time: each link its own insert, a refusal only leaves it out.
    if (c.faultAt) db->FailWrites({.nth = c.faultAt, .code = Planned, .only = WriteSite::MemberInsert, .element = oneByOne});
    std::vector<KynElementId> expectedLinked;
    for (size_t i = 0; i < links.size(); ++i) {
      KynElementCPtr const& member = held[c.links[i].first];
      if (ElementGroupsMembers::Insert(*Get(oneByOne), *member, links[i].priority) == KYNDB_STATUS_Success)
        expectedLinked.push_back(links[i].member);
    }
    // The batch must hit the same number. A batch that skipped the write of a repeat or of a link
    // already held could miss a fault that the single inserts met.
    int const expectedFailures = db->PlannedFailures();
    db->ClearFaults();

    // For member links the element filter names the group, so each run meets only its own fault.
    if (c.faultAt) db->FailWrites({.nth = c.faultAt, .code = Planned, .only = WriteSite::MemberInsert, .element = batched});
    // The leftover id must be gone afterwards: the list is replaced, not appended to.
    std::vector<KynElementId> linked = {12345};
    // Success is expected even where a link is refused or its write fails; only the linked list
    // tells which ones went in.
    EXPECT_EQ(ElementGroupsMembers::InsertEach(*Get(batched), links, &linked), KYNDB_STATUS_Success);
    EXPECT_EQ(db->PlannedFailures(), expectedFailures);
    db->ClearFaults();

    EXPECT_EQ(linked, expectedLinked);
    EXPECT_EQ(LinksOf(batched), LinksOf(oneByOne));
    // Also brings back the part deleted for this case.
    db->AbandonChanges();
  }
}

TEST_F(PlatformMemberBatch, AGroupThatIsGoneOrAReadOnlyProjectLinksNothing) {
  std::vector<MemberLink> const links = {{parts[0], 1}, {parts[1], 2}};
  // Held from before the delete, so the call receives a group that no longer exists in the
  // database.
  KynElementCPtr const group = Get(batched);
  ASSERT_EQ(group->Delete(), KYNDB_STATUS_Success);
  std::vector<KynElementId> linked = {12345};
  EXPECT_EQ(ElementGroupsMembers::InsertEach(*group, links, &linked), KYNDB_STATUS_NotFound);
  EXPECT_TRUE(linked.empty());
  // Takes back the delete, so the group is there when the file is opened again.
  db->AbandonChanges();
  db.reset();

  db = SqliteDb::Open(path.c_str(), true);
  ASSERT_TRUE(db);
  linked = {12345};
  // A read-only project also reports Success, so a caller has to look at the linked list to learn
  // that nothing was written.
  EXPECT_EQ(ElementGroupsMembers::InsertEach(*Get(batched), links, &linked), KYNDB_STATUS_Success);
  EXPECT_TRUE(linked.empty());
  EXPECT_TRUE(LinksOf(batched).empty());
}

}  // namespace
