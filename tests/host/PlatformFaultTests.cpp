// Planned failures in the database layer: each kind fails with its code, leaves
// the open change as it was, and the file passes an integrity check afterwards.
#include <map>

#include "host/PlatformTestSupport.h"

namespace {

// Drives the database's write paths while FailWrites makes chosen writes fail, against a project
// that SetUp fills with a group, its child and four loose parts. Each test arms a fault for one
// kind of write, makes the calls that should meet it, then checks the reported code and what the
// database still holds. An armed fault belongs to the open database and outlives the call it hits,
// so tests that go on writing either let it run out or call ClearFaults.
constexpr KynDbStatus Planned = KYNDB_STATUS_Injected;

class PlatformFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    db = SqliteDb::Create(path.c_str(), TestGuid());
    ASSERT_TRUE(db);
    group = AddElement(*db, "ConstructionPlanning", "CustomGroup", 0, "group");
    child = AddElement(*db, "ConstructionPlanning", "CustomGroup", group, "child");
    for (int i = 0; i < 4; ++i) parts.push_back(AddElement(*db, "ConstructionPlanning", "ConstructionPart"));
    // This save gives the tests their baseline: one history entry, one save attempt and nothing
    // pending. AbandonChanges returns to this state, so the ids taken here stay valid after it.
    ASSERT_EQ(db->SaveChanges("setup"), KYNDB_STATUS_Success);
  }
  // The check on db covers a Create that failed in SetUp and a reopen that failed inside a test.
  void TearDown() override {
    if (db) {
      EXPECT_EQ(db->IntegrityCheck(), "ok");
    }
  }
  // Tests false once the element is deleted or its insert abandoned, which the tests use as their
  // check for existence.
  KynElementCPtr Get(KynElementId id) { return db->Elements().GetElement(id); }

  // Declared before db because members are destroyed in reverse order: the database closes before
  // the path goes.
  TempProjectPath path;
  std::unique_ptr<SqliteDb> db;
  KynElementId group = 0, child = 0;
  std::vector<KynElementId> parts;
};

TEST_F(PlatformFaults, FailedSavesKeepTheChangePendingUntilOneSucceeds) {
  KynElementPtr edit = Get(group)->CopyForEdit();
  edit->SetUserLabel("renamed");
  ASSERT_TRUE(db->Elements().Update(*edit, nullptr));
  db->FailWrites({.failures = 2, .code = Planned, .only = WriteSite::Save});
  EXPECT_EQ(db->SaveChanges("rename"), Planned);
  EXPECT_EQ(db->SaveChanges("rename"), Planned);
  EXPECT_TRUE(db->HasPendingChanges());
  // A failed save must add no history entry; the one counted here is from SetUp.
  EXPECT_EQ(db->ChangeHistory().size(), 1u);
  EXPECT_EQ(db->SaveChanges("rename"), KYNDB_STATUS_Success);
  EXPECT_EQ(db->SaveAttempts(), 4);   // setup + three
  ASSERT_EQ(db->ChangeHistory().size(), 2u);
  EXPECT_EQ(db->ChangeHistory().back().description, "rename");

  db.reset();   // the third save reached the file
  db = SqliteDb::Open(path.c_str(), true);
  ASSERT_TRUE(db);
  EXPECT_EQ(Get(group)->GetUserLabel(), "renamed");
}

TEST_F(PlatformFaults, AbandonAfterFailedSavesDropsTheChange) {
  KynElementId const added = AddElement(*db, "ConstructionPlanning", "CustomGroup", group);
  ASSERT_NE(added, 0u);
  db->FailWrites({.code = Planned, .only = WriteSite::Save});
  EXPECT_EQ(db->SaveChanges("add"), Planned);
  db->AbandonChanges();
  // The failed save left the insert pending, so abandoning has to remove an element that could be
  // read until then.
  EXPECT_FALSE(Get(added));
  EXPECT_FALSE(db->HasPendingChanges());
}

TEST_F(PlatformFaults, PlannedInsertsFailThenInsertsWorkAgain) {
  db->FailWrites({.failures = 2, .code = Planned, .only = WriteSite::Insert});
  for (int i = 0; i < 2; ++i) {
    KynDbStatus status = 0;
    KynElementPtr element = NewElement(*db, "ConstructionPlanning", "CustomGroup", group);
    EXPECT_FALSE(db->Elements().Insert(*element, &status));
    EXPECT_EQ(status, Planned);
  }
  EXPECT_FALSE(db->HasPendingChanges());
  // Only the child from SetUp is listed, so neither refused insert left a row under the group.
  EXPECT_EQ(db->Elements().QueryChildren(group, 0), IdSet<KynElementId>{child});
  EXPECT_NE(AddElement(*db, "ConstructionPlanning", "CustomGroup", group), 0u);
}

TEST_F(PlatformFaults, PlannedUpdateFailsOnlyForThatElement) {
  // EveryOne keeps the fault armed until ClearFaults, so the group's update below passes because
  // of the element filter and not because the fault ran out.
  db->FailWrites({.failures = WriteFault::EveryOne, .code = Planned, .only = WriteSite::Update, .element = child});
  KynElementPtr edit = Get(child)->CopyForEdit();
  edit->SetUserLabel("x");
  KynDbStatus status = 0;
  EXPECT_FALSE(db->Elements().Update(*edit, &status));
  EXPECT_EQ(status, Planned);
  // The label is read from the database; the edit copy still carries "x".
  EXPECT_EQ(Get(child)->GetUserLabel(), "child");

  KynElementPtr other = Get(group)->CopyForEdit();
  other->SetUserLabel("y");
  EXPECT_TRUE(db->Elements().Update(*other, &status));
  EXPECT_EQ(status, KYNDB_STATUS_Success);

  db->ClearFaults();
  // The same copy that was refused is written again, so a failed update must leave it usable.
  EXPECT_TRUE(db->Elements().Update(*edit, &status));
}

