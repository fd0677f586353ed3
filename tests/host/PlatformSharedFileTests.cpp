// One project file open in two connections, as two processes have it: opening
// waits for a lock held elsewhere, RefreshView brings one connection's open
// change up to what the other committed without losing its own pending writes,
// and the file cannot be taken for replacing while either has it open.
#include <sqlite3.h>

#include <chrono>
#include <thread>

#include "host/PlatformTestSupport.h"

namespace {

using namespace std::chrono_literals;

KynElementId AddAssembly(SqliteDb& db, char const* label) {
  return AddElement(db, "ConstructionPlanning", "ConstructionAssembly", 0, label);
}

KynDbStatus Rename(SqliteDb& db, KynElementId id, char const* label) {
  KynElementPtr copy = db.Elements().GetElement(id)->CopyForEdit();
  copy->SetUserLabel(label);
  KynDbStatus status = KYNDB_STATUS_Error;
  db.Elements().Update(*copy, &status);
  return status;
}

// A file with one saved assembly "first", opened twice.
class SharedFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_writer = SqliteDb::Create(m_path.c_str(), TestGuid());
    ASSERT_TRUE(m_writer);
    m_assembly = AddAssembly(*m_writer, "first");
    ASSERT_NE(m_assembly, 0u);
    ASSERT_EQ(m_writer->SaveChanges("first"), KYNDB_STATUS_Success);
    m_reader = SqliteDb::Open(m_path.c_str(), false);
    ASSERT_TRUE(m_reader);
    ASSERT_EQ(m_reader->Elements().GetElement(m_assembly)->GetUserLabel(), "first");   // read and cached
  }

  TempProjectPath m_path;
  std::unique_ptr<SqliteDb> m_writer, m_reader;
  KynElementId m_assembly = 0;
};

TEST_F(SharedFileTest, RefreshViewTakesInWhatTheOtherConnectionCommitted) {
  ASSERT_EQ(Rename(*m_writer, m_assembly, "renamed"), KYNDB_STATUS_Success);
  KynElementId const added = AddAssembly(*m_writer, "added");
  ASSERT_EQ(m_writer->SaveChanges("rename and add"), KYNDB_STATUS_Success);
  EXPECT_FALSE(m_writer->RefreshView()) << "its own commits are no change by another";

  EXPECT_EQ(m_reader->Elements().GetElement(m_assembly)->GetUserLabel(), "first") << "one request reads one state";
  EXPECT_TRUE(m_reader->RefreshView());
  EXPECT_EQ(m_reader->Elements().GetElement(m_assembly)->GetUserLabel(), "renamed");
  ASSERT_TRUE(m_reader->Elements().GetElement(added));
  EXPECT_EQ(m_reader->Elements().GetElement(added)->GetUserLabel(), "added");
  EXPECT_FALSE(m_reader->RefreshView()) << "nothing new since";

  // A write computed from the refreshed view goes through and keeps the other's rename.
  KynElementCPtr stored = m_reader->Elements().GetElement(m_assembly);
  KynElementPtr copy = stored->CopyForEdit();
  ASSERT_EQ(copy->SetPropertyValue("Priority", 7), KYNDB_STATUS_Success);
  KynDbStatus status = KYNDB_STATUS_Error;
  EXPECT_TRUE(m_reader->Elements().Update(*copy, &status));
  EXPECT_EQ(status, KYNDB_STATUS_Success);
  EXPECT_EQ(m_reader->SaveChanges("priority"), KYNDB_STATUS_Success);
  EXPECT_TRUE(m_writer->RefreshView());
  EXPECT_EQ(m_writer->Elements().GetElement(m_assembly)->GetUserLabel(), "renamed");
  EXPECT_EQ(m_writer->Elements().GetElement(m_assembly)->GetPropertyValueInt32("Priority"), 7);
}

TEST_F(SharedFileTest, AWriteOnAViewTheOtherOvertookIsRefusedAndChangesNothing) {
  KynElementPtr stale = m_reader->Elements().GetElement(m_assembly)->CopyForEdit();
  ASSERT_EQ(Rename(*m_writer, m_assembly, "renamed"), KYNDB_STATUS_Success);
  ASSERT_EQ(m_writer->SaveChanges("rename"), KYNDB_STATUS_Success);

  ASSERT_EQ(stale->SetPropertyValue("Priority", 3), KYNDB_STATUS_Success);
  KynDbStatus status = KYNDB_STATUS_Success;
  EXPECT_FALSE(m_reader->Elements().Update(*stale, &status));
  EXPECT_EQ(status, KYNDB_STATUS_Busy);
  EXPECT_FALSE(m_reader->HasPendingChanges());
  EXPECT_EQ(m_reader->SaveChanges("nothing"), KYNDB_STATUS_Success);
  EXPECT_TRUE(m_writer->RefreshView());
  EXPECT_EQ(m_writer->Elements().GetElement(m_assembly)->GetUserLabel(), "renamed");
  EXPECT_EQ(m_writer->Elements().GetElement(m_assembly)->GetPropertyValueInt32("Priority"), 0);
}

