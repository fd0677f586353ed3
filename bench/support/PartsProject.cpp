// The shared reference projects of the benchmarks.
#include "support/PartsProject.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <set>

#include "Host/KynClientFx/HostClientApp.h"
#include "Host/KynClientFx/HostLogging.h"
#include "Host/Sample/ReferenceProject.h"

namespace {

// Building a project removes files left at its path, writes the reference project into a new
// database and flattens the assembly tree into a sorted part list. PartsProjectOf keeps the result
// in a static map, so a size is built on its first request and later callers share it, along with
// any change made to it. Use lends the application a raw pointer, while the PartsProject stays the
// owner.
constexpr int PartsPerAssembly = 4;

void CollectParts(ReferenceAssembly const& assembly, std::set<KynElementId>& parts) {
  parts.insert(assembly.parts.begin(), assembly.parts.end());
  for (ReferenceAssembly const& nested : assembly.assemblies) CollectParts(nested, parts);
}

}  // namespace

PartsProject::PartsProject(int partCount) {
  HostLogging::EnableStderr(false);
  path = (std::filesystem::temp_directory_path() / ("clx-bench-parts-" + std::to_string(partCount) + ".kyn"))
             .string();
  for (char const* suffix : {"", "-wal", "-shm"}) std::remove((path + suffix).c_str());
  ReferenceProjectOptions options;
  // The division drops a remainder: 10 parts would ask for 2 assemblies of four.
  options.assemblies = partCount / PartsPerAssembly;
  options.partsPerAssembly = PartsPerAssembly;
  db = SqliteDb::Create(path.c_str(), ReferenceProjectGuid(options));
  ReferenceProject const project = BuildReferenceProject(*db, options);
  rootFolder = project.rootFolder;
  std::set<KynElementId> all;
  for (ReferenceAssembly const& assembly : project.assemblies) CollectParts(assembly, all);
  // The set has already sorted the ids and dropped repeats.
  parts.assign(all.begin(), all.end());
}

void PartsProject::Use() const { HostClientApp::App().SetProject(db.get()); }

PartsProject& PartsProjectOf(int parts) {
  static std::map<int, std::unique_ptr<PartsProject>> built;
  std::unique_ptr<PartsProject>& project = built[parts];
  if (!project) project = std::make_unique<PartsProject>(parts);
  return *project;
}
