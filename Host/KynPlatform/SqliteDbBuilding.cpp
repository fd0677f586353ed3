// What project builders and importers call on the database: classes, properties,
// aspects, bulk element rows, partitions with their models.
#include "Host/KynPlatform/AspectTable.h"
#include "Host/KynPlatform/ElementTable.h"
#include "Host/Util/JsonText.h"
#include "Host/KynPlatform/ModelTable.h"
#include "Host/KynPlatform/ProjectSchemas.h"
#include "Host/KynPlatform/ProjectTables.h"
#include "Host/KynPlatform/SqliteDb.h"
#include "Host/KynPlatform/SqliteStatement.h"

namespace {

constexpr char const* GroupInformationPartitionName = "GroupInformationPartitionModel";

// Runs one parameterised write; the SQLite result code.
template <class BindFn>
int RunOnce(sqlite3* connection, char const* sql, BindFn bind) {
  SqliteStatement statement;
  // The error code is read at once, because the next call on the connection would replace it.
  if (!statement.Prepare(connection, sql)) return sqlite3_errcode(connection);
  StatementUse use(statement);
  // The binder runs before this function returns, so lambdas may capture the caller's locals by
  // reference.
  bind(use);
  return use.Run();
}

}  // namespace

// Everything that can be refused without writing is checked first, so asking for a class that
// exists takes no write lock and also works on a read-only project. After that each row is written
// before the cache learns of it, so a failed insert leaves no cached object without a row.
KynClassId SqliteDb::EnsureClass(char const* schema, char const* className, char const* baseFullName,
                                 char const* displayLabel) {
  std::lock_guard lock(m_mutex);
  if (!schema || !className || !*className) return 0;
  if (KynClassId existing = m_schemas.GetClassId(schema, className)) return existing;
  KynClassId baseId = 0;
  // A null base means a class without one and leaves baseId at 0. A base that is named but unknown
  // is refused, rather than stored as if there were none.
  if (baseFullName) {
    QoClass const* base = m_schemas.GetClassByFullName(baseFullName);
    if (!base) return 0;
    baseId = base->GetId();
  }
  if (BeginWrite() != KYNDB_STATUS_Success) return 0;

  QoSchema const* owner = m_schemas.GetSchema(schema);
  if (!owner) {
    Utf8String const alias = ProjectSchemas::AliasOf(schema);
    int const rc = RunOnce(m_connection, "INSERT INTO Schema(Name, Alias) VALUES (?1, ?2)",
                           [&](StatementUse& use) { use.Bind(1, std::string(schema)).Bind(2, alias); });
    if (rc != SQLITE_OK) return 0;
    owner = m_schemas.AddSchema(schema, alias);
  }
  // The row id is looked up by name for an old schema and a new one alike, so both reach the class
  // insert in the same way.
  int64_t schemaId = 0;
  {
    SqliteStatement find;
    if (!find.Prepare(m_connection, "SELECT Id FROM Schema WHERE Name = ?1")) return 0;
    StatementUse use(find);
    use.Bind(1, std::string(schema));
    if (use.Step() != SQLITE_ROW) return 0;
    schemaId = use.Int(0);
  }
  Utf8String const label(displayLabel);
  int const rc = RunOnce(m_connection,
                         "INSERT INTO Class(SchemaId, Name, DisplayLabel, BaseClassId) VALUES (?1, ?2, ?3, ?4)",
                         [&](StatementUse& use) {
                           use.Bind(1, schemaId).Bind(2, std::string(className)).Bind(3, label).BindId(4, baseId);
                         });
  if (rc != SQLITE_OK) return 0;
  // SQLite keeps the last row id per connection, so it must be read before another insert; the
  // mutex keeps other threads' inserts out.
  KynClassId const id = static_cast<KynClassId>(sqlite3_last_insert_rowid(m_connection));
  m_schemas.AddClass(*owner, id, className, label, baseId);
  // Makes RestartChange reload the cache if this change is abandoned; a successful save clears it.
  m_schemaChanged = true;
  // The new class may be one of the core classes, so their ids are looked up again.
  ProjectSchemas::FindCoreClasses(m_schemas, m_core);
  return id;
}

