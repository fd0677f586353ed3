// Crash safety: clustrel-host is killed with SIGKILL at random moments while it
// works through a large batch, and the project it leaves behind is reopened.
// Whatever the moment, the database passes its integrity check, each batch is
// there whole or not at all, and every change answered before the kill is
// there. The kill moments are drawn from a seeded generator over the batch's
// measured duration (CLX_CRASH_SEED picks another seed); CLX_CRASH_LONG=1 runs
// the full size (100,000 parts, a folder of 100,000 member links, more rounds).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <set>

#include "Clustrel/host/Strathel.h"
#include "Host/KynPlatform/SqliteDb.h"
#include "Host/Sample/ReferenceProject.h"
#include "proof/KillableHost.h"

#ifdef CLX_HOST_BINARY

namespace {

using Ids = std::set<KynElementId>;
using Clock = std::chrono::steady_clock;

// The big folder holds folderGroups times membersPerGroup links: 20 * 1000 = 20,000 by default and
// 100 * 1000 = 100,000 in the long run, in both cases as many as there are parts. Rounds counts
// the rounds with a random kill; the measuring round comes on top.
struct CrashSize {
  int parts, folderGroups, membersPerGroup, rounds;
};

CrashSize Size() {
  char const* const longRun = std::getenv("CLX_CRASH_LONG");
  // An empty value and "0" count as unset; any other text selects the long run.
  if (longRun && *longRun && std::string(longRun) != "0") return {100000, 100, 1000, 12};
  return {20000, 20, 1000, 4};
}

uint32_t Seed() {
  char const* const seed = std::getenv("CLX_CRASH_SEED");
  // Text that does not start with a number gives seed 0. A seed fixes the sequence drawn, but the
  // delays also scale with the measured duration, so the same seed may kill at other moments on
  // another machine.
  return seed && *seed ? uint32_t(std::strtoul(seed, nullptr, 10)) : 20261222u;
}

void CollectParts(ReferenceAssembly const& assembly, std::vector<KynElementId>& parts) {
  // Takes the assembly's own parts first and then goes down into the nested assemblies, so the
  // order follows the structure of the project and is the same in each run.
  parts.insert(parts.end(), assembly.parts.begin(), assembly.parts.end());
  for (ReferenceAssembly const& nested : assembly.assemblies) CollectParts(nested, parts);
}

void RemoveProjectFiles(std::string const& path) {
  // Files that do not exist are passed over, as the result of remove is not looked at. The side
  // files must go too: a log left from an earlier database could be replayed into a new file of
  // the same name.
  for (char const* suffix : {"", "-wal", "-shm", "-journal"}) std::remove((path + suffix).c_str());
}

// The project a killed host left, opened again the way the host opens it.
class Reopened {
 public:
  // If the log or journal of the killed host holds unfinished work, SQLite recovers when this
  // connection first uses the database. Call IsOpen before the other methods, which use m_db
  // without a check.
  explicit Reopened(std::string const& path) : m_db(SqliteDb::Open(path.c_str(), false)) {}
  bool IsOpen() const { return m_db != nullptr; }
  Utf8String Integrity() const { return m_db->IntegrityCheck(); }

  // Gives -1 when no row comes back, also when the statement could not be prepared, so a failed
  // query cannot pass for a count of 0.
  int64_t Count(char const* sql) const {
    sqlite3_stmt* statement = Prepare(sql);
    int64_t const count = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : -1;
    sqlite3_finalize(statement);
    return count;
  }
  // Returned as a set, so two groups compare equal when they have the same members, whatever their
  // priorities.
  Ids Members(KynElementId group) const {
    return Column("SELECT MemberId FROM ElementGroupsMembers WHERE GroupId = " + std::to_string(group));
  }
  Ids Children(KynElementId parent) const {
    return Column("SELECT Id FROM Element WHERE ParentId = " + std::to_string(parent));
  }
  // Ids of the children of parent with that label, in id order.
  std::vector<KynElementId> ChildrenLabelled(KynElementId parent, std::string const& label) const {
    std::vector<KynElementId> ids;
    sqlite3_stmt* statement = Prepare("SELECT Id FROM Element WHERE ParentId = ? AND UserLabel = ? ORDER BY Id");
    sqlite3_bind_int64(statement, 1, int64_t(parent));
    // The length -1 makes SQLite read up to the terminating NUL, and SQLITE_TRANSIENT makes it
    // take its own copy of the text.
    sqlite3_bind_text(statement, 2, label.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(statement) == SQLITE_ROW) ids.push_back(KynElementId(sqlite3_column_int64(statement, 0)));
    sqlite3_finalize(statement);
    return ids;
  }

