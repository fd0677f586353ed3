// Importing an IFC model from the command line.
#include "apps/clustrel-host/ImportCommand.h"

#include <CLI/CLI.hpp>

#include <ostream>

#include "Host/Application/HostApplication.h"
#include "Host/Ifc/IfcProjectFile.h"
#include "apps/clustrel-host/JsonLine.h"

CLI::App* AddImportCommand(CLI::App& app, ImportCommand& command) {
  CLI::App* sub = app.add_subcommand("import", "Create a project from an IFC model and describe it as one JSON line");
  sub->add_option("MODEL", command.modelPath, "IFC file (ISO 10303-21 text, IFC2X3 or IFC4)")->required();
  sub->add_option("PATH", command.path, "Project file to create")->required();
  sub->add_flag("--force", command.force, "Replace an existing file");
  return sub;
}

int RunImport(ImportCommand const& command, std::ostream& out, std::ostream& err) {
  HostApplication application;   // the host the project is built in: nobody signed in, no item store
  IfcProjectFile::Options options;
  options.replace = command.force;
  Json::Value description;
  HostStatus const created = IfcProjectFile::Create(command.modelPath.c_str(), command.path.c_str(), options, description);
  if (!created.IsOk()) {
    err << "clustrel-host: " << created.Message() << "\n";
    return 2;
  }
  // The same writer as `sample`'s: ids and classes first, so both lines read alike.
  out << JsonLine::Write(description) << std::endl;
  return 0;
}
