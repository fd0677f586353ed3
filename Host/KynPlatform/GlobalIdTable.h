// The IFC GlobalIds of a project's elements (table ElementGlobalId): the
// importer writes one row per element that had a GlobalId, the session finds
// an element by its GlobalId through the index and lists them all for the page.
// A project made before the table existed has no GlobalIds: Prepare answers
// false, the reads find nothing and Insert answers NotFound.
#pragma once

#include <vector>

#include "Host/KynPlatform/SqliteStatement.h"

class SqliteDb;

class GlobalIdTable {
 public:
  explicit GlobalIdTable(SqliteDb& db) : m_db(db) {}
  // False when the project has no such table (or SQLite refuses the statements).
  bool Prepare();

  // Into the open change; NotFound without the table, the planned or SQLite's failure otherwise.
  KynDbStatus Insert(KynElementId elementId, Utf8String const& globalId);
  // The elements of that GlobalId, ascending: more than one only where a file repeated it.
  std::vector<KynElementId> Find(Utf8String const& globalId) const;
  // The GlobalId of an element, empty when it has none.
  Utf8String GlobalIdOf(KynElementId elementId) const;
  // Every element with a GlobalId in ascending id order, its GlobalId at the same index.
  void All(std::vector<KynElementId>& ids, std::vector<Utf8String>& globalIds) const;

 private:
  SqliteDb& m_db;
  bool m_prepared = false;
  SqliteStatement m_insert, m_find, m_of, m_all;
};
