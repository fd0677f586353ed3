// Small helpers for the host database tests: a temporary project path that is
// removed afterwards, and element construction.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "Clustrel/host/Strathel.h"
#include "Host/KynPlatform/SqliteDb.h"

// A path in a fresh temporary directory; the directory and its files go at the end.
class TempProjectPath {
 public:
  TempProjectPath() {
    char pattern[] = "/tmp/clx-host-XXXXXX";
    char* dir = mkdtemp(pattern);
    m_dir = dir ? dir : "/tmp";
    m_path = m_dir + "/project.db";
  }
  ~TempProjectPath() {
    for (char const* suffix : {"", "-wal", "-shm", "-journal"}) unlink((m_path + suffix).c_str());
    rmdir(m_dir.c_str());
  }
  char const* c_str() const { return m_path.c_str(); }
  std::string const& str() const { return m_path; }

 private:
  std::string m_dir, m_path;
};

inline NvGuid TestGuid() {
  NvGuid guid;
  NvGuid::FromString(guid, "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0");
  return guid;
}

// A new, unstored element of the named class with the given parent.
inline KynElementPtr NewElement(SqliteDb& db, char const* schema, char const* className, KynElementId parentId = 0,
                                char const* label = "") {
  KynElement::Data data;
  data.classId = db.Schemas().GetClassId(schema, className);
  data.parentId = parentId;
  data.parentRelClassId = parentId ? db.CoreClasses().ownsChildElements : 0;
  data.userLabel = label;
  return KynElementPtr(new KynElement(db, data));
}

// Inserts a new element of the class and returns its id (0 on failure).
inline KynElementId AddElement(SqliteDb& db, char const* schema, char const* className, KynElementId parentId = 0,
                               char const* label = "") {
  KynElementPtr element = NewElement(db, schema, className, parentId, label);
  KynDbStatus status = -1;
  KynElementCPtr stored = db.Elements().Insert(*element, &status);
  return stored && status == KYNDB_STATUS_Success ? stored->GetElementId() : 0;
}
