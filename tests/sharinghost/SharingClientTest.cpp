// The sharing client with two users on one store directory in one process: keys
// the store assigns, what a header carries through the store, files, the cache
// that only a sync brings up to date, the sync callback, and store writes that fail.
#include <gtest/gtest.h>

#include <stdexcept>

#include "Host/KynClientFx/HostLogging.h"
#include "Host/Tamsync/SqliteItemStore.h"
#include "Host/Tamsync/SharingDatabase.h"
#include "Host/Tamsync/SharingWorker.h"
#include "sharinghost/SharingFixture.h"
#include "sharinghost/StoreBackends.h"
#include "support/StoreState.h"

namespace {

using sharingtest::TempDir;
using sharingtest::UserClient;

// Two users on one store, run against each backend.
class SharingClientTwoUsers : public sharingtest::StoreContract {
 protected:
  // The base class holds the store, so it is built before both clients and outlives them. Each
  // user gets a separate client object with its own module, and the two meet only in the store.
  UserClient alice{store.For("alice")};
  UserClient bob{store.For("bob")};
};

// Runs each TEST_P of this suite once per backend, so an expectation here has to hold for both.
// BackendName supplies the suffix that tells the runs apart in the test names.
INSTANTIATE_TEST_SUITE_P(Backends, SharingClientTwoUsers,
                         ::testing::Values(sharingtest::Backend::Sqlite, sharingtest::Backend::Postgres),
                         sharingtest::BackendName);

// Two users on a store directory, for what only a directory store has: a file
// to write into behind the client's back, and users named by the host alone.
class SharingClientOnDirectory : public ::testing::Test {
 protected:
  // Declared first so that it is destroyed last: the clients are gone before the directory and its
  // files are removed.
  TempDir dir;
  UserClient alice{dir.Sub("store"), "alice"};
  UserClient bob{dir.Sub("store"), "bob"};
};

TEST_P(SharingClientTwoUsers, StoreAssignsKeysThatAreNeverReused) {
  KynClassId itemClass = alice.client.GetItemClassId();
  ASSERT_NE(0u, itemClass);
  // Declarators in one declaration are initialized from left to right, so the store sees a, then
  // b, then c. The comparisons below rely on that order.
  QoInstanceKey a = alice.Make("a", true), b = bob.Make("b", true), c = alice.Make("c", false);
  for (auto key : {a, b, c}) EXPECT_EQ(itemClass, key.GetClassId());
  // The ids rise across users too, which shows that both clients draw from one sequence in the
  // store.
  EXPECT_LT(a.GetInstanceId(), b.GetInstanceId());
  EXPECT_LT(b.GetInstanceId(), c.GetInstanceId());

  // c has the highest id so far. Deleting exactly that one matters: a store that took the highest
  // remaining id plus one would hand c's id out again to d.
  ASSERT_TRUE(alice.Delete(alice.HeaderFor(c)).success);
  QoInstanceKey d = alice.Make("d", false);
  EXPECT_GT(d.GetInstanceId(), c.GetInstanceId());
}

TEST_P(SharingClientTwoUsers, HeaderFieldsTravelThroughTheStore) {
  QoInstanceKey folder = alice.Make("Folder A", true);
  auto header = alice.NewHeader("Walls", "Group", true, folder);
  // Replaces the triple that NewHeader derived from the name, so the value read back can only come
  // from this call.
  header->SetIdTriple("guid-w:guid-f:dump-1");
  ASSERT_TRUE(alice.Create(header).success);
  // The create call fills in the time on the caller's own header. It is dereferenced further down,
  // hence the ASSERT.
  ASSERT_TRUE(header->GetCreateTime().has_value());
  // Only bob has to sync. Alice's own create must show in her listing without one.
  ASSERT_TRUE(bob.client.Sync().success);

  for (UserClient* reader : {&alice, &bob}) {
    SCOPED_TRACE(reader->user);
    auto listed = reader->Find(header->GetKey());
    ASSERT_NE(nullptr, listed);
    EXPECT_EQ("Walls", listed->GetName());
    EXPECT_EQ("Group", listed->GetCategory());
    EXPECT_EQ("guid-w:guid-f:dump-1", listed->GetIdTriple());
    EXPECT_TRUE(listed->IsShared());
    EXPECT_EQ(folder, listed->GetParentKey());
    EXPECT_EQ("guid-Walls", listed->GetItemGuid());
    EXPECT_EQ("alice", listed->GetOwner());
    // The same stored row has to answer differently per reader: the owner is alice for both, but
    // only alice's client may call it hers.
    EXPECT_EQ(reader == &alice, listed->IsMine());
    ASSERT_TRUE(listed->GetCreateTime() && listed->GetUpdateTime());
    // Compares the time the creator was given with the one each reader lists, so it must survive
    // storage without losing precision.
    EXPECT_EQ(0, DateTime::Compare(*header->GetCreateTime(), *listed->GetCreateTime()));
    EXPECT_EQ("Clustrel", listed->GetModuleName());
  }

  // An update stores the changeable fields and moves the update time only.
  auto change = alice.Find(header->GetKey());
  change->SetName("Walls 2");
  change->SetIsShared(false);
  // An empty key is the way to say that an item has no parent. It replaces the folder key set at
  // creation.
  change->SetParentKey({});
  change->SetIdTriple("guid-w:guid-f:dump-2");
  ASSERT_TRUE(alice.Update(change).success);
  // Read again with no Sync in between, so the update has to reach alice's own cache as part of
  // the call.
  auto stored = alice.Find(header->GetKey());
  EXPECT_EQ("Walls 2", stored->GetName());
  EXPECT_FALSE(stored->IsShared());
  EXPECT_EQ(QoInstanceKey(), stored->GetParentKey());
  EXPECT_EQ("guid-w:guid-f:dump-2", stored->GetIdTriple());
  EXPECT_EQ("guid-Walls", stored->GetItemGuid());
  EXPECT_EQ(0, DateTime::Compare(*header->GetCreateTime(), *stored->GetCreateTime()));
  // Equal times are accepted because create and update may fall within the same clock tick.
  EXPECT_GE(DateTime::Compare(*stored->GetUpdateTime(), *header->GetUpdateTime()), 0);
}

TEST_P(SharingClientTwoUsers, FilesAreKeptReplacedAndRemoved) {
  Json::Value file;
  // Markup with quotes and an entity, and the largest unsigned 64-bit number inside a string, must
  // come back character for character. Reading that number as a double would change its digits.
  file["GroupData"] = "<Root Name=\"a &amp; b\"><Selection Id=\"18446744073709551615\"/></Root>";
  file["LastDumpId"] = "0f8fad5b-d9cb-469f-a165-70867728950e";
  // 1.5 has an exact binary form, so comparing the whole value with == is reliable after a trip
  // through text.
  file["Nested"]["List"].append(1.5);
  file["Nested"]["Text"] = "quote \" backslash \\ nul-free \xE2\x9C\x93";
  auto header = alice.NewHeader("g", "Group", true);
  ASSERT_TRUE(alice.Create(header, file).success);

  // A fresh header that knows only the key, so the file data it ends up with must come from
  // LoadFile and not from the header used to create the item.
  auto reader = alice.HeaderFor(header->GetKey());
  ASSERT_TRUE(alice.LoadFile(reader).success);
  EXPECT_EQ(file, reader->GetFileData());

  // An update without a file leaves the file alone.
  ASSERT_TRUE(alice.Update(alice.HeaderFor(header->GetKey(), "g2", true)).success);
  ASSERT_TRUE(alice.LoadFile(reader).success);
  EXPECT_EQ(file, reader->GetFileData());

  // A copy with one member changed. Finding the old nested members next to the new dump id shows
  // that the file was replaced as a whole.
  Json::Value next = file;
  next["LastDumpId"] = "dump-2";
  ASSERT_TRUE(alice.UpdateWithFile(alice.HeaderFor(header->GetKey(), "g2", true), next).success);
  ASSERT_TRUE(bob.client.Sync().success);
  auto bobs = bob.HeaderFor(header->GetKey());
  ASSERT_TRUE(bob.LoadFile(bobs).success);
  EXPECT_EQ(next, bobs->GetFileData());

  // A null file removes it: the item is still read, with no file.
  ASSERT_TRUE(alice.UpdateWithFile(alice.HeaderFor(header->GetKey(), "g2", true), Json::Value()).success);
  ASSERT_TRUE(alice.LoadFile(reader).success);
  // The reader still carried the earlier file from its last load, so a null here also shows that
  // loading clears old data.
  EXPECT_TRUE(reader->GetFileData().isNull());
}

// A file that another host wrote into the store as it liked is read as
// hostile input: what cannot be read fails the load with a reason.
TEST_F(SharingClientOnDirectory, AFileThatCannotBeReadFailsItsLoadWithAReason) {
  // Each case pairs the text put into the store with the part of the error that explains it. The
  // two deep texts are well-formed JSON, so only their depth can make them fail.
  struct Case {
    char const* name;
    std::string text;
    char const* reason;
  } const cases[] = {
      {"arrays 20000 deep", std::string(20000, '[') + std::string(20000, ']'), "nested deeper than 1000 levels"},
      {"objects 20000 deep", [] {
         // Builds 20000 opening objects, each the value of the one before, then the innermost 1
         // and as many closing braces. A lambda is used because the text needs a loop inside an
         // initializer.
         std::string text;
         for (int i = 0; i < 20000; ++i) text += "{\"a\":";
         return text + "1" + std::string(20000, '}');
       }(), "nested deeper than 1000 levels"},
      {"no JSON", "GroupData=<Root/>", "Syntax error"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    Json::Value file;
    file["LastDumpId"] = "d";
    auto header = alice.NewHeader(c.name, "Group", true);
    ASSERT_TRUE(alice.Create(header, file).success);
    // Writes past the client, straight into the SQLite file, because the client's own calls take a
    // Json::Value and could not store such text.
    ASSERT_TRUE(WriteItemFileText(dir.Sub("store") + "/" + Tamsync::SqliteItemStore::FILE_NAME,
                                  header->GetKey().GetInstanceId(), c.text));
    // Bob first meets this item after the text was changed, so his sync brings over the altered
    // file. The sync itself must still succeed: bad text in one file may fail only the load of
    // that file.
    ASSERT_TRUE(bob.client.Sync().success);
    auto bobs = bob.HeaderFor(header->GetKey());
    Tamsync::SharingResult const loaded = bob.LoadFile(bobs);
    EXPECT_FALSE(loaded.success);
    EXPECT_NE(Utf8String::npos, loaded.error.find("is not JSON")) << loaded.error;
    EXPECT_NE(Utf8String::npos, loaded.error.find(c.reason)) << loaded.error;
    EXPECT_TRUE(bobs->GetFileData().isNull());
  }
  // A file within the limit still reads.
  std::string deepest;
  // 998 arrays around one object make 999 nested containers, and the string inside is the
  // thousandth value, so the text stays within the limit of 1000.
  for (int i = 0; i < 998; ++i) deepest += "[";
  deepest += "{\"LastDumpId\": \"d\"}" + std::string(998, ']');
  auto header = alice.NewHeader("deep but readable", "Group", true);
  ASSERT_TRUE(alice.Create(header, Json::Value()).success);
  ASSERT_TRUE(WriteItemFileText(dir.Sub("store") + "/" + Tamsync::SqliteItemStore::FILE_NAME,
                                header->GetKey().GetInstanceId(), deepest));
  ASSERT_TRUE(bob.client.Sync().success);
  auto bobs = bob.HeaderFor(header->GetKey());
  ASSERT_TRUE(bob.LoadFile(bobs).success);
  // Walks down by pointer to avoid copying the nested value at each level. The isArray check ends
  // the walk early if the result is shallower than expected, and the comparison below then fails.
  Json::Value const* inner = &bobs->GetFileData();
  for (int i = 0; i < 998 && inner->isArray(); ++i) inner = &(*inner)[0];
  EXPECT_EQ("d", (*inner)["LastDumpId"].asString());
}

TEST(SharingWorker, WorkThatThrowsFailsItsTaskWithOneLogLine) {
  // Capturing starts before the worker exists and ends after it is gone, so no line the worker
  // logs can slip past.
  HostLogging::Capture log;
  Tamsync::SharingWorker worker;
  auto thrown = worker.Run<Tamsync::SharingResult>([]() -> Tamsync::SharingResult { throw std::runtime_error("bad row"); });
  // An int is not a std::exception and has no message, so the worker needs a catch-all with a
  // fixed text. The other result type shows that a failed listing also leaves its items unset.
  auto unknown = worker.Run<Tamsync::CachedItemsResult>([]() -> Tamsync::CachedItemsResult { throw 7; });
  // Queued behind two tasks that threw: it succeeds only if the exceptions did not end the worker.
  auto fine = worker.Run<Tamsync::SharingResult>([] { return Tamsync::SharingResult{true, {}}; });
  EXPECT_FALSE(thrown.GetResult().success);
  EXPECT_EQ("the call ended with an exception: bad row", thrown.GetResult().error);
  EXPECT_FALSE(unknown.GetResult().success);
  EXPECT_FALSE(unknown.GetResult().items.has_value());
  EXPECT_EQ("the call ended with an exception: an unknown exception", unknown.GetResult().error);
  EXPECT_TRUE(fine.GetResult().success);
  // Read after GetResult has waited for all three tasks. The exact comparison fixes the order of
  // the two lines and rules out a third one for the task that succeeded.
  std::vector<Utf8String> lines;
  for (HostLogging::Line const& line : log.Lines()) lines.push_back(line.Format());
  EXPECT_EQ((std::vector<Utf8String>{
                "ERROR Tamsync.SharingClient: SharingClient worker: the call ended with an exception: bad row",
                "ERROR Tamsync.SharingClient: SharingClient worker: the call ended with an exception: an unknown "
                "exception"}),
            lines);
}

TEST_P(SharingClientTwoUsers, CategoryAndOwnerNarrowTheListing) {
  alice.Make("group a", true);
  ASSERT_TRUE(alice.Create(alice.NewHeader("folder a", "Folder", true)).success);
  bob.Make("group b", true);
  // Brings bob's item into alice's cache. Without it the listings below would hold only her own
  // items.
  ASSERT_TRUE(alice.client.Sync().success);
  EXPECT_EQ((std::set<Utf8String>{"group a", "group b"}), alice.Names("Group"));
  EXPECT_EQ((std::set<Utf8String>{"folder a"}), alice.Names("Folder"));
  std::set<Utf8String> bobs;
  // An empty category or owner does not narrow the listing, so this asks for bob's items in any
  // category. Names takes no owner, hence the loop over List.
  for (auto const& header : alice.List("", "bob")) bobs.insert(header->GetName());
  EXPECT_EQ((std::set<Utf8String>{"group b"}), bobs);
}

TEST_P(SharingClientTwoUsers, OthersChangesReachTheCacheOnlyThroughSync) {
  bob.Names();   // bob's cache starts out filled
  QoInstanceKey shared = alice.Make("shared", true);
  // Listing reads bob's cache, which was filled before alice created the item, so it is still
  // empty here.
  EXPECT_TRUE(bob.Names().empty());
  ASSERT_TRUE(bob.client.Sync().success);
  EXPECT_EQ((std::set<Utf8String>{"shared"}), bob.Names());
  // Once alice takes it back, bob's next sync forgets it, file and all.
  auto unshare = alice.HeaderFor(shared, "shared");
  unshare->SetIsShared(false);
  ASSERT_TRUE(alice.Update(unshare).success);
  ASSERT_TRUE(bob.client.Sync().success);
  EXPECT_TRUE(bob.Names().empty());
  // Knowing the key is not enough: once the sync has dropped the item from bob's cache, its file
  // cannot be loaded either.
  EXPECT_FALSE(bob.LoadFile(bob.HeaderFor(shared)).success);
}

TEST_P(SharingClientTwoUsers, SyncCallsModulesOnlyWhenOthersChangedSomethingVisible) {
  // Fills both caches first, so that the first step is not mixed up with the initial fill.
  alice.Names();
  bob.Names();
  struct Step {
    char const* what;
    std::function<void()> act;
    bool bobHears, aliceHears;
  };
  // Captured by reference: the second step sets it and later steps read it when they run. The
  // steps therefore build on each other and cannot be reordered or run alone.
  QoInstanceKey key;
  auto header = [&](char const* name, bool shared) { return alice.HeaderFor(key, name, shared); };
  // Bob hears when a shared item appears, changes or disappears for him. Unsharing counts as
  // disappearing, so it is news, while the rename from s2 to s3 made in private is not.
  Step const steps[] = {
      {"nothing happened", [] {}, false, false},
      {"alice creates a shared item", [&] { key = alice.Make("s", true); }, true, false},
      {"alice renames it", [&] { EXPECT_TRUE(alice.Update(header("s2", true)).success); }, true, false},
      {"alice creates a private item", [&] { alice.Make("p", false); }, false, false},
      {"bob creates his own item", [&] { bob.Make("b", true); }, false, true},
      {"alice unshares the shared one", [&] { EXPECT_TRUE(alice.Update(header("s2", false)).success); }, true, false},
      {"alice changes it while private", [&] { EXPECT_TRUE(alice.Update(header("s3", false)).success); }, false, false},
      {"alice shares it again", [&] { EXPECT_TRUE(alice.Update(header("s3", true)).success); }, true, false},
      {"alice deletes it", [&] { EXPECT_TRUE(alice.Delete(alice.HeaderFor(key)).success); }, true, false},
  };
  for (auto const& step : steps) {
    SCOPED_TRACE(step.what);
    // Taken before the step acts, so a callback caused by the step itself rather than by the sync
    // would also upset the counts.
    int bobBefore = bob.module->syncs, aliceBefore = alice.module->syncs;
    step.act();
    auto bobSync = bob.client.Sync();
    ASSERT_TRUE(bobSync.success) << bobSync.error;
    EXPECT_EQ(step.bobHears, bobSync.changed);
    // The reported flag and the callback have to agree: the module is called once when changed is
    // true and not at all otherwise.
    EXPECT_EQ(bobBefore + (step.bobHears ? 1 : 0), bob.module->syncs);
    // Alice hears of bob's change, never of her own.
    auto aliceSync = alice.client.Sync();
    ASSERT_TRUE(aliceSync.success);
    EXPECT_EQ(aliceBefore + (step.aliceHears ? 1 : 0), alice.module->syncs);
  }
}

TEST_P(SharingClientTwoUsers, EveryRegisteredModuleHearsOfASyncOnce) {
  auto second = std::make_shared<sharingtest::CountingModule>();
  bob.client.RegisterSharingModule(second);
  // Registering the same module a second time must not add a second callback, as the count of one
  // below shows.
  bob.client.RegisterSharingModule(second);
  bob.Names();
  alice.Make("s", true);
  ASSERT_TRUE(bob.client.Sync().changed);
  EXPECT_EQ(1, bob.module->syncs);
  EXPECT_EQ(1, second->syncs);
}

TEST_P(SharingClientTwoUsers, AnUnregisteredModuleHearsNothingMore) {
  auto second = std::make_shared<sharingtest::CountingModule>();
  auto never = std::make_shared<sharingtest::CountingModule>();
  bob.client.RegisterSharingModule(second);
  bob.client.UnregisterSharingModule(second);
  bob.client.UnregisterSharingModule(never);   // not held: nothing happens
  // Only the module that the UserClient constructor registered is left.
  EXPECT_EQ((std::vector<std::shared_ptr<Tamsync::SharingModuleBase>>{bob.module}), bob.client.RegisteredModules());

  bob.Names();
  alice.Make("s", true);
  ASSERT_TRUE(bob.client.Sync().changed);
  auto settings = bob.client.GetSettings();
  // settings is a copy, so nothing changes in the client until Configure is called with it.
  settings.userId = "carol";
  bob.client.Configure(settings);
  // The removed module stays at zero for both kinds of callback. For the one still held, a change
  // of user counts as a reset and not as another sync.
  EXPECT_EQ(1, bob.module->syncs);
  EXPECT_EQ(1, bob.module->resets);
  EXPECT_EQ(0, second->syncs);
  EXPECT_EQ(0, second->resets);
}

TEST_F(SharingClientOnDirectory, ChangingUserResetsModulesAndTheView) {
  // Both items are private, so each can be listed only by its owner, and the names tell whose view
  // is being read.
  alice.Make("mine", false);
  bob.Make("bobs", false);
  auto settings = alice.client.GetSettings();
  settings.userId = "bob";
  alice.client.Configure(settings);
  EXPECT_EQ(1, alice.module->resets);
  // The object is still called alice, but its client now acts for bob. His private item is listed
  // without a Sync, and her own is gone.
  EXPECT_EQ((std::set<Utf8String>{"bobs"}), alice.Names());
  alice.client.Configure(settings);   // the same settings again change nothing
  EXPECT_EQ(1, alice.module->resets);
}

TEST(SharingClientUnconfigured, EveryCallFailsWithAReason) {
  Tamsync::LocalSharingClient client;
  auto module = std::make_shared<sharingtest::CountingModule>();
  auto header = std::make_shared<Tamsync::SharingHeader>("", module);
  auto listing = client.GetCachedItems(module, "", "");
  // Waiting on a call that was refused must return, with the task marked as done, instead of
  // hanging.
  listing.Wait();
  EXPECT_TRUE(listing.IsDone());
  EXPECT_FALSE(listing.GetResult().success);
  EXPECT_FALSE(listing.GetResult().items.has_value());
  EXPECT_NE(Utf8String::npos, listing.GetResult().error.find("not configured"));
  EXPECT_FALSE(client.CreateItem(header, Json::Value()).GetResult().success);
  EXPECT_FALSE(client.Sync().success);
  // A task that never started reports failure instead of blocking.
  EXPECT_FALSE(Tamsync::SharingTask().GetResult().success);

  TempDir dir;
  // With a directory but an empty user the client is still not usable, and the reason moves on to
  // the missing user.
  client.Configure(Tamsync::DirectorySettings(dir.Sub("store"), ""));
  EXPECT_NE(Utf8String::npos, client.GetCachedItems(module, "", "").GetResult().error.find("signed-in"));
}

// After each store write that fails, the store is as it was before the call and
// passes its integrity check; the client goes on working afterwards.
TEST(SharingClientStoreFaults, AFailedWriteLeavesTheStoreAsItWas) {
  // The five operations below give indexes 0 to 4, one for each round's failure. The sixth round
  // plans a failure that is never reached, so there all of them must succeed.
  for (int afterOk = 0; afterOk < 6; ++afterOk) {
    SCOPED_TRACE(afterOk);
    TempDir dir;
    UserClient alice(dir.Sub("store"), "alice");
    // nth counts from one: with afterOk at 2 the third store commit fails, which is the rename at
    // index 2.
    alice.client.FailWrites({.nth = afterOk + 1, .only = WriteSite::StoreCommit});
    Json::Value file;
    file["LastDumpId"] = "d";
    std::vector<std::function<Tamsync::SharingResult()>> operations;
    QoInstanceKey first, second;
    // Stores the key only on success. When a create is the call that fails, its repeat sets the
    // key, so the later operations still have an item to work on.
    auto create = [&](char const* name, QoInstanceKey& key) {
      auto header = alice.NewHeader(name, "Group", true);
      auto result = alice.Create(header, file);
      if (result.success) key = header->GetKey();
      return result;
    };
    operations.push_back([&] { return create("one", first); });
    operations.push_back([&] { return create("two", second); });
    operations.push_back([&] { return alice.Update(alice.HeaderFor(first, "one renamed")); });
    operations.push_back([&] { return alice.UpdateWithFile(alice.HeaderFor(second, "two changed"), Json::Value("x")); });
    operations.push_back([&] { return alice.Delete(alice.HeaderFor(first)); });

    int failures = 0;
    for (size_t i = 0; i < operations.size(); ++i) {
      // A separate client for the same user records the list before each call, and another reads
      // it after a failure, so the comparison does not lean on state held in alice's client
      // object.
      UserClient before(dir.Sub("store"), "alice");
      auto expected = before.Names();
      auto result = operations[i]();
      if (result.success) continue;
      ++failures;
      EXPECT_EQ(afterOk, int(i));
      UserClient after(dir.Sub("store"), "alice");
      EXPECT_EQ(expected, after.Names());
      EXPECT_EQ("ok", alice.client.StoreIntegrityCheck());
      // The same call goes through once the fault is spent.
      EXPECT_TRUE(operations[i]().success);
    }
    // For example, afterOk 4 fails only the delete and counts one failure, while afterOk 5 counts
    // none.
    EXPECT_EQ(afterOk < int(operations.size()) ? 1 : 0, failures);
  }
}

}  // namespace
