// Fuzz target "group_import": the input as the document of a group data
// import, over a fresh copy of the fuzz project.
#include "Clustrel/store/ClxManager.h"
#include "Host/KynClientFx/HostClientApp.h"
#include "Host/KynPlatform/SqliteDb.h"
#include "proof/fuzzing/FuzzHarness.h"
#include "proof/fuzzing/FuzzProject.h"
#include "support/StoreState.h"

namespace FuzzHarness {

namespace {

// Feeds the input bytes to the library's group import and judges the database afterwards.
// GroupImport opens a project copy, takes a dump of it and imports into one empty group. A refused
// import must leave that dump unchanged; an accepted one goes through CheckRoundTrip, which moves
// the exported document into a second empty group and compares the two exports. The checks answer
// an empty string when all is well, and the first failure found is the one reported.
Json::Value ImportInput(std::string document) {
  Json::Value input(Json::objectValue);
  input["FileData"]["GroupData"] = std::move(document);
  input["FileData"]["LastDumpId"] = "dump-1";
  input["DataId"] = "data-1";
  return input;
}

// The database's state after one import; empty when it is sound.
std::string CheckDatabase(SqliteDb& db) {
  if (Utf8String const check = db.IntegrityCheck(); check != "ok") return "integrity check: " + check;
  if (db.HasPendingChanges()) return "a change was left pending";
  return "";
}

// Exports, imports into the empty second group and exports again: a document
// the library wrote must come back as itself.
std::string CheckRoundTrip(SqliteDb& db, CustomGroup const& imported, unsigned long long roundTripId) {
  Json::Value first;
  if (ClxManager::ExportCustomGroupToJson(imported, first) != 0) return "the imported group does not export";
  RefCountedCPtr<CustomGroup> target = ClxManager::GetCustomGroup(db, roundTripId);
  if (!target) return "no round-trip group";
  // Only GroupData is carried over from the export; ImportInput supplies the same fixed LastDumpId
  // and DataId as for the first import.
  if (ClxManager::ImportCustomGroupFromJson(target, ImportInput(first["GroupData"].asString())) != 0)
    return "an exported document is refused: " + first["GroupData"].asString();
  if (std::string const broken = CheckDatabase(db); !broken.empty()) return broken;
  Json::Value second;
  if (ClxManager::ExportCustomGroupToJson(*target, second) != 0) return "the round-trip group does not export";
  if (first["GroupData"] != second["GroupData"])
    return "export, import, export differs:\n" + first["GroupData"].asString() + "\n" + second["GroupData"].asString();
  return "";
}

}  // namespace

std::string GroupImport(uint8_t const* data, size_t size) {
  std::string const path = FuzzProject::WorkDirectory() + "/group-import.kyn";
  if (!FuzzProject::CopyTo(path)) return "the project could not be copied";
  FuzzProject::Ids const& ids = FuzzProject::KnownIds();
  std::string broken;
  {
    std::unique_ptr<SqliteDb> db = SqliteDb::Open(path.c_str(), false);
    if (!db) return "the project copy does not open";
    HostClientApp::App().SetProject(db.get());
    // Taken after opening and before the import, so a difference found later comes from the import
    // and not from opening the file.
    std::string const before = DumpDatabase(*db);
    RefCountedCPtr<CustomGroup> group = ClxManager::GetCustomGroup(*db, ids.importTarget);
    if (!group) {
      broken = "no import target";
    } else {
      int const status =
          ClxManager::ImportCustomGroupFromJson(group, ImportInput(std::string(reinterpret_cast<char const*>(data), size)));
      broken = CheckDatabase(*db);
      if (broken.empty() && status != 0 && DumpDatabase(*db) != before) broken = "a refused import changed the database";
      if (broken.empty() && status == 0) broken = CheckRoundTrip(*db, *group, ids.roundTrip);
    }
    // The application was given a raw pointer, so it is cleared while db still lives. The end of
    // the block then closes the connection before the files are removed.
    HostClientApp::App().SetProject(nullptr);
  }
  FuzzProject::RemoveProjectFiles(path);
  return broken;
}

}  // namespace FuzzHarness
