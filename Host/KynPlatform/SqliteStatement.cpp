// Preparing kept statements.
#include "Host/KynPlatform/SqliteStatement.h"

bool SqliteStatement::Prepare(sqlite3* db, char const* sql) {
  // Finalizing null does nothing; on a repeated call this frees the earlier statement.
  sqlite3_finalize(m_stmt);
  m_stmt = nullptr;
  return sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &m_stmt, nullptr) == SQLITE_OK;
}
