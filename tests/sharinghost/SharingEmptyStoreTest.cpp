// Emptying a directory store through the client: the store's and the cache's
// files end up holding what a new store's hold, the client starts over from
// them, and a store that cannot be emptied fails the call with a logged reason.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Host/KynClientFx/HostLogging.h"
#include "Host/Tamsync/ItemCache.h"
#include "Host/Tamsync/SqliteItemStore.h"
#include "sharinghost/SharingFixture.h"
#include "support/StoreState.h"

namespace {

using sharingtest::TempDir;
using sharingtest::UserClient;


std::string StoreDump(Utf8String const& directory) {
  return DumpDatabaseFile((std::filesystem::path(directory.c_str()) / Tamsync::SqliteItemStore::FILE_NAME).string());
}

std::string CacheDump(Utf8String const& directory, Utf8String const& user) {
  return DumpDatabaseFile((std::filesystem::path(directory.c_str()) / Tamsync::ItemCache::FileNameFor(user).c_str()).string());
}

// Items of both users, shared, changed, unshared and deleted, so that every
// table of the store and of alice's cache holds rows.
void FillStore(UserClient& alice, UserClient& bob) {
  Json::Value file;
  file["LastDumpId"] = "d";
  QoInstanceKey const kept = alice.Make("kept", true, file);
  QoInstanceKey const deleted = alice.Make("deleted", true, file);
  QoInstanceKey const unshared = alice.Make("unshared", true, file);
  ASSERT_TRUE(bob.Make("bob's", true, file).GetInstanceId() != 0);
  ASSERT_TRUE(kept.GetInstanceId() && deleted.GetInstanceId() && unshared.GetInstanceId());
  ASSERT_TRUE(alice.Update(alice.HeaderFor(kept, "renamed", true)).success);
  ASSERT_TRUE(alice.Delete(alice.HeaderFor(deleted, "deleted", true)).success);
  ASSERT_TRUE(alice.Update(alice.HeaderFor(unshared, "unshared", false)).success);
  ASSERT_TRUE(alice.client.Sync().success);
  ASSERT_EQ(3u, alice.List().size());
}

TEST(SharingEmptyStore, LeavesWhatANewStoreHolds) {
  TempDir dir;
  Utf8String const store = dir.Sub("store"), fresh = dir.Sub("fresh");
  UserClient alice(store, "alice");
  UserClient bob(store, "bob");
  FillStore(alice, bob);
  ASSERT_NE(StoreDump(store), StoreDump(fresh));
  int const resets = alice.module->resets;

  Tamsync::SharingResult const emptied = alice.client.EmptyStore();

  ASSERT_TRUE(emptied.success) << emptied.error;
  EXPECT_EQ(resets + 1, alice.module->resets);
  {
    UserClient newcomer(fresh, "alice");
    EXPECT_TRUE(newcomer.List().empty());   // makes the new store and its cache
  }
  EXPECT_EQ(StoreDump(fresh), StoreDump(store));
  EXPECT_EQ(CacheDump(fresh, "alice"), CacheDump(store, "alice"));
  EXPECT_EQ("ok", alice.client.StoreIntegrityCheck());

  // The client starts over: the items it had seen going is no news, nothing is
  // listed, ids start from the first again, and another user's new item
  // reaches it as a change of others.
  int const syncs = alice.module->syncs;
  ASSERT_TRUE(alice.client.Sync().success);
  EXPECT_EQ(syncs, alice.module->syncs);
  EXPECT_TRUE(alice.List().empty());
  QoInstanceKey const first = alice.Make("first", false);
  UserClient newcomer(fresh, "alice");
  EXPECT_EQ(newcomer.Make("first", false), first);
  ASSERT_TRUE(bob.Make("bob's again", true).GetInstanceId() != 0);
  ASSERT_TRUE(alice.client.Sync().success);
  EXPECT_EQ(syncs + 1, alice.module->syncs);
  EXPECT_EQ((std::set<Utf8String>{"first", "bob's again"}), alice.Names());
}

TEST(SharingEmptyStore, FailedWriteKeepsTheItemsAndIsLogged) {
  struct Case {
    char const* name;
    WriteSite site;
    bool storeKept;   // the store's rows stay (it failed first), else only the cache's
  };
  for (Case const& row : {Case{"store write", WriteSite::StoreWrite, true},
                          Case{"store commit", WriteSite::StoreCommit, true},
                          Case{"cache write", WriteSite::CacheWrite, false},
                          Case{"cache commit", WriteSite::CacheCommit, false}}) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    Utf8String const store = dir.Sub("store");
    UserClient alice(store, "alice");
    UserClient bob(store, "bob");
    FillStore(alice, bob);
    std::string const storeBefore = StoreDump(store), cacheBefore = CacheDump(store, "alice");
    int const resets = alice.module->resets;

    alice.client.FailWrites({.only = row.site});
    HostLogging::Capture capture;
    Tamsync::SharingResult const emptied = alice.client.EmptyStore();
    EXPECT_EQ(1, alice.client.PlannedFailures());
    alice.client.ClearFaults();

    EXPECT_FALSE(emptied.success);
    ASSERT_EQ(1u, capture.Lines().size());
    EXPECT_NE(Utf8String::npos, capture.Lines()[0].text.find("SharingClient.EmptyStore failed")) << capture.Lines()[0].text;
    EXPECT_EQ(resets, alice.module->resets);
    EXPECT_EQ(row.storeKept, StoreDump(store) == storeBefore);
    EXPECT_EQ(cacheBefore, CacheDump(store, "alice"));
    EXPECT_EQ(3u, alice.List().size());
  }
}

TEST(SharingEmptyStore, StoreThatCannotBeOpenedFails) {
  TempDir dir;
  Utf8String const store = dir.Sub("store");
  { std::ofstream(store.c_str()) << "a file where the directory should be"; }
  UserClient alice(store, "alice");
  HostLogging::Capture capture;
  Tamsync::SharingResult const emptied = alice.client.EmptyStore();
  EXPECT_FALSE(emptied.success);
  EXPECT_EQ(1u, capture.Lines().size());
  EXPECT_EQ(0, alice.module->resets);
}

}  // namespace