// Returns nothing, so a caller cannot tell an added property from a refused one. A property
// already on the class keeps its label and type, even when other ones are passed. A name that is
// only inherited does not count as present and gets its own row here.
void SqliteDb::EnsureProperty(KynClassId classId, char const* name, char const* displayLabel, char const* type) {
  std::lock_guard lock(m_mutex);
  HostQoClass const* cls = m_schemas.GetHostClass(classId);
  if (!cls || !name || !*name) return;
  // Own properties only: every import asks this for each property it writes.
  for (QoProperty const& property : cls->GetOwnProperties())
    if (property.GetName().Equals(name)) return;
  if (BeginWrite() != KYNDB_STATUS_Success) return;
  Utf8String const label(displayLabel), typeName(type ? type : "string");
  int const rc =
      RunOnce(m_connection, "INSERT INTO Property(ClassId, Name, DisplayLabel, Type) VALUES (?1, ?2, ?3, ?4)",
              [&](StatementUse& use) { use.BindId(1, classId).Bind(2, std::string(name)).Bind(3, label).Bind(4, typeName); });
  if (rc != SQLITE_OK) return;
  // Adding may move the class's property objects, so pointers to them taken earlier must not be
  // used after this.
  m_schemas.AddProperty(classId, name, label, typeName);
  m_schemaChanged = true;
}

KynDbStatus SqliteDb::InsertAspect(KynElementId elementId, KynClassId aspectClassId, Json::Value const& properties) {
  // An array, a string or a null value is refused here, before anything reaches the aspect table.
  if (!properties.isObject()) return KYNDB_STATUS_Error;
  return m_aspects->Insert(elementId, aspectClassId, JsonText::Write(properties));
}

KynDbStatus SqliteDb::InsertAspectJson(KynElementId elementId, KynClassId aspectClassId, Utf8String const& json) {
  return m_aspects->Insert(elementId, aspectClassId, json);
}

std::vector<std::pair<KynClassId, Json::Value>> SqliteDb::GetAspects(KynElementId elementId) const {
  return m_aspects->Query(elementId);
}

// The polymorphic answer joins one query per class: if B derives from A, asking for A merges the
// elements of A with those of B. The lock is held over the whole loop, so no other thread's write
// falls between two queries.
IdSet<KynElementId> SqliteDb::QueryElementsOfClass(KynClassId classId, bool polymorphic) const {
  std::lock_guard lock(m_mutex);
  if (!polymorphic) return m_elements->QueryOfClass(classId);
  IdSet<KynElementId> ids;
  for (KynClassId cls : m_schemas.ClassAndDerived(classId)) ids.merge(m_elements->QueryOfClass(cls));
  return ids;
}

KynElementId SqliteDb::InsertElementData(KynElement::Data const& data, KynDbStatus* status) {
  return m_elements->InsertData(data, status);
}

KynElementId SqliteDb::CreatePartitionModel(KynClassId partitionClass, KynClassId modelClass, char const* name) {
  std::lock_guard lock(m_mutex);
  // Class lookups answer 0 for an unknown class, so a core class the project lacks ends here
  // before anything is written.
  if (!name || !*name || partitionClass == 0 || modelClass == 0) return 0;
  KynCode const code = ProjectTables::PartitionCode(ProjectTables::RootSubjectId, name);
  // The code is built from the root subject and the name, so a second call with the same name
  // finds the first call's model instead of inserting a second partition.
  if (KynElementId existing = m_models->QuerySubModelId(code)) return existing;

  KynElement::Data partition;
  partition.classId = partitionClass;
  partition.parentId = ProjectTables::RootSubjectId;
  partition.parentRelClassId = m_core.ownsChildElements;
  partition.code = code;
  partition.userLabel = name;
  KynDbStatus status = KYNDB_STATUS_Success;
  // The partition goes in first, because the model is attached to it by its id.
  KynElementId const partitionId = m_elements->InsertData(partition, &status);
  if (partitionId == 0) return 0;
  return m_models->InsertModel(modelClass, partitionId, name, &status);
}

KynElementId SqliteDb::CreateGroupInformationModel() {
  return CreatePartitionModel(m_core.partition, m_core.customGroupModel, GroupInformationPartitionName);
}

// Only the name tells physical models apart: "Site" twice gives the same model id, while "Plant"
// gets a partition and model of its own.
KynElementId SqliteDb::CreatePhysicalModel(char const* name) {
  return CreatePartitionModel(m_core.physicalPartition, m_core.physicalModel, name);
}
