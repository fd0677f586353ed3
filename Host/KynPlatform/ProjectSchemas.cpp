// The classes and properties a new project is created with. The rows are written
// in this order, so class ids are the same in every project and never change.
#include "Host/KynPlatform/ProjectSchemas.h"

#include "Host/KynPlatform/ProjectTables.h"
#include "Host/KynPlatform/SqliteDb.h"
#include "Host/KynPlatform/SqliteStatement.h"

namespace ProjectSchemas {

namespace {

// Builds the starting content of a new project from constant tables and answers name lookups on
// it. Seed goes through the class rows and then the property rows, finding each property's class
// by full name in the database's schema cache. FindCoreClasses turns well-known class names into
// ids from that same cache, and WriteProjectStart uses the subject id for the root element. So the
// tables must exist before Seed, and Seed must have succeeded before WriteProjectStart runs.
struct ClassRow {
  char const* schema;
  char const* name;
  char const* base;
  char const* label;
};

// A base is given as "Schema:Class" and stands above the classes that derive from it, so it
// already exists when its derived rows are written. PrefabAssembly, for example, follows
// ConstructionAssembly, which follows ConstructionPhysicalElement. Add new rows at the end: one
// put in the middle would shift the ids of the rows below it, and new projects would then differ
// from existing ones.
constexpr ClassRow Classes[] = {
    {"SorkCore", "Element", nullptr, "Element"},
    {"SorkCore", "Subject", "SorkCore:Element", "Subject"},
    {"SorkCore", "InformationPartitionElement", "SorkCore:Element", "Information Partition"},
    {"SorkCore", "PhysicalPartition", "SorkCore:InformationPartitionElement", "Physical Partition"},
    {"SorkCore", "Model", "SorkCore:Element", "Model"},
    {"SorkCore", "PhysicalModel", "SorkCore:Model", "Physical Model"},
    {"SorkCore", "ElementOwnsChildElements", nullptr, "Owns Child Elements"},
    {"SorkCore", "ElementOwnsUniqueAspect", nullptr, "Owns Unique Aspect"},
    {"SorkCore", "ElementGroupsMembers", nullptr, "Groups Members"},
    {"SorkCore", "ElementUniqueAspect", nullptr, "Unique Aspect"},
    {"SorkCore", "TextAnnotation", "SorkCore:Element", "Text Annotation"},
    {"ConstructionPlanning", "CustomGroupModel", "SorkCore:Model", "Custom Group Model"},
    {"ConstructionPlanning", "CustomGroupFolder", "SorkCore:Element", "Custom Group Folder"},
    {"ConstructionPlanning", "CustomGroup", "SorkCore:Element", "Custom Group"},
    {"ConstructionPlanning", "ConstructionPhysicalElement", "SorkCore:Element", "Construction Element"},
    {"ConstructionPlanning", "ConstructionAssembly", "ConstructionPlanning:ConstructionPhysicalElement",
     "Construction Assembly"},
    {"ConstructionPlanning", "PrefabAssembly", "ConstructionPlanning:ConstructionAssembly", "Prefab Assembly"},
    {"ConstructionPlanning", "ConstructionPart", "ConstructionPlanning:ConstructionPhysicalElement",
     "Construction Part"},
    {"voDesignData", "SystemComponentAssemblyInfo", "SorkCore:ElementUniqueAspect", "System Component Assembly"},
    {"voDesignData", "ConstructionComponentAssemblyInfo", "SorkCore:ElementUniqueAspect",
     "Construction Component Assembly"},
    {"voDesignData", "ConstructionPartInfo", "SorkCore:ElementUniqueAspect", "Construction Part"},
};

// The class is named in full and resolved to an id only in Seed, so a row must name a class from
// the table above; a misspelt name makes Seed fail.
struct PropertyRow {
  char const* classFullName;
  char const* name;
  char const* label;
  char const* type;
};

// The design properties overlap across the three aspect classes on purpose:
// grouping by "Level" must meet assemblies and parts alike.
constexpr PropertyRow Properties[] = {
    {"SorkCore:Element", "UserLabel", "User Label", "string"},
    {"SorkCore:Element", "CodeValue", "Code", "string"},
    {"ConstructionPlanning:CustomGroupFolder", "Priority", "Priority", "int"},
    {"ConstructionPlanning:CustomGroup", "Priority", "Priority", "int"},
    {"voDesignData:SystemComponentAssemblyInfo", "Name", "Name", "string"},
    {"voDesignData:SystemComponentAssemblyInfo", "Level", "Building Level", "string"},
    {"voDesignData:SystemComponentAssemblyInfo", "Zone", "Zone", "string"},
    {"voDesignData:SystemComponentAssemblyInfo", "Status", "Construction Status", "string"},
    {"voDesignData:SystemComponentAssemblyInfo", "SystemType", "System Type", "string"},
    {"voDesignData:ConstructionComponentAssemblyInfo", "Name", "Name", "string"},
    {"voDesignData:ConstructionComponentAssemblyInfo", "Level", "Building Level", "string"},
    {"voDesignData:ConstructionComponentAssemblyInfo", "Zone", "Zone", "string"},
    {"voDesignData:ConstructionComponentAssemblyInfo", "Status", "Construction Status", "string"},
    {"voDesignData:ConstructionComponentAssemblyInfo", "ComponentType", "Component Type", "string"},
    {"voDesignData:ConstructionPartInfo", "Name", "Name", "string"},
    {"voDesignData:ConstructionPartInfo", "Level", "Building Level", "string"},
    {"voDesignData:ConstructionPartInfo", "Zone", "Zone", "string"},
    {"voDesignData:ConstructionPartInfo", "Status", "Construction Status", "string"},
    {"voDesignData:ConstructionPartInfo", "Material", "Material", "string"},
    {"voDesignData:ConstructionPartInfo", "Weight", "Weight (kg)", "double"},
    {"voDesignData:ConstructionPartInfo", "Height", "Height (m)", "double"},
};

// Aliases are the short prefixes that queries and full names may use in place of the schema name:
// "sork.Element" in an object query relies on the first row.
struct SchemaAlias {
  char const* name;
  char const* alias;
};

constexpr SchemaAlias Aliases[] = {
    {"SorkCore", "sork"},
    {"ConstructionPlanning", "cp"},
    {"voDesignData", "vodd"},
};

// Gives 0 for a class the cache does not know, so callers can test the id instead of a pointer.
// Seed treats that 0 as a failure, while FindCoreClasses stores it.
KynClassId IdOf(SchemaCache const& schemas, char const* fullName) {
  QoClass const* cls = schemas.GetClassByFullName(fullName);
  return cls ? cls->GetId() : 0;
}

}  // namespace

// A schema outside the list is its own alias: "voDesignData" gives "vodd", but "Other" gives
// "Other".
Utf8String AliasOf(char const* schemaName) {
  for (SchemaAlias const& known : Aliases)
    if (Utf8String(schemaName).Equals(known.name)) return known.alias;
  return Utf8String(schemaName);
}

// Classes go first because a property row is stored under its class id. An id of 0 from
// EnsureClass stops the seeding at once, since later rows may derive from the class that is
// missing.
bool Seed(SqliteDb& db) {
  for (ClassRow const& row : Classes)
    if (db.EnsureClass(row.schema, row.name, row.base, row.label) == 0) return false;
  for (PropertyRow const& row : Properties) {
    KynClassId const classId = IdOf(db.SchemaData(), row.classFullName);
    if (classId == 0) return false;
    db.EnsureProperty(classId, row.name, row.label, row.type);
  }
  return true;
}

// Meant to run once per project: Key is the primary key of ProjectInfo, so a second call fails on
// the "Format" row and returns false before it can add another root.
bool WriteProjectStart(SqliteDb& db, NvGuid const& guid) {
  sqlite3* connection = db.GetConnection();
  SqliteStatement info;
  if (!info.Prepare(connection, "INSERT INTO ProjectInfo(Key, Value) VALUES (?1, ?2)")) return false;
  std::pair<char const*, Utf8String> const rows[] = {
      {"Format", ProjectTables::FormatName},
      {"FormatVersion", ProjectTables::FormatVersion},
      {"ProjectGuid", guid.ToString()},
  };
  // One prepared statement serves all the rows. Each pass has its own StatementUse, which ends
  // before the next pass binds new values.
  for (auto const& [key, value] : rows) {
    StatementUse use(info);
    use.Bind(1, std::string(key)).Bind(2, value);
    if (use.Run() != SQLITE_OK) return false;
  }
  KynElement::Data root;
  // The subject id exists only once the seeded classes can be looked up; without them the root
  // would carry no valid class.
  root.classId = db.CoreClasses().subject;
  root.userLabel = "Project";
  // Element ids are AUTOINCREMENT, so the first row of an empty table gets id 1, which is
  // RootSubjectId. An element inserted earlier would push the root to 2 or higher, and a failed
  // insert does not give 1 either; both make this false.
  return db.InsertElementData(root) == ProjectTables::RootSubjectId;
}

// Overwrites every id it looks up, so it can be run again after the schemas are reloaded. A class
// the project lacks leaves 0 in its field, and SchemaCache::IsOfClass answers false for an id
// without a class. The names must match the rows in Classes.
void FindCoreClasses(SchemaCache const& schemas, CoreClassIds& core) {
  core.element = IdOf(schemas, "SorkCore:Element");
  core.subject = IdOf(schemas, "SorkCore:Subject");
  core.partition = IdOf(schemas, "SorkCore:InformationPartitionElement");
  core.physicalPartition = IdOf(schemas, "SorkCore:PhysicalPartition");
  core.model = IdOf(schemas, "SorkCore:Model");
  core.physicalModel = IdOf(schemas, "SorkCore:PhysicalModel");
  core.ownsChildElements = IdOf(schemas, "SorkCore:ElementOwnsChildElements");
  core.ownsUniqueAspect = IdOf(schemas, "SorkCore:ElementOwnsUniqueAspect");
  core.groupsMembers = IdOf(schemas, "SorkCore:ElementGroupsMembers");
  core.textAnnotation = IdOf(schemas, "SorkCore:TextAnnotation");
  core.customGroupModel = IdOf(schemas, "ConstructionPlanning:CustomGroupModel");
  core.folder = IdOf(schemas, "ConstructionPlanning:CustomGroupFolder");
  core.group = IdOf(schemas, "ConstructionPlanning:CustomGroup");
  core.physicalElement = IdOf(schemas, "ConstructionPlanning:ConstructionPhysicalElement");
  core.assembly = IdOf(schemas, "ConstructionPlanning:ConstructionAssembly");
  core.prefabAssembly = IdOf(schemas, "ConstructionPlanning:PrefabAssembly");
  core.part = IdOf(schemas, "ConstructionPlanning:ConstructionPart");
}

}  // namespace ProjectSchemas
