// The project database of the reference host: one SQLite file per project in
// WAL mode with synchronous=FULL. The connection always holds an open
// transaction (the open change): element, aspect and member writes go into it,
// SaveChanges records a ChangeHistory row and commits, AbandonChanges rolls it
// back. Other processes may have the same file open: RefreshView, called where a
// request begins, brings the open change up to what they committed, and a write
// whose change began reading before another connection committed is refused.
// Every statement on a hot path is prepared once per connection. Calls are
// serialised by one lock, so host threads may share the database.
#pragma once

#include <sqlite3.h>

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include <json/json.h>

#include "Host/KynPlatform/ElementRows.h"
#include "Host/KynPlatform/FaultPlan.h"
#include "Host/KynPlatform/HostDb.h"
#include "Host/KynPlatform/ProjectFileLock.h"
#include "Host/KynPlatform/SchemaCache.h"
#include "Host/KynPlatform/SqliteStatement.h"

class ElementTable;
class ModelTable;
class MemberTable;
class AspectTable;

class SqliteDb : public HostDb {
 public:
  // Creates a new project file (":memory:" allowed): tables, the three schemas with
  // their classes and properties, code specs, the root Subject (id 1). Null and
  // *status non-zero when the file already exists or cannot be created.
  static std::unique_ptr<SqliteDb> Create(char const* path, NvGuid const& projectGuid, KynDbStatus* status = nullptr);
  // Opens an existing project, waiting (up to seconds) while another connection
  // holds a lock on it or the file is being replaced. Null and *status non-zero
  // when the path does not exist (nothing is created), is not a project or stays
  // locked. An open database holds its file's ProjectFileLock shared.
  static std::unique_ptr<SqliteDb> Open(char const* path, bool readonly, KynDbStatus* status = nullptr);
  // Opens the project this process keeps in memory under name: SQLite's "memdb"
  // database "file:/<name>?vfs=memdb", which lives while any connection to it is
  // open, so another connection can put a copy there first (the backup API) and
  // read it back after this one closed. No file, no lock, no WAL. Null and
  // *status non-zero when that database holds no project.
  static std::unique_ptr<SqliteDb> OpenInMemory(char const* name, KynDbStatus* status = nullptr);
  static bool IsProjectFile(char const* path);
  // Abandons what is not saved and closes the file.
  ~SqliteDb() override;

  // KynDb
  KynDbStatus SaveChanges(char const* description) override;
  KynDbStatus AbandonChanges() override;
  bool IsReadonly() const override { return m_readonly; }
  NvGuid QueryProjectGuid() const override { return m_guid; }
  Utf8String GetPath() const override { return m_path; }
  KynElements& Elements() override;
  KynElements const& Elements() const override;
  KynModels& Models() override;
  QoSchemaManager const& Schemas() const override { return m_schemas; }

  // HostDb
  CoreClassIds const& CoreClasses() const override { return m_core; }
  SchemaCache const& SchemaData() const override { return m_schemas; }
  ElementRowReader& Rows() override { return *m_rows; }

  // Where a request begins: unless the open change holds writes, begins it anew
  // on the latest committed state. True when another connection committed since
  // the last call; the element snapshots (and the schemas, when theirs changed)
  // are dropped then, and whatever the caller keeps from the project may be stale.
  bool RefreshView();

  // Building projects (reference builder, importers): schemas, classes and aspects.
  // EnsureClass answers the existing id when the class is there already, 0 when it
  // cannot be made (unknown base, read-only project, write refused).
  KynClassId EnsureClass(char const* schema, char const* className, char const* baseFullName /*"Schema:Class" or null*/,
                         char const* displayLabel);
  void EnsureProperty(KynClassId classId, char const* name, char const* displayLabel,
                      char const* type /*"string","double","int"*/);
  // One aspect per (element, class); NotFound for an unknown element or class.
  KynDbStatus InsertAspect(KynElementId elementId, KynClassId aspectClassId, Json::Value const& properties);
  // The same with the properties already as JSON object text (bulk builders).
  KynDbStatus InsertAspectJson(KynElementId elementId, KynClassId aspectClassId, Utf8String const& json);
  std::vector<std::pair<KynClassId, Json::Value>> GetAspects(KynElementId elementId) const;
  IdSet<KynElementId> QueryElementsOfClass(KynClassId classId, bool polymorphic) const;
  // Stores data as a new element without handing out a snapshot (bulk builders); the new id, 0 on failure.
  KynElementId InsertElementData(KynElement::Data const& data, KynDbStatus* status = nullptr);

