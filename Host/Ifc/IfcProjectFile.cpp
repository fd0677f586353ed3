// Building an imported project in a temporary file and moving it into place.
#include "Host/Ifc/IfcProjectFile.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "Host/Ifc/IfcImporter.h"
#include "Host/Ifc/IfcModelReader.h"
#include "Host/KynPlatform/ProjectFileLock.h"

namespace IfcProjectFile {
namespace {

constexpr char const* SideFiles[] = {"-wal", "-shm", "-journal"};

void RemoveProject(Utf8String const& path) {
  std::error_code ignored;
  std::filesystem::remove(path.c_str(), ignored);
  for (char const* suffix : SideFiles) std::filesystem::remove((path + suffix).c_str(), ignored);
}

bool Fail(Utf8String* error, Utf8String const& message) {
  if (error) *error = message;
  return false;
}

// Closes the built project and renames it to projectPath; the side files of
// a replaced project go first, or SQLite would read them as this one's. A
// project that a session holds open is never replaced: its lock is held from
// before its side files go until the new file is in place.
bool MoveIntoPlace(Utf8String const& temporary, char const* projectPath, Utf8String* error) {
  std::error_code failed;
  for (char const* suffix : SideFiles)
    if (std::filesystem::exists((temporary + suffix).c_str(), failed))
      return Fail(error, "the project was not closed cleanly (" + temporary + suffix + " remains)");
  std::unique_ptr<ProjectFileLock> replaced;
  if (std::filesystem::exists(projectPath, failed)) {
    Utf8String reason;
    replaced = ProjectFileLock::TryExclusive(projectPath, &reason);
    if (!replaced) return Fail(error, "cannot replace " + Utf8String(projectPath) + ": " + reason);
  }
  for (char const* suffix : SideFiles) std::filesystem::remove((Utf8String(projectPath) + suffix).c_str(), failed);
  std::filesystem::rename(temporary.c_str(), projectPath, failed);
  if (failed) return Fail(error, Utf8String("cannot move the project to ") + projectPath + ": " + failed.message());
  return true;
}

}  // namespace

Utf8String TemporaryPathFor(char const* projectPath) {
  return Utf8String(projectPath) + ".importing-" + std::to_string(::getpid());
}

Json::Value Create(char const* ifcPath, char const* projectPath, Options const& options, Utf8String* error,
                   IfcImportStats* stats) {
  std::error_code ignored;
  if (!options.replace && std::filesystem::exists(projectPath, ignored)) {
    Fail(error, Utf8String(projectPath) + " exists; use --force to replace it");
    return Json::Value();
  }
  IfcModel model;
  std::string reason;
  if (!IfcModelReader::ReadFile(ifcPath, model, &reason)) {
    Fail(error, Utf8String(ifcPath) + ": " + reason);
    return Json::Value();
  }

  Utf8String const temporary = TemporaryPathFor(projectPath);
  RemoveProject(temporary);
  KynDbStatus status = KYNDB_STATUS_Success;
  std::unique_ptr<SqliteDb> db = SqliteDb::Create(temporary.c_str(), options.projectGuid, &status);
  if (!db) {
    Fail(error, "cannot create " + temporary + " (status " + std::to_string(status) + ")");
    return Json::Value();
  }
  IfcImportStats counts;
  ReferenceProject const project = IfcImporter::Import(model, *db, counts, error);
  db.reset();
  if (project.rootFolder == 0 || !MoveIntoPlace(temporary, projectPath, error)) {
    RemoveProject(temporary);
    return Json::Value();
  }
  if (stats) *stats = counts;
  Json::Value description = IfcImporter::Describe(project, counts);
  description["project"] = projectPath;
  return description;
}

}  // namespace IfcProjectFile
