// The `sample-ifc` command: writes a generated IFC4 building and describes it
// in one JSON line: the model's path, its options, the elements by IFC class
// with their total, the assemblies, storeys and entity instances.
//   clustrel-host sample-ifc OUT.ifc [--storeys N] [--bays X Y] [--seed S] [--force]
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "Host/SampleIfc/SampleIfcLayout.h"

namespace CLI {
class App;
}

struct SampleIfcCommand {
  std::string path;
  SampleIfcOptions options;
  std::vector<int> bays;   // X Y as given; empty for the default
  bool force = false;      // replace an existing file
};

// Adds the subcommand to app, filling command when it is parsed.
CLI::App* AddSampleIfcCommand(CLI::App& app, SampleIfcCommand& command);

// Exit code: 0 done, 2 for bad options, an existing file without --force, or a failed write (a reason on err).
int RunSampleIfc(SampleIfcCommand command, std::ostream& out, std::ostream& err);
