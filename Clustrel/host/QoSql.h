// Object queries over the project database. Maps the element query language
// onto the database's own tables (sork.Element -> Element, QoInstanceId -> Id).
#pragma once

#include <memory>

#include "Clustrel/host/KynTypes.h"

class KynDb;

enum class QoSqlStatus { Success = 0, Error = 1 };
enum class DbResult { BE_SQLITE_ROW = 100, BE_SQLITE_DONE = 101, BE_SQLITE_ERROR = 1 };

class QoSqlValue {
 public:
  QoSqlValue(int64_t i, Utf8String t, bool isNull) : m_int(i), m_text(std::move(t)), m_null(isNull) {}
  int64_t GetInt64() const { return m_int; }
  Utf8String const& GetText() const { return m_text; }
  bool IsNull() const { return m_null; }

 private:
  int64_t m_int;
  Utf8String m_text;
  bool m_null;
};

class QoSqlStatement {
 public:
  QoSqlStatement();
  ~QoSqlStatement();
  QoSqlStatement(QoSqlStatement const&) = delete;
  QoSqlStatement& operator=(QoSqlStatement const&) = delete;

  QoSqlStatus Prepare(KynDb& db, char const* qoSql);
  DbResult Step();
  QoSqlValue GetValue(int column) const;

  struct Impl;

 private:
  std::unique_ptr<Impl> m_impl;
};
