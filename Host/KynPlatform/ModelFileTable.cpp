// Reading and writing the model file row.
#include "Host/KynPlatform/ModelFileTable.h"

#include "Host/KynPlatform/ProjectTables.h"
#include "Host/KynPlatform/SqliteDb.h"

namespace ModelFileTable {

// Keeps one model file per project in a row whose Id is fixed at 1. Store writes that row inside
// the database's open change and Read fetches it, both under the database mutex. Each call checks
// for the table and prepares its own statement, so no earlier setup call is needed here.
KynDbStatus Store(SqliteDb& db, StoredModelFile const& file) {
  std::lock_guard lock(db.Mutex());
  sqlite3* c = db.GetConnection();
  if (!ProjectTables::HasTable(c, "ModelFile")) return KYNDB_STATUS_NotFound;
  if (KynDbStatus status = db.BeginWrite()) return status;
  if (KynDbStatus planned = db.Faults().OnWrite(WriteSite::Insert)) return planned;
  SqliteStatement statement;
  // The constant Id makes a second Store collide with the first row, and OR REPLACE then swaps the
  // whole row.
  if (!statement.Prepare(c, "INSERT OR REPLACE INTO ModelFile(Id, Name, Size, Hash, Encoding, Data) "
                            "VALUES (1, ?1, ?2, ?3, ?4, ?5)"))
    return SqliteDb::StatusFromSqlite(sqlite3_errcode(c));
  StatementUse use(statement);
  use.Bind(1, file.name).Bind(2, static_cast<int64_t>(file.size)).Bind(3, file.hash).Bind(4, file.encoding);
  use.BindBlob(5, file.data);
  return SqliteDb::StatusFromSqlite(use.Run());
}

KynDbStatus Read(SqliteDb& db, StoredModelFile& file, bool withData) {
  std::lock_guard lock(db.Mutex());
  // Reset first, so a failed read leaves an empty record and not the caller's earlier one.
  file = StoredModelFile();
  sqlite3* c = db.GetConnection();
  if (!ProjectTables::HasTable(c, "ModelFile")) return KYNDB_STATUS_NotFound;
  SqliteStatement statement;
  // Without the data the packed bytes are not selected, and file.data stays empty.
  char const* sql = withData ? "SELECT Name, Size, Hash, Encoding, Data FROM ModelFile WHERE Id = 1"
                             : "SELECT Name, Size, Hash, Encoding FROM ModelFile WHERE Id = 1";
  if (!statement.Prepare(c, sql)) return SqliteDb::StatusFromSqlite(sqlite3_errcode(c));
  StatementUse use(statement);
  int const rc = use.Step();
  // Done on the first step means the table exists but holds no row.
  if (rc == SQLITE_DONE) return KYNDB_STATUS_NotFound;
  if (rc != SQLITE_ROW) return SqliteDb::StatusFromSqlite(rc);
  file.name = use.Text(0);
  file.size = static_cast<uint64_t>(use.Int(1));
  file.hash = use.Text(2);
  file.encoding = use.Text(3);
  if (withData) file.data = use.Blob(4);
  return KYNDB_STATUS_Success;
}

}  // namespace ModelFileTable