 private:
  // Gives null when the SQL does not compile. The callers need no check of their own: stepping a
  // null statement returns an error code and finalizing one does nothing.
  sqlite3_stmt* Prepare(std::string const& sql) const {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(m_db->GetConnection(), sql.c_str(), -1, &statement, nullptr);
    return statement;
  }
  // A query that fails and one without rows both give an empty set.
  Ids Column(std::string const& sql) const {
    Ids ids;
    sqlite3_stmt* statement = Prepare(sql);
    while (sqlite3_step(statement) == SQLITE_ROW) ids.insert(KynElementId(sqlite3_column_int64(statement, 0)));
    sqlite3_finalize(statement);
    return ids;
  }

  std::unique_ptr<SqliteDb> m_db;
};

class CrashSafetyTest : public ::testing::Test {
 protected:
  // One base project for every round of a test: the reference project, a group
  // to fill, and a large folder of groups with members.
  void SetUp() override {
    // The process id keeps test processes that run side by side out of each other's directory.
    m_directory = std::filesystem::temp_directory_path() / ("clx-crash-" + std::to_string(getpid()));
    std::filesystem::create_directories(m_directory);
    // Must be set before BuildBase, which takes the number of parts and groups from it.
    m_size = Size();
    // Seeded once per test and then drawn from round by round, so a single round cannot be
    // replayed without the draws before it.
    m_random.seed(Seed());
    RecordProperty("seed", std::to_string(Seed()));
    BuildBase();
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(m_directory, ignored);
  }

  void BuildBase() {
    m_base = (m_directory / "base.kyn").string();
    ReferenceProjectOptions options;
    // 20,000 parts give 201 assemblies of 100 parts. The one to spare keeps the total from falling
    // short, and resize below cuts the list to the exact number.
    options.assemblies = m_size.parts / 100 + 1;
    options.partsPerAssembly = 100;
    std::unique_ptr<SqliteDb> db = SqliteDb::Create(m_base.c_str(), ReferenceProjectGuid(options));
    ASSERT_TRUE(db);
    ReferenceProject const project = BuildReferenceProject(*db, options);
    ASSERT_NE(0u, project.rootFolder);
    m_root = project.rootFolder;
    for (ReferenceAssembly const& assembly : project.assemblies) CollectParts(assembly, m_parts);
    // Without this check, resize would fill a list that is too short with ids of 0.
    ASSERT_GE(m_parts.size(), size_t(m_size.parts));
    m_parts.resize(size_t(m_size.parts));

    RefCountedCPtr<CustomGroupFolder> root = CustomGroupFolder::Get(*db, m_root);
    ASSERT_TRUE(root);
    m_target = StoreGroup(*root, "Batch target", {});
    RefCountedPtr<CustomGroupFolder> big = CustomGroupFolder::Create(*root, 0, KynCode::CreateEmpty());
    big->SetUserLabel("Big");
    // Insert returns the stored folder with its id. The groups are created below this one, not
    // below big, which was made before the folder had been stored.
    RefCountedCPtr<CustomGroupFolder> stored = big->Insert();
    ASSERT_TRUE(stored);
    m_bigFolder = stored->GetElementId();
    // Group g takes a run of parts starting at g * membersPerGroup, so group 3 gets parts 3000 to
    // 3999. The remainder wraps round to the first parts if there are more links than parts.
    for (int g = 0; g < m_size.folderGroups; ++g) {
      std::vector<KynElementId> members;
      for (int m = 0; m < m_size.membersPerGroup; ++m)
        members.push_back(m_parts[size_t(g * m_size.membersPerGroup + m) % m_parts.size()]);
      StoreGroup(*stored, ("Big " + std::to_string(g)).c_str(), members);
    }
    // Saved here and closed when db goes out of scope at the end of the method, so the rounds copy
    // a finished file.
    ASSERT_EQ(0, db->SaveChanges("crash test base"));
  }