TEST_F(PlatformFaults, PlannedDeleteOfADescendantLeavesTheWholeTree) {
  KynElementId const grandchild = AddElement(*db, "ConstructionPlanning", "CustomGroup", child);
  ASSERT_EQ(ElementGroupsMembers::Insert(*Get(group), *Get(parts[0]), 1), KYNDB_STATUS_Success);
  // Saved here so that the pending check after the failed delete speaks of that delete alone.
  ASSERT_EQ(db->SaveChanges("more"), KYNDB_STATUS_Success);

  // The fault sits two levels below the group, so the delete has to undo or hold back its work on
  // the levels above.
  db->FailWrites({.failures = WriteFault::EveryOne, .code = Planned, .only = WriteSite::Delete, .element = grandchild});
  EXPECT_EQ(Get(group)->Delete(), Planned) << "the cascade reaches the element that must fail";
  for (KynElementId id : {group, child, grandchild}) EXPECT_TRUE(Get(id)) << id;
  EXPECT_TRUE(ElementGroupsMembers::HasMember(*Get(group), *Get(parts[0])));
  EXPECT_FALSE(db->HasPendingChanges());

  EXPECT_EQ(Get(parts[1])->Delete(), KYNDB_STATUS_Success) << "other deletes go through";
  db->ClearFaults();
  EXPECT_EQ(Get(group)->Delete(), KYNDB_STATUS_Success);
  EXPECT_FALSE(Get(grandchild));
}

// With afterOk = 1 the fault is on the second write: part 0 links, part 1 fails, parts 2 and 3
// link, which gives failedAt 1 and three members.
TEST_F(PlatformFaults, MemberInsertFailsAfterTheGivenNumberOfSuccesses) {
  for (int afterOk : {0, 1, 3}) {
    SCOPED_TRACE(afterOk);
    db->FailWrites({.nth = afterOk + 1, .code = Planned, .only = WriteSite::MemberInsert});
    KynElementCPtr g = Get(group);
    int failedAt = -1;
    for (int i = 0; i < 4; ++i) {
      KynDbStatus const status = ElementGroupsMembers::Insert(*g, *Get(parts[size_t(i)]), 5);
      if (status != KYNDB_STATUS_Success) {
        EXPECT_EQ(status, Planned);
        EXPECT_EQ(failedAt, -1) << "only one insert fails";
        failedAt = i;
      }
    }
    EXPECT_EQ(failedAt, afterOk);
    EXPECT_EQ(ElementGroupsMembers::QueryMembers(*g).size(), 3u);
    EXPECT_FALSE(ElementGroupsMembers::HasMember(*g, *Get(parts[size_t(afterOk)])));
    // Unlinks all parts again; otherwise the next round would start with members already in the
    // group.
    db->AbandonChanges();
    EXPECT_TRUE(ElementGroupsMembers::QueryMembers(*g).empty());
  }
}

TEST_F(PlatformFaults, InsertNewCountsEachLinkAndAFailureAtAnyLinkWritesNone) {
  KynElementCPtr g = Get(group);
  // Part 0 is linked beforehand with priority 2, so the batch contains one link that exists. It
  // must keep its 2, yet still count as a write.
  ASSERT_EQ(ElementGroupsMembers::Insert(*g, *Get(parts[0]), 2), KYNDB_STATUS_Success);
  int const links = int(parts.size());
  // Four parts make four counted writes. Rounds 1 to 4 fail at that link; round 5 puts the fault
  // just past the batch, so it succeeds with three new links.
  for (int nth = 1; nth <= links + 1; ++nth) {
    SCOPED_TRACE(nth);
    db->FailWrites({.nth = nth, .code = Planned, .only = WriteSite::MemberInsert});
    // 99 is neither expected result, so a count that was never set shows up.
    size_t inserted = 99;
    KynDbStatus const status = ElementGroupsMembers::InsertNew(*g, parts, 5, &inserted);
    std::map<KynElementId, int> written;
    for (KynElementId const m : ElementGroupsMembers::QueryMembers(*g))
      written[m] = ElementGroupsMembers::QueryMemberPriority(*g, *Get(m));
    if (nth <= links) {
      EXPECT_EQ(status, Planned);
      EXPECT_EQ(db->PlannedFailures(), 1);
      EXPECT_EQ(written, (std::map<KynElementId, int>{{parts[0], 2}})) << "nothing of the batch is written";
      EXPECT_EQ(inserted, 0u);
    } else {
      EXPECT_EQ(status, KYNDB_STATUS_Success) << "one counted write per link, no more";
      EXPECT_EQ(db->PlannedFailures(), 0);
      EXPECT_EQ(written, (std::map<KynElementId, int>{{parts[0], 2}, {parts[1], 5}, {parts[2], 5}, {parts[3], 5}}));
      EXPECT_EQ(inserted, 3u);
    }
    // In the last round the fault is still waiting for a fifth write, and the insert below would
    // be that write.
    db->ClearFaults();
    // This also drops the unsaved link of part 0, which is why it is inserted again for the next
    // round.
    ASSERT_EQ(db->AbandonChanges(), KYNDB_STATUS_Success);
    ASSERT_EQ(ElementGroupsMembers::Insert(*Get(group), *Get(parts[0]), 2), KYNDB_STATUS_Success);
  }
}

}  // namespace
