// The schemas every project starts with: SorkCore (subjects, partitions, models,
// relationships, annotations), ConstructionPlanning (groups, folders, construction
// elements) and voDesignData (the aspects that carry design properties).
#pragma once

#include "Clustrel/host/NvGuid.h"
#include "Host/KynPlatform/SchemaCache.h"

class SqliteDb;
struct CoreClassIds;

namespace ProjectSchemas {

// Writes the classes and properties into a new project; false on a failed write.
bool Seed(SqliteDb& db);
// Writes ProjectInfo and the root subject (id 1) of a new project.
bool WriteProjectStart(SqliteDb& db, NvGuid const& guid);
void FindCoreClasses(SchemaCache const& schemas, CoreClassIds& core);
// The alias a schema of that name is created with.
Utf8String AliasOf(char const* schemaName);

}  // namespace ProjectSchemas
