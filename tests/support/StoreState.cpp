// Database dumps and a competing writer for the store tests.
#include "support/StoreState.h"

#include <mutex>
#include <vector>

namespace {

// Turns a database into text that tests can compare before and after an operation, and changes
// store files behind the host's back. A dump lists the tables by name and sorts each one's rows,
// so equal contents give equal text whatever order the rows were written in. The writers open a
// connection of their own to the file, as another process would. WriteLockHolder keeps the file's
// write lock until it is released or destroyed.
std::vector<std::string> TableNames(sqlite3* connection) {
  std::vector<std::string> names;
  sqlite3_stmt* statement = nullptr;
  sqlite3_prepare_v2(connection, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name", -1, &statement,
                     nullptr);
  while (statement && sqlite3_step(statement) == SQLITE_ROW)
    names.emplace_back(reinterpret_cast<char const*>(sqlite3_column_text(statement, 0)));
  sqlite3_finalize(statement);
  return names;
}

// Each value is followed by a bar, so a row of 7 and a null reads "7|NULL|". A table that cannot
// be queried keeps its heading and is marked unreadable instead of vanishing from the dump.
std::string DumpTable(sqlite3* connection, std::string const& table) {
  std::string out = "[" + table + "]\n";
  std::string const sql = "SELECT * FROM \"" + table + "\" ORDER BY 1, 2";
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(connection, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
    sqlite3_finalize(statement);
    return out + "(unreadable)\n";
  }
  while (sqlite3_step(statement) == SQLITE_ROW) {
    for (int column = 0; column < sqlite3_column_count(statement); ++column) {
      unsigned char const* text = sqlite3_column_text(statement, column);
      out += text ? reinterpret_cast<char const*>(text) : "NULL";
      out += '|';
    }
    out += '\n';
  }
  sqlite3_finalize(statement);
  return out;
}

}  // namespace

std::string DumpDatabase(SqliteDb& db) {
  // Held over the whole dump, so that other threads using this mutex cannot change one table while
  // another is being read.
  std::lock_guard lock(db.Mutex());
  return DumpDatabase(db.GetConnection());
}

std::string DumpDatabase(sqlite3* connection) {
  std::string out;
  for (std::string const& table : TableNames(connection)) out += DumpTable(connection, table);
  return out;
}