TEST_F(SharedFileTest, RefreshViewKeepsPendingWritesOfItsOwn) {
  KynElementId const pending = AddAssembly(*m_reader, "pending");
  ASSERT_NE(pending, 0u);
  EXPECT_FALSE(m_reader->RefreshView());
  EXPECT_TRUE(m_reader->HasPendingChanges());
  EXPECT_EQ(m_reader->SaveChanges("pending"), KYNDB_STATUS_Success);
  EXPECT_TRUE(m_writer->RefreshView());
  EXPECT_TRUE(m_writer->Elements().GetElement(pending));
}

TEST_F(SharedFileTest, ClassesTheOtherConnectionAddedAreKnownAfterRefresh) {
  KynClassId const added = m_writer->EnsureClass("ConstructionPlanning", "SharedFileThing",
                                                 "ConstructionPlanning:ConstructionAssembly", "Thing");
  ASSERT_NE(added, 0u);
  ASSERT_EQ(m_writer->SaveChanges("class"), KYNDB_STATUS_Success);
  EXPECT_EQ(m_reader->Schemas().GetClassId("ConstructionPlanning", "SharedFileThing"), 0u);
  EXPECT_TRUE(m_reader->RefreshView());
  EXPECT_EQ(m_reader->Schemas().GetClassId("ConstructionPlanning", "SharedFileThing"), added);
  EXPECT_NE(AddElement(*m_reader, "ConstructionPlanning", "SharedFileThing"), 0u);
}

// Another process holds the whole file (a checkpoint on its close, a recovery) for a moment.
TEST(PlatformSharedFile, OpeningWaitsWhileAnotherConnectionLocksTheFile) {
  TempProjectPath path;
  ASSERT_TRUE(SqliteDb::Create(path.c_str(), TestGuid()));
  struct Case {
    char const* name;
    bool (*open)(char const* path);
  };
  Case const cases[] = {
      {"IsProjectFile", [](char const* p) { return SqliteDb::IsProjectFile(p); }},
      {"Open", [](char const* p) { return SqliteDb::Open(p, false) != nullptr; }},
      {"Open read-only", [](char const* p) { return SqliteDb::Open(p, true) != nullptr; }},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &holder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; SELECT COUNT(*) FROM Element;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    std::thread release([holder] {
      std::this_thread::sleep_for(300ms);
      sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr);
      sqlite3_close(holder);
    });
    EXPECT_TRUE(c.open(path.c_str()));
    release.join();
  }
}

// Replacing takes the file's lock exclusively: never while a database has it open.
TEST_F(SharedFileTest, TheFileCannotBeHeldForReplacingWhileADatabaseHasItOpen) {
  std::unique_ptr<ProjectFileLock> held;
  HostStatus refused = ProjectFileLock::TryExclusive(m_path.c_str(), held);
  EXPECT_FALSE(held);
  EXPECT_EQ(refused.Message(), "it is open in a session; close the session first");
  m_reader.reset();
  refused = ProjectFileLock::TryExclusive(m_path.c_str(), held);
  EXPECT_FALSE(held) << "the other database still has it";
  m_writer.reset();
  HostStatus const locked = ProjectFileLock::TryExclusive(m_path.c_str(), held);
  ASSERT_TRUE(held) << locked.Message();
  std::unique_ptr<ProjectFileLock> second;
  refused = ProjectFileLock::TryExclusive(m_path.c_str(), second);
  EXPECT_FALSE(second);
  std::thread release([&held] {
    std::this_thread::sleep_for(200ms);
    held.reset();
  });
  EXPECT_TRUE(SqliteDb::Open(m_path.c_str(), false)) << "opening waits while the file is being replaced";
  release.join();
}

TEST(PlatformSharedFile, ADatabaseKeptInAStaticClosesCleanlyAtExit) {
  // A fresh process, so the file locks' table is made after the static below
  // and would end before the database it holds shared.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        static TempProjectPath path;   // made first, so it is removed after the database closes
        static std::unique_ptr<SqliteDb> kept;
        kept = SqliteDb::Create(path.c_str(), TestGuid());
        std::exit(kept ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