  // Returns 0 when the group cannot be inserted. It uses EXPECT because ASSERT needs a method that
  // returns void.
  KynElementId StoreGroup(CustomGroupFolder const& folder, char const* label, std::vector<KynElementId> const& members) {
    RefCountedPtr<CustomGroup> group = CustomGroup::Create(folder, 0, KynCode::CreateEmpty());
    group->SetUserLabel(label);
    RefCountedCPtr<CustomGroup> stored = group->Insert();
    EXPECT_TRUE(stored);
    if (!stored) return 0;
    int priority = 0;
    for (KynElementId const id : members) {
      KynElementCPtr member = stored->GetDb().Elements().GetElement(id);
      EXPECT_EQ(0, ElementGroupsMembers::Insert(*stored, *member, ++priority));
    }
    return stored->GetElementId();
  }

  // A fresh copy of the base project and a host running on it.
  std::unique_ptr<KillableHost> StartOnCopy(int round) {
    m_path = (m_directory / ("round-" + std::to_string(round) + ".kyn")).string();
    RemoveProjectFiles(m_path);
    std::filesystem::copy_file(m_base, m_path);
    auto host = std::make_unique<KillableHost>(
        CLX_HOST_BINARY,
        std::vector<std::string>{"run", m_path, "--user", "crash", "--sharing-store", (m_directory / "store").string()},
        (m_directory / "host.stderr").string());
    EXPECT_TRUE(host->Started());
    return host;
  }

  // Small saved changes made before the batch: folders below the root; their labels.
  std::vector<std::string> SaveSmallChanges(KillableHost& host, int round) {
    std::vector<std::string> labels;
    for (int i = 0; i < 3; ++i) {
      labels.push_back("Saved " + std::to_string(round) + "." + std::to_string(i));
      Json::Value request;
      request["id"] = Json::UInt64(m_root);
      request["label"] = labels.back();
      Json::Value const answer = host.Request("Clx.Query.CreateCustomGroupFolder", request);
      EXPECT_EQ("success", answer["status"].asString()) << answer;
    }
    return labels;
  }

  // Exactly one folder per label: none means a lost change, two mean one that was applied twice.
  void ExpectSavedChanges(Reopened const& project, std::vector<std::string> const& labels) {
    for (std::string const& label : labels)
      EXPECT_EQ(1u, project.ChildrenLabelled(m_root, label).size()) << "lost the saved folder " << label;
  }

  // A kill moment in [0, 1.2 * duration): some land before the batch starts, most
  // inside it, some after it is done.
  int KillDelayMs(Clock::duration duration) {
    auto const ms = std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
    // A batch of 1000 ms gives delays from 0 to 1201 ms, both ends included. The added 1 keeps the
    // range from shrinking to zero for a batch that took less than a millisecond.
    return std::uniform_int_distribution<int>(0, int(ms * 6 / 5) + 1)(m_random);
  }

  // Sends the batch, reads its answer until delayMs (negative: until it comes),
  // kills the host. Whether the batch was answered with success before the kill.
  bool SendAndKill(KillableHost& host, char const* type, Json::Value const& request, int delayMs,
                   Clock::duration* duration = nullptr) {
    auto const start = Clock::now();
    EXPECT_GT(host.Send(type, request), 0);
    // A negative delay waits up to two minutes. If no answer comes in time the value is null, its
    // status reads as an empty string and the method returns false.
    Json::Value const answer = host.ReadAnswer(delayMs < 0 ? 120000 : delayMs);
    if (duration) *duration = Clock::now() - start;
    // The host is killed even after it has answered, so the measuring round also reopens a project
    // that was never closed in an orderly way.
    host.Kill();
    return answer["status"].asString() == "success";
  }

  Json::Value IdRequest(KynElementId id) {
    Json::Value request;
    request["id"] = Json::UInt64(id);
    return request;
  }

