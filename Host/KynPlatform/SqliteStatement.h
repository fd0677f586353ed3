// A statement prepared once per connection and kept for its lifetime, with a
// scoped use that resets it and clears its bindings when the use ends.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "Clustrel/host/KynTypes.h"

class SqliteStatement {
 public:
  SqliteStatement() = default;
  ~SqliteStatement() { sqlite3_finalize(m_stmt); }
  SqliteStatement(SqliteStatement const&) = delete;
  SqliteStatement& operator=(SqliteStatement const&) = delete;

  // Prepares sql on db; false (and no statement) when SQLite refuses it.
  bool Prepare(sqlite3* db, char const* sql);
  bool IsPrepared() const { return m_stmt != nullptr; }
  sqlite3_stmt* Get() const { return m_stmt; }

 private:
  sqlite3_stmt* m_stmt = nullptr;
};

// One execution of a kept statement. Binding indexes start at 1, columns at 0.
class StatementUse {
 public:
  explicit StatementUse(SqliteStatement const& statement) : m_stmt(statement.Get()) {}
  ~StatementUse() {
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
  }
  StatementUse(StatementUse const&) = delete;
  StatementUse& operator=(StatementUse const&) = delete;

  StatementUse& Bind(int index, int64_t value) {
    sqlite3_bind_int64(m_stmt, index, value);
    return *this;
  }
  StatementUse& BindId(int index, uint64_t value) { return Bind(index, static_cast<int64_t>(value)); }
  StatementUse& Bind(int index, double value) {
    sqlite3_bind_double(m_stmt, index, value);
    return *this;
  }
  StatementUse& Bind(int index, std::string const& text) {
    sqlite3_bind_text(m_stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
  }
  StatementUse& BindBlob(int index, std::string_view bytes) {
    sqlite3_bind_blob64(m_stmt, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
    return *this;
  }
  StatementUse& BindNull(int index) {
    sqlite3_bind_null(m_stmt, index);
    return *this;
  }

  // SQLITE_ROW, SQLITE_DONE or an error code.
  int Step() { return sqlite3_step(m_stmt); }
  // Runs a statement that returns no rows; the SQLite result code.
  int Run() {
    int rc = sqlite3_step(m_stmt);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
  }

  int64_t Int(int column) const { return sqlite3_column_int64(m_stmt, column); }
  uint64_t Id(int column) const { return static_cast<uint64_t>(sqlite3_column_int64(m_stmt, column)); }
  double Double(int column) const { return sqlite3_column_double(m_stmt, column); }
  bool IsNull(int column) const { return sqlite3_column_type(m_stmt, column) == SQLITE_NULL; }
  Utf8String Text(int column) const {
    auto const* text = reinterpret_cast<char const*>(sqlite3_column_text(m_stmt, column));
    return text ? Utf8String(text, static_cast<size_t>(sqlite3_column_bytes(m_stmt, column))) : Utf8String();
  }
  std::string Blob(int column) const {
    auto const* bytes = static_cast<char const*>(sqlite3_column_blob(m_stmt, column));
    return bytes ? std::string(bytes, static_cast<size_t>(sqlite3_column_bytes(m_stmt, column))) : std::string();
  }

 private:
  sqlite3_stmt* m_stmt;
};
