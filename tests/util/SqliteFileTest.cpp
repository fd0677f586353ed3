// How every SQLite file of the host is opened: WAL and synchronous=FULL on a
// writable file with the busy timeout asked for, a read-only opening that leaves
// the journal as it is, failures with SQLite's reason, and the integrity check.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "Host/Util/SqliteFile.h"

namespace {

// The process id keeps test programs running at once from sharing a file; within one process the
// same name gives the same path.
std::string TempPath(char const* name) {
  return (std::filesystem::temp_directory_path() / (std::string("clx-sqlitefile-") + name + "-" +
                                                    std::to_string(getpid()) + ".db"))
      .string();
}

// Takes SQLite's side files along, since a leftover -wal or -journal could be applied to the next
// database made at this path. Files that are not there are passed over, as the result of remove is
// ignored.
void RemoveFiles(std::string const& path) {
  for (char const* suffix : {"", "-wal", "-shm", "-journal"}) std::remove((path + suffix).c_str());
}

std::string Pragma(sqlite3* connection, char const* name) {
  sqlite3_stmt* statement = nullptr;
  std::string value = "<none>";
  std::string const sql = std::string("PRAGMA ") + name;
  if (sqlite3_prepare_v2(connection, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
      sqlite3_step(statement) == SQLITE_ROW)
    value = reinterpret_cast<char const*>(sqlite3_column_text(statement, 0));
  sqlite3_finalize(statement);
  return value;
}

// A file in rollback-journal mode with one table, as a file made elsewhere would be.
void MakePlainFile(std::string const& path) {
  sqlite3* connection = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), &connection));
  ASSERT_EQ(SQLITE_OK, sqlite3_exec(connection, "CREATE TABLE T(x); INSERT INTO T VALUES (1);", nullptr, nullptr,
                                    nullptr));
  sqlite3_close_v2(connection);
}

// m_connection is a member so that TearDown closes it even when an ASSERT leaves the test early. A
// test that closes it itself must set it back to null, or it would be closed twice; closing null
// does nothing.
class SqliteFileTest : public ::testing::Test {
 protected:
  void SetUp() override { RemoveFiles(m_path); }
  void TearDown() override {
    sqlite3_close_v2(m_connection);
    RemoveFiles(m_path);
  }

  std::string const m_path = TempPath("file");
  sqlite3* m_connection = nullptr;
};

TEST_F(SqliteFileTest, EachOpeningGetsTheJournalSyncAndTimeoutItsAccessAllows) {
  struct Case {
    char const* name;
    SqliteFile::Access access;
    bool inMemory;
    char const* journal;   // after MakeDurable
  };
  Case const cases[] = {
      {"created file", SqliteFile::Access::ReadWriteCreate, false, "wal"},
      {"existing file", SqliteFile::Access::ReadWrite, false, "wal"},
      {"read-only file keeps its journal", SqliteFile::Access::ReadOnly, false, "delete"},
      {"in memory", SqliteFile::Access::ReadWriteCreate, true, "memory"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    // WAL mode is stored in the file, so one kept from an earlier case would spoil the "delete"
    // expected of the read-only case.
    RemoveFiles(m_path);
    if (c.access != SqliteFile::Access::ReadWriteCreate) MakePlainFile(m_path);
    char const* path = c.inMemory ? ":memory:" : m_path.c_str();
    ASSERT_TRUE(SqliteFile::Open(path, c.access, 250, m_connection).IsOk());
    ASSERT_NE(nullptr, m_connection);
    // Only the read-only case passes false, and it still has to report synchronous 2. A database
    // in memory cannot use WAL, yet MakeDurable must accept it.
    EXPECT_TRUE(SqliteFile::MakeDurable(m_connection, c.access != SqliteFile::Access::ReadOnly).IsOk());
    EXPECT_EQ(c.journal, Pragma(m_connection, "journal_mode"));
    EXPECT_EQ("2", Pragma(m_connection, "synchronous")) << "FULL";
    EXPECT_EQ("250", Pragma(m_connection, "busy_timeout"));
    sqlite3_close_v2(m_connection);
    m_connection = nullptr;
  }
}

TEST_F(SqliteFileTest, AFileThatCannotBeOpenedGivesSqlitesReasonAndNoConnection) {
  HostStatus const missing = SqliteFile::Open(m_path.c_str(), SqliteFile::Access::ReadOnly, 0, m_connection);
  EXPECT_FALSE(missing.IsOk());
  EXPECT_EQ(nullptr, m_connection);
  EXPECT_EQ("unable to open database file", missing.Message());
  EXPECT_FALSE(std::filesystem::exists(m_path)) << "nothing is created without asking";
}

// Switching to WAL needs the file to itself: a writer elsewhere that outlasts
// the busy timeout makes the set-up fail instead of leaving a rollback journal.
TEST_F(SqliteFileTest, WalIsRefusedWhileAnotherConnectionWritesThePlainFile) {
  MakePlainFile(m_path);
  sqlite3* writer = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_open(m_path.c_str(), &writer));
  ASSERT_EQ(SQLITE_OK, sqlite3_exec(writer, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr));

  // Opening is expected to work despite the lock, as SQLite does not read the file until it needs
  // to; the failure shows in MakeDurable. 20 ms keeps the wait short.
  ASSERT_TRUE(SqliteFile::Open(m_path.c_str(), SqliteFile::Access::ReadWrite, 20, m_connection).IsOk());
  HostStatus const durable = SqliteFile::MakeDurable(m_connection, true);
  EXPECT_FALSE(durable.IsOk());
  EXPECT_EQ("database is locked", durable.Message());

  // Frees the lock, so that the same connection can be switched without being opened again.
  sqlite3_exec(writer, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close_v2(writer);
  EXPECT_TRUE(SqliteFile::MakeDurable(m_connection, true).IsOk()) << "the next attempt succeeds";
}

TEST_F(SqliteFileTest, IntegrityCheckAnswersOkForAHealthyFileAndWhatItFoundOtherwise) {
  MakePlainFile(m_path);
  ASSERT_TRUE(SqliteFile::Open(m_path.c_str(), SqliteFile::Access::ReadWrite, 0, m_connection).IsOk());
  EXPECT_EQ("ok", SqliteFile::IntegrityCheck(m_connection));

  // An index that no longer matches its table: the check names it.
  ASSERT_EQ(SQLITE_OK, sqlite3_exec(m_connection,
                                    "ALTER TABLE T ADD COLUMN y; UPDATE T SET y = 2; CREATE INDEX TByX ON T(x); "
                                    "PRAGMA writable_schema=ON; "
                                    "UPDATE sqlite_schema SET sql='CREATE INDEX TByX ON T(y)' WHERE name='TByX';",
                                    nullptr, nullptr, nullptr));
  // This connection still holds the schema it parsed before the edit; a new one reads the changed
  // definition.
  sqlite3_close_v2(m_connection);
  m_connection = nullptr;
  ASSERT_TRUE(SqliteFile::Open(m_path.c_str(), SqliteFile::Access::ReadWrite, 0, m_connection).IsOk());
  Utf8String const found = SqliteFile::IntegrityCheck(m_connection);
  EXPECT_NE("ok", found);
  EXPECT_NE(std::string::npos, found.find("TByX")) << found;
}

}  // namespace
