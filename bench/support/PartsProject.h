// Reference projects of a given number of parts (in assemblies of four, a third
// of them nested in another), built once per size and process and kept open, so
// the benchmarks of several files share one project of a million parts.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Host/KynPlatform/SqliteDb.h"

struct PartsProject {
  explicit PartsProject(int parts);

  // Makes this the application's open project, for requests that read it from there.
  void Use() const;

  std::string path;
  std::unique_ptr<SqliteDb> db;
  KynElementId rootFolder = 0;
  std::vector<KynElementId> parts;   // ascending
};

// The project of that many parts (a multiple of four), built on first use.
PartsProject& PartsProjectOf(int parts);
