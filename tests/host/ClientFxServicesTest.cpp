// The application's services: UI state store, selections per project, the CPU
// pool and the duration type.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "Clustrel/host/ThreadPool.h"
#include "Clustrel/host/UiState.h"
#include "Host/Application/HostApplication.h"
#include "Host/KynClientFx/HostClientApp.h"
#include "Host/KynClientFx/HostCpuPool.h"
#include "Host/KynClientFx/HostLogging.h"
#include "Host/KynClientFx/HostUiState.h"
#include "Host/KynClientFx/SelectionRegistry.h"
#include "Host/KynPlatform/SqliteDb.h"

namespace {

// A parse failure is reported as a failed expectation with the reader's message, and the test then
// goes on.
Json::Value ParseJson(char const* text) {
  Json::Value value;
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  std::string const s(text);
  EXPECT_TRUE(reader->parse(s.data(), s.data() + s.size(), &value, &errors)) << errors;
  return value;
}

TEST(UiState, GetValueGivesStringsAsTheyAreAndOtherValuesAsCompactJson) {
  HostUiState store;
  struct Case {
    char const* json;
    char const* expected;
  };
  // A string loses its quotes and other values become compact JSON. A stored null counts as absent
  // and gives the default, but a stored empty string is a value and gives "".
  for (Case const& c : {Case{"\"user-7\"", "user-7"}, Case{"\"\"", ""}, Case{"12", "12"}, Case{"true", "true"},
                        Case{"2.5", "2.5"}, Case{"{ \"a\" : [1, 2] }", "{\"a\":[1,2]}"}, Case{"null", "dflt"}}) {
    SCOPED_TRACE(c.json);
    // The same key is used for each case, so every SetValue after the first also has to replace
    // the old value.
    store.SetValue("key", ParseJson(c.json));
    EXPECT_EQ(c.expected, store.GetValue("key", "dflt"));
  }
  EXPECT_EQ("dflt", store.GetValue("absent", "dflt"));
  EXPECT_TRUE(store.GetJsonValue("absent").isNull());
  store.SetValue("flag", Json::Value(true));
  EXPECT_EQ(Json::Value(true), store.GetJsonValue("flag"));
  store.Clear();
  EXPECT_EQ("", store.GetValue("flag", ""));
}

// The store is fetched anew for each call, so "alice" comes back only if the calls reach the same
// one. Setting null then acts as a removal.
TEST(UiState, TheApplicationHasOneStore) {
  HostApplication application;
  KynClientFxCommon::AbstractUiState().SetValue("VarnexConnect_UserId", Json::Value("alice"));
  EXPECT_EQ("alice", KynClientFxCommon::AbstractUiState().GetValue("VarnexConnect_UserId", ""));
  KynClientFxCommon::AbstractUiState().SetValue("VarnexConnect_UserId", Json::Value());
  EXPECT_EQ("", KynClientFxCommon::AbstractUiState().GetValue("VarnexConnect_UserId", ""));
}

TEST(Selection, OnePerDatabaseAndTheOpenProjectsByDefault) {
  HostApplication application;
  std::unique_ptr<SqliteDb> a = SqliteDb::Create(":memory:", NvGuid());
  std::unique_ptr<SqliteDb> b = SqliteDb::Create(":memory:", NvGuid());
  ASSERT_TRUE(a && b);
  // Given out of order and compared as a set, so the order of the ids does not matter.
  SelectionRegistry::Of(*a).ReplaceWith({3, 1, 2});
  SelectionRegistry::Of(*b).Add(9);
  EXPECT_EQ((IdSet<KynElementId>{1, 2, 3}), SelectionSetManager::GetManager(*a).GetElements());
  EXPECT_EQ(1u, SelectionRegistry::Of(*b).NumSelected());

  // Without an argument GetManager follows the open project. Addresses are compared, since two
  // empty selections would look equal.
  HostClientApp::App().SetProject(b.get());
  EXPECT_EQ(&SelectionSetManager::GetManager(*b), &SelectionSetManager::GetManager());
  HostClientApp::App().SetProject(nullptr);
  EXPECT_EQ(&SelectionRegistry::NoProjectSelection(), &SelectionSetManager::GetManager());

  SelectionRegistry::Forget(*a);
  EXPECT_EQ(0u, SelectionRegistry::Of(*a).NumSelected());   // a new, empty selection
  SelectionSetManager::GetManager(*b).EmptyAll();
  EXPECT_FALSE(SelectionSetManager::GetManager(*b).IsSelected(9));
  // Looking up a's selection above made a new entry for it. Both are dropped while the databases
  // still exist, as these are destroyed before the application.
  SelectionRegistry::Forget(*a);
  SelectionRegistry::Forget(*b);
}

// Each of the 12 tasks adds one and queues a follow-up that adds one more, hence 24.
TEST(CpuPool, WaitForIdleWaitsForQueuedAndFollowUpWork) {
  HostThreadPool& pool = HostCpuPool();
  std::atomic<int> done{0};
  for (int i = 0; i < 12; ++i)
    pool.Enqueue([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      // Work queued by running work counts too.
      HostCpuPool().Enqueue([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ++done;
      });
      // The follow-up is queued before this task ends, so there is no moment between the two when
      // the pool has nothing to do.
      ++done;
    });
  pool.WaitForIdle();
  EXPECT_EQ(24, done.load());
  pool.WaitForIdle();   // idle already: returns at once
}

TEST(CpuPool, RunsTasksSideBySide) {
  // Two tasks that each wait for the other can only finish on two workers.
  std::mutex mutex;
  std::condition_variable changed;
  int arrived = 0;
  std::atomic<int> metOther{0};
  for (int i = 0; i < 2; ++i)
    HostCpuPool().Enqueue([&] {
      // wait_for gives the lock back while it waits, which lets the second task in to raise
      // arrived to 2.
      std::unique_lock<std::mutex> lock(mutex);
      ++arrived;
      changed.notify_all();
      // The time limit turns a pool with one worker into a failure, not a hang: the first task
      // would time out, the second would find arrived at 2, and metOther would end at 1.
      if (changed.wait_for(lock, std::chrono::seconds(10), [&] { return arrived == 2; })) ++metOther;
    });
  // Must come before the test returns, because the tasks hold references to its locals.
  ThreadPool::GetCpuPool().WaitForIdle();
  EXPECT_EQ(2, metOther.load());
}

TEST(CpuPool, AFailingTaskIsLoggedAndThePoolGoesOn) {
  // Made before the task is queued, so that the log line cannot be missed.
  HostLogging::Capture capture;
  std::atomic<bool> ranAfter{false};
  HostCpuPool().Enqueue([] { throw std::runtime_error("boom"); });
  // Waiting here makes sure the failure is over before the next task is queued.
  ThreadPool::GetCpuPool().WaitForIdle();
  HostCpuPool().Enqueue([&] { ranAfter = true; });
  ThreadPool::GetCpuPool().WaitForIdle();
  EXPECT_TRUE(ranAfter);
  ASSERT_EQ(1u, capture.Lines().size());
  EXPECT_EQ("ERROR KynClientFx.ThreadPool: task failed: boom", capture.Lines()[0].Format());
}

// Only the lower bound is checked, since a sleep may last longer on a loaded machine. The steady
// clock is not moved by changes to the system time.
TEST(NvDuration, SleepsAtLeastItsNanoseconds) {
  auto const start = std::chrono::steady_clock::now();
  NvDuration(10000000).Sleep();   // 10 ms
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(10));
  EXPECT_EQ(10000000, NvDuration(10000000).Nanoseconds());
}

}  // namespace