  std::filesystem::path m_directory;
  CrashSize m_size{};
  std::mt19937 m_random;
  // m_base is written once per test and then only copied or read; m_path changes with each
  // StartOnCopy.
  std::string m_base, m_path;
  KynElementId m_root = 0, m_target = 0, m_bigFolder = 0;
  std::vector<KynElementId> m_parts;
};

TEST_F(CrashSafetyTest, AKilledSelectionBatchIsThereWholeOrNotAtAll) {
  Json::Value select;
  // Selects all the parts, so that the batch takes long enough for a kill to land inside it.
  for (KynElementId const id : m_parts) select["ids"].append(Json::UInt64(id));

  Clock::duration duration{};
  Ids complete;   // what the batch adds when it runs to the end (whole assemblies stand for their parts)
  int whole = 0, none = 0;
  // Runs rounds + 1 times. Round 0 must come first, as it supplies both the duration the delays
  // are drawn from and the complete set the later rounds are compared with.
  for (int round = 0; round <= m_size.rounds; ++round) {
    // Round 0 lets the batch finish and measures it.
    int const delay = round == 0 ? -1 : KillDelayMs(duration);
    SCOPED_TRACE("round " + std::to_string(round) + ", kill after " + std::to_string(delay) + " ms, seed " +
                 std::to_string(Seed()));
    std::unique_ptr<KillableHost> host = StartOnCopy(round);
    std::vector<std::string> const saved = SaveSmallChanges(*host, round);
    // The selection is held by the host process, so it has to be made again in each round.
    ASSERT_EQ("success", host->Request("Host.Select", select)["status"].asString());
    bool const answered =
        SendAndKill(*host, "Clx.Query.AddSelectedElements", IdRequest(m_target), delay, round == 0 ? &duration : nullptr);
    if (round == 0) {
      ASSERT_TRUE(answered) << "the batch did not finish";
    }

    // Opened only after SendAndKill has returned, when the host no longer holds the file.
    Reopened const project(m_path);
    ASSERT_TRUE(project.IsOpen());
    EXPECT_EQ("ok", project.Integrity());
    ExpectSavedChanges(project, saved);
    Ids const members = project.Members(m_target);
    if (round == 0) {
      complete = members;
      ASSERT_FALSE(complete.empty());
    }
    // Anything between no members and the complete set would mean that part of the batch was
    // saved.
    EXPECT_TRUE(members.empty() || members == complete) << members.size() << " of " << complete.size() << " members";
    // The other direction is not checked: an unanswered batch may still be there whole.
    if (answered) {
      EXPECT_EQ(complete, members) << "an answered batch is not all there";
    }
    (members.empty() ? none : whole)++;
  }
  // Shows how the kills were spread. A run in which all rounds ended the same way has tested
  // little, though it passes; round 0 is among the whole ones.
  std::cout << "selection batch of " << m_parts.size() << " parts: " << whole << " whole, " << none
            << " not there, over " << m_size.rounds + 1 << " rounds\n";
}

TEST_F(CrashSafetyTest, AKilledFolderCopyIsThereWholeOrNotAtAll) {
  Ids sourceGroups;
  std::vector<Ids> sourceMembers;
  int64_t baseElements = 0, baseLinks = 0;
  {
    // In a block of its own, so that the connection to the base is closed before the rounds start
    // copying that file.
    Reopened const base(m_base);
    ASSERT_TRUE(base.IsOpen());
    sourceGroups = base.Children(m_bigFolder);
    // The set runs in ascending id order, so sourceMembers[i] belongs to the source group with the
    // i-th smallest id.
    for (KynElementId const group : sourceGroups) sourceMembers.push_back(base.Members(group));
    baseElements = base.Count("SELECT COUNT(*) FROM Element");
    baseLinks = base.Count("SELECT COUNT(*) FROM ElementGroupsMembers");
  }
  ASSERT_EQ(size_t(m_size.folderGroups), sourceGroups.size());

  Clock::duration duration{};
  int whole = 0, none = 0;
  for (int round = 0; round <= m_size.rounds; ++round) {
    int const delay = round == 0 ? -1 : KillDelayMs(duration);
    SCOPED_TRACE("round " + std::to_string(round) + ", kill after " + std::to_string(delay) + " ms, seed " +
                 std::to_string(Seed()));
    std::unique_ptr<KillableHost> host = StartOnCopy(round);
    std::vector<std::string> const saved = SaveSmallChanges(*host, round);
    bool const answered = SendAndKill(*host, "Clx.Query.MakeCustomGroupFolderCopy", IdRequest(m_bigFolder), delay,
                                      round == 0 ? &duration : nullptr);
    if (round == 0) {
      ASSERT_TRUE(answered) << "the copy did not finish";
    }

    Reopened const project(m_path);
    ASSERT_TRUE(project.IsOpen());
    EXPECT_EQ("ok", project.Integrity());
    ExpectSavedChanges(project, saved);
    // Takes off the three folders saved before the batch, so the number can be compared directly
    // with the count taken from the base.
    int64_t const elements = project.Count("SELECT COUNT(*) FROM Element") - int64_t(saved.size());
    int64_t const links = project.Count("SELECT COUNT(*) FROM ElementGroupsMembers");
    std::vector<KynElementId> const copies = project.ChildrenLabelled(m_root, "Big1");
    // With no folder labelled "Big1", the totals must equal those of the base; this also finds
    // stray groups or links that were saved without their folder.
    if (copies.empty()) {
      EXPECT_FALSE(answered) << "an answered copy is not there";
      EXPECT_EQ(baseElements, elements) << "part of a copy was left";
      EXPECT_EQ(baseLinks, links) << "part of a copy was left";
      ++none;
      continue;
    }
    ASSERT_EQ(1u, copies.size());
    // A whole copy adds the folder and its groups: with 20 groups, 21 elements.
    EXPECT_EQ(baseElements + 1 + int64_t(sourceGroups.size()), elements);
    int64_t inFolder = 0;
    // Adds up what the source groups really hold instead of multiplying the sizes, so the expected
    // number follows the data.
    for (Ids const& members : sourceMembers) inFolder += int64_t(members.size());
    EXPECT_EQ(baseLinks + inFolder, links);
    Ids const copiedGroups = project.Children(copies[0]);
    ASSERT_EQ(sourceGroups.size(), copiedGroups.size());
    // Pairs the i-th copied group with the i-th source group, both by ascending id, so the copy
    // has to create its groups in the order of the source ids.
    size_t index = 0;
    for (KynElementId const group : copiedGroups)
      EXPECT_EQ(sourceMembers[index++], project.Members(group)) << "copied group " << group;
    ++whole;
  }
  std::cout << "folder copy of " << sourceGroups.size() << " groups: " << whole << " whole, " << none
            << " not there, over " << m_size.rounds + 1 << " rounds\n";
}

TEST_F(CrashSafetyTest, EveryAnsweredChangeSurvivesAKill) {
  constexpr int Changes = 200;
  Clock::duration duration{};
  for (int round = 0; round <= m_size.rounds; ++round) {
    int const delay = round == 0 ? -1 : KillDelayMs(duration);
    SCOPED_TRACE("round " + std::to_string(round) + ", kill after " + std::to_string(delay) + " ms, seed " +
                 std::to_string(Seed()));
    std::unique_ptr<KillableHost> host = StartOnCopy(round);
    // Every change is its own request and its own save, queued all at once.
    auto const start = Clock::now();
    // All requests are sent before any answer is read, so the host has work waiting at whatever
    // moment it is killed.
    for (int i = 0; i < Changes; ++i) {
      Json::Value request;
      request["id"] = Json::UInt64(m_root);
      request["label"] = "Stream " + std::to_string(i);
      ASSERT_GT(host->Send("Clx.Query.CreateCustomGroupFolder", request), 0);
    }
    int answered = 0;
    // Counted from before the first request was sent, so the time spent sending is part of the
    // delay.
    auto const deadline = start + std::chrono::milliseconds(delay < 0 ? 120000 : delay);
    while (answered < Changes) {
      auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left < 0) break;
      Json::Value const answer = host->ReadAnswer(int(left));
      // No answer within the time left ends the reading; the answers counted so far are the
      // promises to be checked.
      if (answer.isNull()) break;
      ASSERT_EQ("success", answer["status"].asString()) << answer;
      ++answered;
    }
    if (round == 0) {
      // Nothing is killed early in this round, so all 200 answers must arrive for the measured
      // duration to cover the whole stream.
      ASSERT_EQ(Changes, answered);
      duration = Clock::now() - start;
    }
    host->Kill();

    Reopened const project(m_path);
    ASSERT_TRUE(project.IsOpen());
    EXPECT_EQ("ok", project.Integrity());
    // The changes on disk are the first ones, in order, and at least all that were answered.
    int kept = 0;
    while (kept < Changes && !project.ChildrenLabelled(m_root, "Stream " + std::to_string(kept)).empty()) ++kept;
    // With 57 answers read and 60 folders on disk the round passes, as three changes were saved
    // but their answers not yet read. The other way round, a confirmed change would be gone.
    EXPECT_GE(kept, answered) << "an answered change was lost";
    // In that example, Stream 60 to Stream 199 must all be absent: a later change found after a
    // gap would mean that the saves did not reach the disk in order.
    for (int i = kept; i < Changes; ++i)
      EXPECT_TRUE(project.ChildrenLabelled(m_root, "Stream " + std::to_string(i)).empty()) << "change " << i
                                                                                          << " kept after a lost one";
  }
}

}  // namespace

#endif  // CLX_HOST_BINARY
