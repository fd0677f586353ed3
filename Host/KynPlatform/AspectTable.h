// Unique aspects (ElementOwnsUniqueAspect): one row of JSON properties per
// (element, aspect class).
#pragma once

#include <json/json.h>

#include <utility>
#include <vector>

#include "Clustrel/host/KynTypes.h"
#include "Host/KynPlatform/SqliteStatement.h"

class SqliteDb;

class AspectTable {
 public:
  explicit AspectTable(SqliteDb& db) : m_db(db) {}
  bool Prepare();

  // json is the properties as object text. NotFound for an unknown element or
  // class, Error when the element has an aspect of that class already.
  KynDbStatus Insert(KynElementId elementId, KynClassId classId, Utf8String const& json);
  std::vector<std::pair<KynClassId, Json::Value>> Query(KynElementId elementId) const;

 private:
  SqliteDb& m_db;
  SqliteStatement m_insert, m_select;
};