  // The partition "GroupInformationPartitionModel" under the root subject with its
  // CustomGroupModel, and a physical partition with its model; return the model ids
  // (an existing one when it is there already), 0 on failure.
  KynElementId CreateGroupInformationModel();
  KynElementId CreatePhysicalModel(char const* name);

  // Fault injection (tests): one countdown over every write (FaultPlan.h). A
  // planned save failure commits nothing and leaves the change pending.
  void FailWrites(WriteFault const& fault);
  void ClearFaults();
  int PlannedFailures() const;   // writes failed as planned since FailWrites
  int SaveAttempts() const;   // SaveChanges calls so far
  int64_t SavedChanges() const;   // changes this connection committed so far

  struct ChangeRecord {
    int64_t id;
    Utf8String description;
    Utf8String time;
  };
  std::vector<ChangeRecord> ChangeHistory() const;
  bool HasPendingChanges() const;
  Utf8String IntegrityCheck() const;   // "ok" when PRAGMA integrity_check passes

  // Only for the parts of the database (its tables, member links, QoSql): other
  // host modules see the project as a HostDb. Tests and benchmarks that compare
  // with raw SQL take the connection too, holding Mutex() while they use it.
  sqlite3* GetConnection() { return m_connection; }
  std::recursive_mutex& Mutex() const { return m_mutex; }
  FaultPlan& Faults() { return m_faults; }
  ElementTable& ElementData() { return *m_elements; }
  MemberTable& Members() { return *m_members; }
  // Makes the open change a write transaction (once per change): ReadOnly for a
  // read-only project, Busy when another connection holds the write lock or has
  // committed since the change began reading (the change then reads the new state).
  KynDbStatus BeginWrite();
  // Rows written and rolled back to a savepoint are no pending change.
  void ChangesUndone(int64_t count) { m_changesAtBegin += count; }
  // The database of a KynDb the member links and QoSql are handed; null when it is not one.
  static SqliteDb* Of(KynDb& db);
  static KynDbStatus StatusFromSqlite(int rc);

 private:
  SqliteDb(sqlite3* connection, Utf8String path, bool readonly);
  bool Prepare();
  // The rest of an opening: the project's guid, schemas and statements, the first read.
  bool FinishOpening();
  bool LoadSchemas();
  KynElementId CreatePartitionModel(KynClassId partitionClass, KynClassId modelClass, char const* name);
  void RestartChange();
  int Exec(char const* sql) const;
  // Begins the open change as a read and pins its view at once (SqliteDbReadView.cpp).
  void BeginRead();
  void AdoptView(int64_t dataVersion);
  int64_t DataVersion() const;

  sqlite3* m_connection;
  Utf8String m_path;
  bool m_readonly;
  bool m_writing = false;        // the open change holds the write lock
  bool m_schemaChanged = false;  // the open change added classes or properties
  int64_t m_changesAtBegin = 0;   // SQLite's change counter when the write began
  int64_t m_viewVersion = -1;     // SQLite's data version of the open change's view
  bool m_changedElsewhere = false;   // another connection's commit was taken in since RefreshView
  Utf8String m_schemaRows;           // the schema row counts the schema cache was loaded at
  int m_saveAttempts = 0;
  int64_t m_savedChanges = 0;
  NvGuid m_guid;
  SchemaCache m_schemas;
  CoreClassIds m_core;
  FaultPlan m_faults;
  std::unique_ptr<ElementTable> m_elements;
  std::unique_ptr<ModelTable> m_models;
  std::unique_ptr<MemberTable> m_members;
  std::unique_ptr<AspectTable> m_aspects;
  std::unique_ptr<ElementRowReader> m_rows;
  std::unique_ptr<SqliteStatement> m_recordChange;
  std::unique_ptr<SqliteStatement> m_dataVersion, m_beginRead, m_endRead;   // kept: RefreshView runs per request
  // Made on the first check and kept: the fuzz targets check after every input.
  mutable std::unique_ptr<SqliteStatement> m_integrityCheck;
  std::unique_ptr<ProjectFileLock> m_fileLock;   // released only after the connection is closed
  mutable std::recursive_mutex m_mutex;
};
