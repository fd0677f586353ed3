// The store's access rules, seen from one user over the four kinds of items:
// own or another's, shared or not, for listing, updating, deleting and reading the
// file. A refused call fails its task and changes nothing in the store. And
// what the store tells each user of the items that went. Both stores keep
// the same contract, so every test here runs against each.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "sharinghost/SharingFixture.h"
#include "sharinghost/StoreBackends.h"

namespace {

using sharingtest::Backend;
using sharingtest::TestStore;
using sharingtest::UserClient;

enum class Item { OwnShared, OwnUnshared, OthersShared, OthersUnshared };

char const* NameOf(Item item) {
  switch (item) {
    case Item::OwnShared: return "alice shared";
    case Item::OwnUnshared: return "alice private";
    case Item::OthersShared: return "bob shared";
    case Item::OthersUnshared: return "bob private";
  }
  return "";
}

class SharingAccess : public sharingtest::StoreContract {
 protected:
  void SetUp() override {
    StoreContract::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    Json::Value file;
    file["GroupData"] = "<Root/>";
    file["LastDumpId"] = "d1";
    keys[Item::OwnShared] = alice.Make(NameOf(Item::OwnShared), true, file);
    keys[Item::OwnUnshared] = alice.Make(NameOf(Item::OwnUnshared), false, file);
    keys[Item::OthersShared] = bob.Make(NameOf(Item::OthersShared), true, file);
    keys[Item::OthersUnshared] = bob.Make(NameOf(Item::OthersUnshared), false, file);
    for (auto const& [item, key] : keys) ASSERT_NE(0u, key.GetInstanceId()) << NameOf(item);
    ASSERT_TRUE(alice.client.Sync().success);
  }

  // Bob's items as an independent reader (a third client of bob's) finds them in the store.
  std::set<Utf8String> StoredNamesOfBob() {
    UserClient reader(store.For("bob", "bob's other machine"));
    std::set<Utf8String> names;
    for (auto const& header : reader.List("", "bob")) names.insert(header->GetName());
    return names;
  }

  UserClient alice{store.For("alice")};
  UserClient bob{store.For("bob")};
  std::map<Item, QoInstanceKey> keys;
};

TEST_P(SharingAccess, ListingShowsOwnItemsAndOthersSharedOnes) {
  EXPECT_EQ((std::set<Utf8String>{"alice shared", "alice private", "bob shared"}), alice.Names());
  for (auto const& header : alice.List()) {
    SCOPED_TRACE(header->GetName());
    bool own = header->GetName().starts_with("alice");
    EXPECT_EQ(own, header->IsMine());
    EXPECT_EQ(own ? "alice" : "bob", header->GetOwner());
  }
}

TEST_P(SharingAccess, OnlyTheOwnerChangesOrDeletesAndOnlyVisibleFilesAreRead) {
  struct Case {
    Item item;
    bool update, updateFile, remove, file;
  };
  Case const cases[] = {
      {Item::OwnShared, true, true, true, true},
      {Item::OwnUnshared, true, true, true, true},
      {Item::OthersShared, false, false, false, true},
      {Item::OthersUnshared, false, false, false, false},
  };
  Json::Value replacement;
  replacement["GroupData"] = "<Root Name=\"overwritten\"/>";
  replacement["LastDumpId"] = "d2";
  for (auto const& c : cases) {
    SCOPED_TRACE(NameOf(c.item));
    QoInstanceKey key = keys[c.item];
    auto reader = alice.HeaderFor(key);
    auto file = alice.LoadFile(reader);
    EXPECT_EQ(c.file, file.success) << file.error;
    if (c.file) {
      EXPECT_EQ("d1", reader->GetFileData()["LastDumpId"].asString());
    }

    auto renamed = alice.HeaderFor(key, "renamed");
    auto update = alice.Update(renamed);
    EXPECT_EQ(c.update, update.success) << update.error;
    auto overwrite = alice.UpdateWithFile(alice.HeaderFor(key, "overwritten"), replacement);
    EXPECT_EQ(c.updateFile, overwrite.success) << overwrite.error;
    auto removal = alice.Delete(alice.HeaderFor(key));
    EXPECT_EQ(c.remove, removal.success) << removal.error;
  }
  // Nothing of bob's moved: both his items are there under their names, and the
  // shared one still has its file.
  EXPECT_EQ((std::set<Utf8String>{"bob shared", "bob private"}), StoredNamesOfBob());
  auto shared = bob.HeaderFor(keys[Item::OthersShared]);
  ASSERT_TRUE(bob.LoadFile(shared).success);
  EXPECT_EQ("d1", shared->GetFileData()["LastDumpId"].asString());
  // And alice's own items are gone.
  EXPECT_EQ((std::set<Utf8String>{"bob shared"}), alice.Names());
}

TEST_P(SharingAccess, RefusalsTellAnInvisibleItemFromAnotherUsersOne) {
  auto visible = alice.Update(alice.HeaderFor(keys[Item::OthersShared]));
  auto invisible = alice.Update(alice.HeaderFor(keys[Item::OthersUnshared]));
  auto missing = alice.Update(alice.HeaderFor({alice.client.GetItemClassId(), 999999}));
  EXPECT_NE(Utf8String::npos, visible.error.find("only the owner"));
  // Another user's private item is answered like one that does not exist.
  EXPECT_EQ(invisible.error.substr(0, 12), missing.error.substr(0, 12));
  EXPECT_NE(Utf8String::npos, invisible.error.find("there is no"));
}

TEST_P(SharingAccess, AnItemCannotBeMadeOutInAnotherUsersName) {
  auto forged = std::make_shared<Tamsync::SharingHeader>("bob", alice.module);
  forged->SetName("forged");
  forged->SetCategory("Group");
  forged->SetIsShared(true);
  EXPECT_FALSE(alice.Create(forged).success);
  EXPECT_EQ((std::set<Utf8String>{"bob shared", "bob private"}), StoredNamesOfBob());
}

TEST_P(SharingAccess, KeysOfAnotherClassOrOfNoItemAreRefused) {
  QoInstanceKey const keysRefused[] = {
      {0, keys[Item::OwnShared].GetInstanceId()},   // a never-exported group's kind of key
      {alice.client.GetItemClassId() + 1, keys[Item::OwnShared].GetInstanceId()},
      {alice.client.GetItemClassId(), 0},
  };
  for (auto key : keysRefused) {
    SCOPED_TRACE(key.GetClassId());
    EXPECT_FALSE(alice.Update(alice.HeaderFor(key)).success);
    EXPECT_FALSE(alice.Delete(alice.HeaderFor(key)).success);
    EXPECT_FALSE(alice.LoadFile(alice.HeaderFor(key)).success);
  }
  EXPECT_EQ((std::set<Utf8String>{"alice shared", "alice private", "bob shared"}), alice.Names());
}

INSTANTIATE_TEST_SUITE_P(Backends, SharingAccess, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         sharingtest::BackendName);

}  // namespace

