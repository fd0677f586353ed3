// The `import` command: builds a project from an IFC model and describes it in
// one JSON line, in the shape of the `sample` command's line plus the counts of
// what was read, imported and skipped.
//   clustrel-host import MODEL.ifc PATH [--force]
#pragma once

#include <iosfwd>
#include <string>

namespace CLI {
class App;
}

struct ImportCommand {
  std::string modelPath;
  std::string path;
  bool force = false;   // replace an existing project
};

// Adds the subcommand to app, filling command when it is parsed; main runs it
// when the returned subcommand was given.
CLI::App* AddImportCommand(CLI::App& app, ImportCommand& command);

// Exit code: 0 done, 2 refused (the project exists) or failed (a message on err).
int RunImport(ImportCommand const& command, std::ostream& out, std::ostream& err);
