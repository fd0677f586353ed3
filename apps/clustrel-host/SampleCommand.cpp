// Creating the reference project from the command line.
#include "apps/clustrel-host/SampleCommand.h"

#include <cstdio>
#include <filesystem>
#include <ostream>

#include "Host/Application/HostApplication.h"
#include "Host/KynPlatform/ProjectFileLock.h"
#include "apps/clustrel-host/JsonLine.h"

namespace {

void RemoveProjectFiles(std::string const& path) {
  for (char const* suffix : {"", "-wal", "-shm", "-journal"}) std::remove((path + suffix).c_str());
}

}  // namespace

int RunSample(SampleCommand const& command, std::ostream& out, std::ostream& err) {
  HostApplication application;   // the host the project is built in: nobody signed in, no item store
  std::error_code ignored;
  // Held until the new project is written, so no session opens the old one meanwhile.
  std::unique_ptr<ProjectFileLock> replaced;
  if (std::filesystem::exists(command.path, ignored)) {
    if (!command.force) {
      err << "clustrel-host: " << command.path << " exists; use --force to replace it\n";
      return 2;
    }
    HostStatus const locked = ProjectFileLock::TryExclusive(command.path.c_str(), replaced);
    if (!locked.IsOk()) {
      err << "clustrel-host: cannot replace " << command.path << ": " << locked.Message() << "\n";
      return 2;
    }
    RemoveProjectFiles(command.path);
  }
  KynDbStatus status = 0;
  std::unique_ptr<SqliteDb> db = SqliteDb::Create(command.path.c_str(), ReferenceProjectGuid(command.options), &status);
  if (!db) {
    err << "clustrel-host: cannot create " << command.path << " (status " << status << ")\n";
    return 2;
  }
  ReferenceProject const project = BuildReferenceProject(*db, command.options);
  if (project.rootFolder == 0) {
    db.reset();
    RemoveProjectFiles(command.path);
    err << "clustrel-host: building the reference project in " << command.path << " failed\n";
    return 2;
  }
  Json::Value description = project.ToJson();
  description["project"] = command.path;
  out << JsonLine::Write(description) << std::endl;
  return 0;
}
