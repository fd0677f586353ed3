// Each kind of failure inside the sharing client reaches the caller as a failed
// task whose error is the failure's message, with exactly one error line naming
// the call and saying the same.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <vector>

#include "Host/KynClientFx/HostLogging.h"
#include "sharinghost/SharingFixture.h"

namespace {

using sharingtest::TempDir;
using sharingtest::UserClient;

// What one row produced and what it should say. Only the common result is kept, so a row that gets
// a listing has to check its items itself.
struct Outcome {
  Tamsync::SharingResult result;
  Utf8String expected;   // the error, or its start when the row says so
};

class SharingFailureAnswer : public ::testing::Test {
 protected:
  // Alice syncs so that bob's item is in her cache. Her attempt to delete it is then refused for
  // its owner, not because the item is unknown.
  void SetUp() override {
    bobsItem = bob.Make("bob shared", true);
    ASSERT_NE(0u, bobsItem.GetInstanceId());
    ASSERT_TRUE(alice.client.Sync().success);
  }
  // Also runs when a test stops at a failed assertion, so no planned failure is left on the
  // client.
  void TearDown() override { alice.client.ClearFaults(); }

  // Uses the client's real class id, so such a key passes the class check and fails only on its
  // instance id.
  QoInstanceKey ItemKey(uint64_t id) const { return {alice.client.GetItemClassId(), id}; }

  TempDir dir;
  UserClient alice{dir.Sub("store"), "alice"};
  UserClient bob{dir.Sub("store"), "bob"};
  QoInstanceKey bobsItem;
};

TEST_F(SharingFailureAnswer, EveryFailureKindFailsItsTaskWithItsMessageInOneLine) {
  struct Row {
    char const* kind;
    // The method name as it must appear in the log line, which is put together from it below.
    char const* call;
    std::function<Outcome()> run;
    bool wholeMessage = true;
  };
  Row const rows[] = {
      {"refused: no store directory", "CreateItem",
       [&] {
         Tamsync::LocalSharingClient unconfigured(Tamsync::DirectorySettings("", "alice"));
         return Outcome{unconfigured.CreateItem(alice.NewHeader("x"), Json::Value()).GetResult(),
                        "sharing is not configured: no store directory"};
       }},
      {"refused: nobody signed in", "GetCachedItems",
       [&] {
         Tamsync::LocalSharingClient anonymous(Tamsync::DirectorySettings(dir.Sub("store"), ""));
         Tamsync::CachedItemsResult listed = anonymous.GetCachedItems(alice.module, "", "").GetResult();
         EXPECT_FALSE(listed.items.has_value());
         return Outcome{listed, "sharing is not configured: no signed-in user"};
       }},
      {"refused: another user's item", "DeleteItem",
       [&] {
         return Outcome{alice.Delete(alice.HeaderFor(bobsItem)),
                        "only the owner may delete item " + std::to_string(bobsItem.GetInstanceId())};
       }},
      {"bad input: a key of another class", "UpdateItem",
       [&] {
         // Only the class is wrong; the instance id belongs to an item that exists. The refusal
         // must therefore come from the class check.
         QoInstanceKey const foreign(alice.client.GetItemClassId() + 1, bobsItem.GetInstanceId());
         return Outcome{alice.Update(alice.HeaderFor(foreign)), "the header's key is not one of this client's items"};
       }},
      {"not found: an item the cache does not hold", "GetCachedFile",
       [&] { return Outcome{alice.LoadFile(alice.HeaderFor(ItemKey(999999))), "there is no item 999999 in the cache"}; }},
      {"database: a refused store write", "CreateItem",
       [&] {
         alice.client.FailWrites({.only = WriteSite::StoreWrite});
         return Outcome{alice.Create(alice.NewHeader("refused")), "a planned write failure"};
       }},
      {"database: a refused cache write while syncing", "Sync",
       [&] {
         // Gives the sync something to write into alice's cache; without news the planned failure
         // might never be met. It is planned after bob's call, just before the sync.
         EXPECT_NE(0u, bob.Make("bob's second", true).GetInstanceId());
         alice.client.FailWrites({.only = WriteSite::CacheWrite});
         return Outcome{alice.client.Sync(), "a planned write failure in the cache"};
       }},
      {"io: a store directory that cannot be made", "CreateItem",
       [&] {
         // The temporary stream is closed at the end of the statement, so the plain file exists
         // before the client tries to make a directory below it. The system's own reason follows
         // the colon, so this row compares only the start.
         std::ofstream(dir.Sub("plain")) << "a file, not a directory";
         Utf8String const below = dir.Sub("plain") + "/store";
         Tamsync::LocalSharingClient blocked(Tamsync::DirectorySettings(below, "alice"));
         return Outcome{blocked.CreateItem(alice.NewHeader("x"), Json::Value()).GetResult(),
                        "cannot create the store directory " + below + ": "};
       },
       false},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.kind);
    HostLogging::Capture log;
    Outcome const outcome = row.run();
    // Cleared before any expectation, so that a failure planned in one row cannot leak into the
    // next.
    alice.client.ClearFaults();
    EXPECT_FALSE(outcome.result.success);
    // rfind with position 0 can match only at the very start, so a result of 0 means that the
    // error begins with the expected text.
    if (row.wholeMessage)
      EXPECT_EQ(outcome.expected, outcome.result.error);
    else
      EXPECT_EQ(0u, outcome.result.error.rfind(outcome.expected, 0)) << outcome.result.error;
    std::vector<Utf8String> errors;
    for (HostLogging::Line const& line : log.Lines())
      if (line.severity == NativeSeverity::LOG_ERROR) errors.push_back(line.Format());
    // Ends with the error that was actually returned, so log and caller must agree word for word.
    // A vector of one element also rules out a second error line; lines of other severities are
    // ignored.
    EXPECT_EQ((std::vector<Utf8String>{"ERROR Tamsync.SharingClient: SharingClient." + Utf8String(row.call) +
                                       " failed: " + outcome.result.error}),
              errors);
  }
}

}  // namespace