namespace {

// What alice did to her item, and whether the store then tells each user it is gone.
struct GoneCase {
  char const* name;
  std::vector<char const*> steps;   // "share", "unshare", "delete", in order
  char const* forAlice;             // "deleted", "unshared" or "" (not gone)
  char const* forBob;
};

// The store tells an item that went (deleted, or no longer shared by its owner)
// from one a user merely does not see: only the first may take a user's copy.
class SharingGoneItems : public sharingtest::StoreContract {};

TEST_P(SharingGoneItems, TheStoreTellsItemsThatWentFromItemsOutOfSight) {
  GoneCase const cases[] = {
      {"never shared", {}, "", ""},
      {"shared", {"share"}, "", ""},
      {"shared, then unshared", {"share", "unshare"}, "", "unshared"},
      {"unshared, then shared again", {"share", "unshare", "share"}, "", ""},
      {"shared, then deleted", {"share", "delete"}, "deleted", "deleted"},
      {"deleted, never shared", {"delete"}, "deleted", ""},
      {"unshared, then deleted", {"share", "unshare", "delete"}, "deleted", "deleted"},
  };
  UserClient alice(store.For("alice"));
  UserClient bob(store.For("bob"));
  std::map<uint64_t, GoneCase const*> byId;
  for (GoneCase const& c : cases) {
    auto header = alice.NewHeader(c.name);
    ASSERT_TRUE(alice.Create(header).success) << c.name;
    byId[header->GetKey().GetInstanceId()] = &c;
    for (Utf8String const step : c.steps) {
      if (step == "delete") {
        ASSERT_TRUE(alice.Delete(header).success) << c.name;
      } else {
        header->SetIsShared(step == "share");
        ASSERT_TRUE(alice.Update(header).success) << c.name;
      }
    }
  }
  auto goneFor = [&](UserClient& user) {
    std::map<uint64_t, Utf8String> gone;
    Tamsync::GoneItemsTask const task = user.client.GetGoneItems(user.module);
    EXPECT_TRUE(task.GetResult().success) << task.GetResult().error;
    for (Tamsync::GoneItem const& item : task.GetResult().items) {
      EXPECT_EQ("alice", item.header->GetOwner());
      EXPECT_EQ(byId[item.header->GetKey().GetInstanceId()]->name, item.header->GetName());
      EXPECT_EQ("guid-" + item.header->GetName() + "::", item.header->GetIdTriple());
      gone[item.header->GetKey().GetInstanceId()] = item.reason == Tamsync::GoneReason::Deleted ? "deleted" : "unshared";
    }
    return gone;
  };
  std::map<uint64_t, Utf8String> const forAlice = goneFor(alice), forBob = goneFor(bob);
  for (auto const& [id, c] : byId) {
    SCOPED_TRACE(c->name);
    EXPECT_EQ(c->forAlice, forAlice.contains(id) ? forAlice.at(id) : "");
    EXPECT_EQ(c->forBob, forBob.contains(id) ? forBob.at(id) : "");
  }
  // Another store knows nothing of them.
  TestStore other(GetParam());
  UserClient elsewhere(other.For("alice"));
  Tamsync::GoneItemsTask const none = elsewhere.client.GetGoneItems(elsewhere.module);
  EXPECT_TRUE(none.GetResult().success) << none.GetResult().error;
  EXPECT_TRUE(none.GetResult().items.empty());
}

INSTANTIATE_TEST_SUITE_P(Backends, SharingGoneItems, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         sharingtest::BackendName);

}  // namespace