std::string DumpDatabaseFile(std::string const& path) {
  sqlite3* connection = nullptr;
  if (sqlite3_open_v2(path.c_str(), &connection, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    // SQLite usually hands back a connection even when opening fails, and it has to be closed all
    // the same.
    sqlite3_close(connection);
    return "<cannot open " + path + ">";
  }
  std::string const dump = DumpDatabase(connection);
  sqlite3_close(connection);
  return dump;
}

bool IsScopeLine(std::string const& line, std::string const& sourceFile, std::string const& operation,
                 std::string const& reason) {
  std::string const head = "----- [";
  std::string const tail = sourceFile + "::" + operation + "] - " + reason;
  // Checking the length first keeps head and tail from overlapping and the subtractions below from
  // wrapping around.
  if (line.size() < head.size() + tail.size()) return false;
  if (line.compare(0, head.size(), head) != 0) return false;
  if (line.compare(line.size() - tail.size(), tail.size(), tail) != 0) return false;
  // What lies between is the rest of the path: it must end where sourceFile begins.
  size_t const pathStart = head.size(), pathEnd = line.size() - tail.size();
  // For "----- [src/a/Foo.cpp::Bar] - x" and sourceFile Foo.cpp, head has 7 characters and tail 17
  // of the line's 30, so pathEnd is 13 and line[12] is the slash. With MyFoo.cpp in the line, the
  // character before tail is a y and the line is refused.
  return pathEnd == pathStart || line[pathEnd - 1] == '/';
}

WriteLockHolder::WriteLockHolder(std::string const& path) {
  if (sqlite3_open_v2(path.c_str(), &m_connection, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) return;
  // BEGIN IMMEDIATE takes the write lock at once, without waiting for a first write. If another
  // connection has it, m_holding stays false and there is nothing to release.
  m_holding = sqlite3_exec(m_connection, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
}

WriteLockHolder::~WriteLockHolder() {
  Release();
  sqlite3_close(m_connection);
}

// May be called more than once; the destructor calls it again, and the flag makes that harmless.
void WriteLockHolder::Release() {
  if (!m_holding) return;
  sqlite3_exec(m_connection, "ROLLBACK", nullptr, nullptr, nullptr);
  m_holding = false;
}

bool WriteElementParent(std::string const& projectFile, uint64_t child, uint64_t parent) {
  sqlite3* db = nullptr;
  bool written = false;
  if (sqlite3_open_v2(projectFile.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
    // Waits up to five seconds for another connection's lock before the update gives up.
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "UPDATE Element SET ParentId = ?1 WHERE Id = ?2", -1, &statement, nullptr) ==
        SQLITE_OK) {
      sqlite3_bind_int64(statement, 1, static_cast<sqlite3_int64>(parent));
      sqlite3_bind_int64(statement, 2, static_cast<sqlite3_int64>(child));
      // Success means exactly one row changed. An id that is not in the table still ends in
      // SQLITE_DONE, but with 0 changes, and gives false.
      written = sqlite3_step(statement) == SQLITE_DONE && sqlite3_changes(db) == 1;
    }
    // The statement has to be finalized before the close, which refuses a connection that still
    // has one. Finalizing null does nothing.
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  return written;
}

bool RemoveElementJsonMember(std::string const& projectFile, uint64_t id, std::string const& path) {
  sqlite3* db = nullptr;
  bool written = false;
  if (sqlite3_open_v2(projectFile.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* statement = nullptr;
    // json_type gives SQL NULL for a path that does not exist, so a missing member updates no row
    // and the result is false. A member holding a JSON null has the type 'null' and is removed.
    if (sqlite3_prepare_v2(db,
                           "UPDATE Element SET JsonProperties = json_remove(JsonProperties, ?1) "
                           "WHERE Id = ?2 AND json_type(JsonProperties, ?1) IS NOT NULL",
                           -1, &statement, nullptr) == SQLITE_OK) {
      sqlite3_bind_text(statement, 1, path.data(), static_cast<int>(path.size()), SQLITE_TRANSIENT);
      sqlite3_bind_int64(statement, 2, static_cast<sqlite3_int64>(id));
      written = sqlite3_step(statement) == SQLITE_DONE && sqlite3_changes(db) == 1;
    }
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  return written;
}

bool WriteItemFileText(std::string const& storeFile, uint64_t itemId, std::string const& text) {
  sqlite3* db = nullptr;
  bool written = false;
  if (sqlite3_open_v2(storeFile.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* statement = nullptr;
    // Text and revision change in one statement, so no reader sees the new text under the old
    // revision.
    if (sqlite3_prepare_v2(db, "UPDATE Item SET FileData = ?1, Revision = Revision + 1 WHERE Id = ?2", -1, &statement,
                           nullptr) == SQLITE_OK) {
      sqlite3_bind_text(statement, 1, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
      sqlite3_bind_int64(statement, 2, static_cast<sqlite3_int64>(itemId));
      written = sqlite3_step(statement) == SQLITE_DONE && sqlite3_changes(db) == 1;
    }
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  return written;
}

// Rewrites only the index's definition in the schema table. The stored entries are not rebuilt and
// no longer have to agree with the column now named. The RESET at the end turns schema writing off
// and makes the connection read the schema again. Returns SQLite's result code, 0 on success.
int DamageElementByClassIndex(SqliteDb& db) {
  std::lock_guard lock(db.Mutex());
  return sqlite3_exec(db.GetConnection(),
                      "PRAGMA writable_schema=ON; UPDATE sqlite_schema SET sql = 'CREATE INDEX "
                      "ElementByClass ON Element(ModelId)' WHERE name = 'ElementByClass'; "
                      "PRAGMA writable_schema=RESET",
                      nullptr, nullptr, nullptr);
}
