// Two processes on one store: this test binary starts itself again as a helper
// that writes as another user while the test writes too. An environment variable
// turns the started binary into the helper, in a test environment that runs
// before any test and exits the process.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "sharinghost/SharingFixture.h"

extern char** environ;

namespace {

using sharingtest::TempDir;
using sharingtest::UserClient;

char const* const HELPER_VARIABLE = "CLX_SHARING_WRITER";

// "<store directory>|<user>|<count>": creates count shared items named
// "<user> <i>" and exits 0 when every one was stored.
void RunWriterWhenAsked() {
  char const* request = std::getenv(HELPER_VARIABLE);
  if (!request) return;
  std::string text(request);
  size_t first = text.find('|'), second = text.rfind('|');
  if (first == std::string::npos || first == second) _exit(2);
  Utf8String store = text.substr(0, first), user = text.substr(first + 1, second - first - 1);
  int count = std::atoi(text.c_str() + second + 1);
  int failures = 0;
  {
    UserClient writer(store, user);
    for (int i = 0; i < count; ++i)
      if (writer.Make(user + " " + std::to_string(i), true).GetInstanceId() == 0) ++failures;
  }
  _exit(failures == 0 ? 0 : 1);
}

class WriterEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { RunWriterWhenAsked(); }
};

::testing::Environment* const writerEnvironment = ::testing::AddGlobalTestEnvironment(new WriterEnvironment);

pid_t StartWriter(Utf8String const& store, Utf8String const& user, int count) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry; ++entry) environment.emplace_back(*entry);
  environment.push_back(std::string(HELPER_VARIABLE) + "=" + store + "|" + user + "|" + std::to_string(count));
  std::vector<char*> envp;
  for (auto& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  char self[] = "/proc/self/exe";
  // Environments only start when some test is selected; the helper exits first.
  char filter[] = "--gtest_filter=SharingTwoProcesses.*";
  char* argv[] = {self, filter, nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv, envp.data()) != 0) return -1;
  return pid;
}

int WaitFor(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST(SharingTwoProcesses, BothWriteAtOnceAndEachSeesTheOther) {
  TempDir dir;
  Utf8String const store = dir.Sub("store");
  int const count = 40;
  UserClient alice(store, "alice");
  alice.Names();

  pid_t writer = StartWriter(store, "bob", count);
  ASSERT_GT(writer, 0);
  std::set<uint64_t> ids;
  for (int i = 0; i < count; ++i) {
    QoInstanceKey key = alice.Make("alice " + std::to_string(i), true);
    EXPECT_NE(0u, key.GetInstanceId());
    ids.insert(key.GetInstanceId());
  }
  ASSERT_EQ(0, WaitFor(writer));

  auto sync = alice.client.Sync();
  ASSERT_TRUE(sync.success) << sync.error;
  EXPECT_TRUE(sync.changed);
  EXPECT_EQ(1, alice.module->syncs);
  auto listed = alice.List();
  EXPECT_EQ(size_t(2 * count), listed.size());
  int bobs = 0;
  for (auto const& header : listed) {
    ids.insert(header->GetKey().GetInstanceId());
    if (header->GetOwner() == "bob") {
      ++bobs;
      EXPECT_FALSE(header->IsMine());
    }
  }
  EXPECT_EQ(count, bobs);
  EXPECT_EQ(size_t(2 * count), ids.size());   // no key was handed out twice
  EXPECT_EQ("ok", alice.client.StoreIntegrityCheck());
}

}  // namespace
