// The project database as the host's own modules see it (construction classes,
// presentation engine, session): the KynDb face the library uses, the ids of the
// classes the host works with, the schema tables and the element row reads.
// Connection, lock and tables stay inside the database.
#pragma once

#include "Clustrel/host/KynDb.h"
#include "Host/KynPlatform/ElementRows.h"
#include "Host/KynPlatform/SchemaCache.h"

// Ids of the classes the host itself works with; 0 when a project lacks one.
struct CoreClassIds {
  KynClassId element = 0, subject = 0, partition = 0, physicalPartition = 0, model = 0, physicalModel = 0;
  KynClassId ownsChildElements = 0, ownsUniqueAspect = 0, groupsMembers = 0, textAnnotation = 0;
  KynClassId customGroupModel = 0, folder = 0, group = 0, physicalElement = 0, assembly = 0, prefabAssembly = 0,
             part = 0;
};

class HostDb : public KynDb {
 public:
  // The host's view of db; null when db is not a project of this host.
  static HostDb* Of(KynDb& db) { return dynamic_cast<HostDb*>(&db); }

  virtual CoreClassIds const& CoreClasses() const = 0;
  virtual SchemaCache const& SchemaData() const = 0;
  virtual ElementRowReader& Rows() = 0;
};
