// The visibility adapter the host hands over through ClxHelper, and the host's
// own adapter fed by "Host.Display".
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "Clustrel/dispatch/ClxDisplayedElements.h"
#include "Clustrel/dispatch/ClxHelper.h"
#include "Host/KynClientFx/HostVisibilityAdapter.h"
#include "support/ProjectFixture.h"

namespace {

// An adapter that always shows the same ids and counts its calls.
class FixedAdapter : public ClxVisibilityAdapter {
 public:
  explicit FixedAdapter(IdSet<KynElementId> ids) : m_ids(std::move(ids)) {}
  // Adds to the caller's set and leaves what is already in it, as the host's own adapter does.
  void GetDisplayedElements(IdSet<KynElementId>& ids) override {
    ++calls;
    ids.insert(m_ids.begin(), m_ids.end());
  }
  int calls = 0;

 private:
  IdSet<KynElementId> m_ids;
};

// A parse error is recorded as a test failure but does not stop the test; the value is returned as
// the reader left it.
Json::Value ParseJson(char const* text) {
  Json::Value value;
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  EXPECT_TRUE(reader->parse(text, text + std::strlen(text), &value, &errors)) << errors;
  return value;
}

class ClxHelperTest : public ProjectFixture {
 protected:
  // Later tests must not meet an adapter of this test that is gone.
  void TearDown() override {
    ClxHelper::Initialize(HostVisibility());
    HostVisibility().Clear();
    ProjectFixture::TearDown();
  }
};

TEST(ClxHelperStartTest, NoHelperBeforeTheFirstInitialize) {
  // A fresh process: other tests of this binary may have initialised already.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The statement runs in a child process, where a failed expectation would not reach this one.
  // The exit code carries the result instead: 0 if there was no helper and the set stayed empty,
  // otherwise 1.
  EXPECT_EXIT(
      {
        bool const none = ClxHelper::GetClxHelper() == nullptr;
        IdSet<KynElementId> ids;
        ClxDisplayedElements::Collect(ids);   // before Initialize: nothing displayed
        std::exit(none && ids.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(ClxHelperTest, ALaterInitializeReplacesTheAdapter) {
  FixedAdapter first({11, 12});
  FixedAdapter second({5, 30});
  ClxHelper::Initialize(first);
  ClxHelper* const firstHelper = ClxHelper::GetClxHelper();
  ASSERT_NE(nullptr, firstHelper);
  // Comparing addresses shows that the helper refers to the adapter it was given and not to a
  // copy, so the adapter must live as long as it is in use.
  EXPECT_EQ(&first, &firstHelper->GetVisibilityAdapter());

  ClxHelper::Initialize(second);
  ASSERT_NE(nullptr, ClxHelper::GetClxHelper());
  // The helper is fetched again after the second Initialize, so nothing here relies on firstHelper
  // still being valid.
  EXPECT_EQ(&second, &ClxHelper::GetClxHelper()->GetVisibilityAdapter());
  Answer const answer = Send("Clx.Query.GetDisplayedElements", Json::Value());
  EXPECT_TRUE(answer.success);
  // Json::Value compares the type along with the number, so a signed 5 would not equal the
  // unsigned 5 of the answer. The ids are listed in ascending order, the order of the set.
  Json::Value expected;
  expected["KynElementIds"].append(Json::UInt64(5));   // unsigned, as every id in a response
  expected["KynElementIds"].append(Json::UInt64(30));
  EXPECT_EQ(expected, answer.body);
  EXPECT_EQ(0, first.calls);
  EXPECT_EQ(1, second.calls);
}

TEST(HostVisibilityAdapterTest, TheSceneKeepsDisplayedAndUndisplayedApart) {
  HostVisibilityAdapter adapter;
  // The overlap is settled in favour of the first set, so the undisplayed ids shrink from 2, 7, 9
  // to 2, 9.
  adapter.SetScene({3, 1, 7}, {2, 7, 9});   // 7 in both counts as displayed
  EXPECT_EQ((IdSet<KynElementId>{1, 3, 7}), adapter.Displayed());
  EXPECT_EQ((IdSet<KynElementId>{2, 9}), adapter.Undisplayed());
  EXPECT_EQ((std::map<KynElementId, bool>{{1, true}, {2, false}, {3, true}, {7, true}, {9, false}}), adapter.Scene());
  // The id 100 is there beforehand to show that the adapter adds to the set and does not replace
  // it.
  IdSet<KynElementId> ids = {100};
  adapter.GetDisplayedElements(ids);
  EXPECT_EQ((IdSet<KynElementId>{1, 3, 7, 100}), ids);
  adapter.Clear();
  EXPECT_TRUE(adapter.Scene().empty());
}

TEST(HostVisibilityAdapterTest, DisplayRequestsAreCheckedBeforeTheSceneChanges) {
  struct Case {
    char const* request;
    bool accepted;
    IdSet<KynElementId> displayed;
    IdSet<KynElementId> undisplayed;
  };
  // Member "ids" is required, while "undisplayed" may be missing or null. Ids may be numbers or
  // text, decimal or hexadecimal: "0x1F" gives 31, and a repeated 4 counts once. The largest
  // 64-bit value passes, one more is refused as overflow, and so are 0 and negative numbers. One
  // bad entry refuses the whole request, as with "0x" next to the valid "0x1F".
  Case const cases[] = {
      {R"({"ids": [4, 2, 4], "undisplayed": [8]})", true, {2, 4}, {8}},
      {R"({"ids": ["12", 3]})", true, {3, 12}, {}},
      {R"({"ids": [], "undisplayed": null})", true, {}, {}},
      {R"({"ids": [18446744073709551615]})", true, {18446744073709551615ull}, {}},
      {R"({"undisplayed": [1]})", false, {}, {}},
      {R"({"ids": 5})", false, {}, {}},
      {R"({"ids": [0]})", false, {}, {}},
      {R"({"ids": [-3]})", false, {}, {}},
      {R"({"ids": ["0x1F", "0x"]})", false, {}, {}},
      {R"({"ids": ["0x1F", "0x20"]})", true, {31, 32}, {}},
      {R"({"ids": ["12a"]})", false, {}, {}},
      {R"({"ids": [" 12"]})", false, {}, {}},
      {R"({"ids": ["18446744073709551616"]})", false, {}, {}},
      {R"({"ids": [1], "undisplayed": [true]})", false, {}, {}},
      {R"({"ids": [{"id": 1}]})", false, {}, {}},
      {R"([1, 2])", false, {}, {}},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.request);
    HostVisibilityAdapter adapter;
    // A scene that is not empty tells a refused request, which must leave 77 and 78 in place, from
    // one that wiped the scene.
    adapter.SetScene({77}, {78});
    HostStatus const applied = adapter.ApplyDisplayRequest(ParseJson(c.request));
    Utf8String const& error = applied.Message();
    EXPECT_EQ(c.accepted, applied.IsOk());
    if (c.accepted) {
      EXPECT_TRUE(error.empty());
      // An accepted request replaces the scene and does not add to it: 77 and 78 are gone, even
      // when both lists are empty.
      EXPECT_EQ(c.displayed, adapter.Displayed());
      EXPECT_EQ(c.undisplayed, adapter.Undisplayed());
    } else {
      EXPECT_FALSE(error.empty());
      EXPECT_EQ((std::map<KynElementId, bool>{{77, true}, {78, false}}), adapter.Scene());
    }
  }
}

}  // namespace
