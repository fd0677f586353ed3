// The reference project: a deterministic project built from a few size options,
// used by the sample command, by tests (small) and by benchmarks (up to a million
// parts). Root subject, the group information model with its root folder
// ("OrvDefault"), a physical model with assemblies (some nested, some prefab) and
// their parts, each with one design aspect, a few loose parts and a few annotations.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <vector>

#include "Clustrel/host/NvGuid.h"
#include "Host/KynPlatform/SqliteDb.h"

struct ReferenceProjectOptions {
  int assemblies = 6;
  int partsPerAssembly = 4;
  uint64_t seed = 1;
  bool sampleGuid = false;
  int looseParts = 3;
  int annotations = 2;
};

struct ReferenceAssembly {
  KynElementId id = 0;
  Utf8String className;
  std::vector<KynElementId> parts;
  std::vector<ReferenceAssembly> assemblies;   // nested assemblies
};

struct ReferenceProject {
  KynElementId rootFolder = 0;
  KynElementId groupModel = 0;
  KynElementId physicalModel = 0;
  std::vector<ReferenceAssembly> assemblies;   // top-level assemblies
  std::vector<KynElementId> looseParts;
  std::vector<KynElementId> annotations;

  // {"rootFolder", "groupModel", "physicalModel",
  //  "assemblies":[{"id","class","parts":[...],"assemblies":[...]}], "looseParts", "annotations"}
  Json::Value ToJson() const;
};

// Fills a freshly created db and saves ("Reference project"). The same options give
// the same ids and contents. On a failed write the change is abandoned and the
// result has rootFolder 0.
ReferenceProject BuildReferenceProject(SqliteDb& db, ReferenceProjectOptions const& options);
// All zeros with sampleGuid, else random.
NvGuid ReferenceProjectGuid(ReferenceProjectOptions const& options);
