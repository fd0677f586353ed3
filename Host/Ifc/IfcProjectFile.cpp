// Building an imported project in a temporary file and moving it into place.
#include "Host/Ifc/IfcProjectFile.h"

#include <unistd.h>

#include <filesystem>
#include <future>
#include <system_error>

#include "Host/Ifc/IfcImporter.h"
#include "Host/Ifc/IfcModelFile.h"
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

// Closes the built project and renames it to projectPath; the side files of
// a replaced project go first, or SQLite would read them as this one's. A
// project that a session holds open is never replaced: its lock is held from
// before its side files go until the new file is in place.
HostStatus MoveIntoPlace(Utf8String const& temporary, char const* projectPath) {
  std::error_code failed;
  for (char const* suffix : SideFiles)
    if (std::filesystem::exists((temporary + suffix).c_str(), failed))
      return HostStatus::Error(HostError::Io, "the project was not closed cleanly (" + temporary + suffix + " remains)");
  std::unique_ptr<ProjectFileLock> replaced;
  if (std::filesystem::exists(projectPath, failed)) {
    HostStatus const locked = ProjectFileLock::TryExclusive(projectPath, replaced);
    if (!locked.IsOk())
      return HostStatus::Error(locked.Kind(), "cannot replace " + Utf8String(projectPath) + ": " + locked.Message());
  }
  for (char const* suffix : SideFiles) std::filesystem::remove((Utf8String(projectPath) + suffix).c_str(), failed);
  std::filesystem::rename(temporary.c_str(), projectPath, failed);
  if (failed)
    return HostStatus::Error(HostError::Io, Utf8String("cannot move the project to ") + projectPath + ": " + failed.message());
  return HostStatus::Ok();
}

}  // namespace

Utf8String TemporaryPathFor(char const* projectPath) {
  return Utf8String(projectPath) + ".importing-" + std::to_string(::getpid());
}

HostStatus Create(char const* ifcPath, char const* projectPath, Options const& options, Json::Value& description,
                  IfcImportStats* stats) {
  description = Json::Value();
  std::error_code ignored;
  if (!options.replace && std::filesystem::exists(projectPath, ignored))
    return HostStatus::Error(HostError::Refused, Utf8String(projectPath) + " exists; use --force to replace it");
  // The file is packed for the project to keep while the model is read from it.
  StoredModelFile source;
  std::future<HostStatus> packing = std::async(std::launch::async, [&] { return IfcModelFile::Pack(ifcPath, source); });
  IfcModel model;
  HostStatus const read = IfcModelReader::ReadFile(ifcPath, model);
  HostStatus const packed = packing.get();
  if (!read.IsOk()) return HostStatus::Error(read.Kind(), Utf8String(ifcPath) + ": " + read.Message());
  if (!packed.IsOk()) return packed;

  Utf8String const temporary = TemporaryPathFor(projectPath);
  RemoveProject(temporary);
  KynDbStatus status = KYNDB_STATUS_Success;
  std::unique_ptr<SqliteDb> db = SqliteDb::Create(temporary.c_str(), options.projectGuid, &status);
  if (!db) return HostStatus::Database(status, "cannot create " + temporary + " (status " + std::to_string(status) + ")");
  IfcImportStats counts;
  ReferenceProject project;
  HostStatus placed = IfcImporter::Import(model, *db, counts, project, &source);
  db.reset();
  if (placed.IsOk()) placed = MoveIntoPlace(temporary, projectPath);
  if (!placed.IsOk()) {
    RemoveProject(temporary);
    return placed;
  }
  if (stats) *stats = counts;
  description = IfcImporter::Describe(project, counts);
  description["project"] = projectPath;
  return HostStatus::Ok();
}

}  // namespace IfcProjectFile
