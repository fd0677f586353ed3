// clustrel-host: the reference host as a command-line program.
//   clustrel-host sample PATH [--assemblies N] [--parts-per-assembly M] [--seed S] [--sample-guid] [--force]
//   clustrel-host sample-ifc OUT.ifc [--storeys N] [--bays X Y] [--seed S] [--force]
//   clustrel-host run PATH [--user ID] [--sharing-store DIR|URL] [--no-project-sync] [--readonly]
//   clustrel-host store init URL | store add-user URL NAME
//   clustrel-host serve PATH [--port N] [--bind ADDR] [--token T] [--web-root DIR] [the options of run]
#include <CLI/CLI.hpp>

#include <iostream>

#include "apps/clustrel-host/HostSession.h"
#include "apps/clustrel-host/ImportCommand.h"
#include "apps/clustrel-host/SampleCommand.h"
#include "apps/clustrel-host/SampleIfcCommand.h"
#include "apps/clustrel-host/ServeCommand.h"
#include "apps/clustrel-host/ServerUser.h"
#include "apps/clustrel-host/StoreCommand.h"

namespace {

int RunSession(std::string const& path, HostSessionOptions options) {
  if (HostStatus const user = ResolveStoreUser(options.sharingStore, options.user); !user.IsOk()) {
    std::cerr << "clustrel-host: " << user.Message() << "\n";
    return 2;
  }
  HostSession session(std::cout, options);
  if (HostStatus const opened = session.OpenProject(path, options.readonly); !opened.IsOk()) {
    std::cerr << "clustrel-host: " << opened.Message() << "\n";
    return 2;
  }
  session.Serve(std::cin);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"The reference host: creates projects and drives the library through JSON lines."};
  app.require_subcommand(1);

  SampleCommand sample;
  CLI::App* sampleCommand = app.add_subcommand("sample", "Create a reference project and describe it as one JSON line");
  sampleCommand->add_option("PATH", sample.path, "Project file to create")->required();
  sampleCommand->add_option("--assemblies", sample.options.assemblies, "Top-level assemblies")->check(CLI::NonNegativeNumber);
  sampleCommand->add_option("--parts-per-assembly", sample.options.partsPerAssembly, "Parts in each assembly")
      ->check(CLI::NonNegativeNumber);
  sampleCommand->add_option("--seed", sample.options.seed, "Seed of the property values");
  sampleCommand->add_flag("--sample-guid", sample.options.sampleGuid, "All-zero project GUID");
  sampleCommand->add_flag("--force", sample.force, "Replace an existing file");

  std::string runPath;
  HostSessionOptions session;
  CLI::App* runCommand = app.add_subcommand("run", "Open a project and answer JSON lines on stdin");
  runCommand->add_option("PATH", runPath, "Project file to open")->required();
  runCommand->add_option("--user", session.user, "Id of the signed-in user");
  runCommand->add_option("--sharing-store", session.sharingStore,
                         "Directory of the item store shared by every user (default: a per-user data directory), "
                         "or the postgresql:// URL of a team's server (the user is the one the server signs in)");
  bool noProjectSync = false;
  runCommand->add_flag("--no-project-sync", noProjectSync,
                       "Leave the project's copies of shared groups alone when the headers reload");
  runCommand->add_flag("--readonly", session.readonly, "Open the project read-only");

  ImportCommand import;
  CLI::App* importCommand = AddImportCommand(app, import);

  StoreCommand store;
  CLI::App* storeCommand = AddStoreCommand(app, store);

  ServeCommand serve;
  CLI::App* serveCommand = AddServeCommand(app, serve);

  SampleIfcCommand sampleIfc;
  CLI::App* sampleIfcCommand = AddSampleIfcCommand(app, sampleIfc);

  // A bad command line is told as every other refusal of the program is.
  app.failure_message([](CLI::App const* failed, CLI::Error const& error) {
    return "clustrel-host: " + CLI::FailureMessage::simple(failed, error);
  });

  try {
    app.parse(argc, argv);
  } catch (CLI::ParseError const& e) {
    int const code = app.exit(e);
    // sample-ifc answers every bad option as it answers a bad value: exit code 2.
    return code != 0 && *sampleIfcCommand ? 2 : code;
  }

  if (*sampleCommand) return RunSample(sample, std::cout, std::cerr);
  if (*storeCommand) return RunStore(store, std::cin, std::cout);
  if (*importCommand) return RunImport(import, std::cout, std::cerr);
  if (*serveCommand) return RunServe(serve, std::cout, std::cerr);
  if (*sampleIfcCommand) return RunSampleIfc(sampleIfc, std::cout, std::cerr);
  session.projectSync = !noProjectSync;
  return RunSession(runPath, session);
}
