// Rules of the item store that both backends keep: where a user's new and moved
// items may go, and an update based on an older revision refused as a conflict
// instead of overwriting another session's change.
#include <gtest/gtest.h>

#include "sharinghost/SharingFixture.h"
#include "sharinghost/StoreBackends.h"

namespace {

using sharingtest::Backend;
using sharingtest::UserClient;

class StoreRules : public sharingtest::StoreContract {
 protected:
  UserClient alice{store.For("alice")};
  UserClient bob{store.For("bob")};
};

TEST_P(StoreRules, NewItemsGoOnlyToTheTopOrUnderTheUsersOwnItems) {
  QoInstanceKey const own = alice.Make("alice's folder", false);
  QoInstanceKey const bobsShared = bob.Make("bob's shared folder", true);
  QoInstanceKey const bobsPrivate = bob.Make("bob's private folder", false);
  ASSERT_TRUE(own.GetInstanceId() && bobsShared.GetInstanceId() && bobsPrivate.GetInstanceId());
  struct Case {
    char const* under;
    QoInstanceKey parent;
    bool allowed;
  } const cases[] = {
      {"the top level", {}, true},
      {"her own folder", own, true},
      {"bob's shared folder", bobsShared, false},
      {"bob's private folder", bobsPrivate, false},
      {"no item", {alice.client.GetItemClassId(), 999999}, false},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.under);
    auto header = alice.NewHeader(Utf8String("new under ") + c.under, "Group", true, c.parent);
    Tamsync::SharingResult const made = alice.Create(header);
    EXPECT_EQ(c.allowed, made.success) << made.error;
    if (!c.allowed) {
      EXPECT_NE(Utf8String::npos, made.error.find("user's own items")) << made.error;
    }
  }
  ASSERT_TRUE(bob.client.Sync().success);
  EXPECT_EQ((std::set<Utf8String>{"bob's shared folder", "bob's private folder", "new under the top level",
                                   "new under her own folder"}),
            bob.Names());
}

TEST_P(StoreRules, AnItemMovesAnywhereButUnderAnotherUsersItem) {
  QoInstanceKey const own = alice.Make("alice's folder", true);
  QoInstanceKey const bobsShared = bob.Make("bob's shared folder", true);
  QoInstanceKey const item = alice.Make("walls", true);
  ASSERT_TRUE(alice.client.Sync().success);
  struct Case {
    char const* to;
    QoInstanceKey parent;
    bool allowed;
  } const cases[] = {
      {"bob's shared folder", bobsShared, false},
      {"her own folder", own, true},
      // A parent that went away is a stale link the owner mends later.
      {"an item that went", {alice.client.GetItemClassId(), 999999}, true},
      {"the top level", {}, true},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.to);
    auto moved = alice.HeaderFor(item, "walls", true);
    moved->SetParentKey(c.parent);
    Tamsync::SharingResult const update = alice.Update(moved);
    EXPECT_EQ(c.allowed, update.success) << update.error;
    auto stored = alice.Find(item);
    ASSERT_NE(nullptr, stored);
    if (c.allowed) EXPECT_EQ(c.parent, stored->GetParentKey());
    else EXPECT_NE(c.parent, stored->GetParentKey());
  }
}

// Two sessions of one user, each with its own cache (two hosts of alice's).
TEST_P(StoreRules, AnUpdateBasedOnAnOlderRevisionIsRefusedAsAConflict) {
  UserClient second(store.For("alice", "alice's laptop"));
  QoInstanceKey const item = alice.Make("plan", true);
  ASSERT_TRUE(second.client.Sync().success);
  ASSERT_NE(nullptr, second.Find(item));

  ASSERT_TRUE(alice.Update(alice.HeaderFor(item, "plan by the first", true)).success);
  Tamsync::SharingResult const stale = second.Update(second.HeaderFor(item, "plan by the second", true));
  EXPECT_FALSE(stale.success);
  EXPECT_NE(Utf8String::npos, stale.error.find("changed by another session")) << stale.error;
  Json::Value file;
  file["LastDumpId"] = "second";
  EXPECT_FALSE(second.UpdateWithFile(second.HeaderFor(item, "plan by the second", true), file).success);
  ASSERT_TRUE(bob.client.Sync().success);
  EXPECT_EQ((std::set<Utf8String>{"plan by the first"}), bob.Names());

  // Once the second session has seen the change, its update goes through.
  ASSERT_TRUE(second.client.Sync().success);
  Tamsync::SharingResult const fresh = second.Update(second.HeaderFor(item, "plan by the second", true));
  EXPECT_TRUE(fresh.success) << fresh.error;
  ASSERT_TRUE(bob.client.Sync().success);
  EXPECT_EQ((std::set<Utf8String>{"plan by the second"}), bob.Names());
}

INSTANTIATE_TEST_SUITE_P(Backends, StoreRules, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         sharingtest::BackendName);

}  // namespace
