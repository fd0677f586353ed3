// The element snapshot cache: least recently used eviction without a cliff, and
// snapshots kept across a change except those of the rows it wrote.
#include "Host/KynPlatform/SnapshotCache.h"
#include "host/PlatformTestSupport.h"

namespace {

TEST(SnapshotCache, EvictsTheLeastRecentlyUsedOneAtATime) {
  std::unique_ptr<SqliteDb> db = SqliteDb::Create(":memory:", TestGuid());
  ASSERT_TRUE(db);
  auto snapshot = [&db]() { return KynElementCPtr(NewElement(*db, "ConstructionPlanning", "CustomGroup").get()); };
  SnapshotCache cache(3);
  KynElementCPtr const one = snapshot(), two = snapshot(), three = snapshot(), four = snapshot();
  cache.Put(1, one);
  cache.Put(2, two);
  cache.Put(3, three);
  EXPECT_EQ(one.get(), cache.Find(1).get());   // 1 is now the most recent
  cache.Put(4, four);
  EXPECT_FALSE(cache.Find(2));
  EXPECT_EQ(3u, cache.Size());
  cache.Put(3, four);   // a new snapshot for a kept id replaces it and counts as a use
  cache.Put(5, one);
  EXPECT_FALSE(cache.Find(1));
  EXPECT_EQ(four.get(), cache.Find(3).get());
  EXPECT_TRUE(cache.Contains(4));
  cache.Erase(4);
  EXPECT_FALSE(cache.Contains(4));
  cache.Clear();
  EXPECT_EQ(0u, cache.Size());
}

class PlatformSnapshots : public ::testing::Test {
 protected:
  void SetUp() override {
    db = SqliteDb::Create(":memory:", TestGuid());
    ASSERT_TRUE(db);
  }
  KynElementId Add(char const* label) { return AddElement(*db, "ConstructionPlanning", "CustomGroup", 0, label); }
  KynElementCPtr Get(KynElementId id) { return db->Elements().GetElement(id); }
  std::unique_ptr<SqliteDb> db;
};

TEST_F(PlatformSnapshots, AListingLargerThanTheCacheKeepsItsLatestElements) {
  KynElement::Data data;
  data.classId = db->CoreClasses().part;
  std::vector<KynElementId> ids;
  for (int i = 0; i < 16384 + 10; ++i) ids.push_back(db->InsertElementData(data));
  ASSERT_EQ(0, db->SaveChanges("parts"));
  std::vector<KynElementCPtr> read;
  for (KynElementId const id : ids) read.push_back(Get(id));
  // The last ones read are still the same snapshots; only the oldest were let go.
  for (size_t i = ids.size() - 100; i < ids.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(read[i].get(), Get(ids[i]).get());
  }
}

TEST_F(PlatformSnapshots, AChangeKeepsTheSnapshotsOfWhatItDidNotWriteAndAnAbandonForgetsWhatItUndoes) {
  KynElementId const kept = Add("kept"), edited = Add("edited"), deleted = Add("deleted");
  ASSERT_EQ(0, db->SaveChanges("three"));
  KynElementCPtr const keptSnapshot = Get(kept);
  ASSERT_TRUE(Get(edited) && Get(deleted));

  KynElementPtr edit = Get(edited)->CopyForEdit();
  edit->SetUserLabel("changed");
  ASSERT_TRUE(db->Elements().Update(*edit, nullptr));
  ASSERT_EQ(0, Get(deleted)->Delete());
  KynElementId const added = Add("added");
  ASSERT_TRUE(Get(added));
  EXPECT_EQ(keptSnapshot.get(), Get(kept).get()) << "a write elsewhere does not drop a snapshot";
  EXPECT_EQ("changed", Get(edited)->GetUserLabel());
  EXPECT_FALSE(Get(deleted));

  ASSERT_EQ(0, db->AbandonChanges());
  EXPECT_EQ(keptSnapshot.get(), Get(kept).get());
  EXPECT_EQ("edited", Get(edited)->GetUserLabel());
  ASSERT_TRUE(Get(deleted));
  EXPECT_EQ("deleted", Get(deleted)->GetUserLabel());
  EXPECT_FALSE(Get(added));

  // What a save kept is no longer undone by the next abandon.
  edit = Get(edited)->CopyForEdit();
  edit->SetUserLabel("saved");
  ASSERT_TRUE(db->Elements().Update(*edit, nullptr));
  ASSERT_EQ(0, db->SaveChanges("saved"));
  ASSERT_EQ(0, db->AbandonChanges());
  EXPECT_EQ("saved", Get(edited)->GetUserLabel());
  EXPECT_EQ(keptSnapshot.get(), Get(kept).get());
}

}  // namespace
