// Fuzz target "sharing_reload": the input as the file of another user's shared
// group item, written straight into the item store as a hostile host could,
// and read back through the header reloads of a host session over a fresh copy
// of the fuzz project, kept in memory.
#include <filesystem>
#include <memory>
#include <sstream>

#include "Clustrel/sharing/ClxSharingManager.h"
#include "Clustrel/sharing/ClxSharingQuery.h"
#include "Host/Tamsync/SqliteItemStore.h"
#include "Host/Application/HostApplication.h"
#include "Host/Tamsync/LocalSharingClient.h"
#include "apps/clustrel-host/JsonLine.h"
#include "proof/fuzzing/FuzzHarness.h"
#include "proof/fuzzing/FuzzProject.h"
#include "support/StoreState.h"

namespace FuzzHarness {

namespace {

constexpr char const* ItemDataId = "guid-fuzzed";
constexpr char const* ItemDump = "dump-1";

// The other user, with a client of its own on store for the life of the
// process: a client per input would start a worker thread and open the store
// and a cache every time.
struct Mallory {
  std::shared_ptr<Tamsync::SharingModuleBase> module = std::make_shared<Tamsync::SharingModuleBase>("Clustrel", 1, 2);
  Tamsync::LocalSharingClient client;
  explicit Mallory(std::string const& store) : client(Tamsync::DirectorySettings(store, "mallory")) {}
};

Mallory& TheMallory(std::string const& store) {
  static Mallory* const mallory = new Mallory(store);   // lives until exit, like the session
  return *mallory;
}

// Another user's shared group item whose file is the input, as it stands.
std::string StoreHostileItem(Mallory& mallory, std::string const& store, std::string const& file) {
  auto header = std::make_shared<Tamsync::SharingHeader>("mallory", mallory.module);
  header->SetName("Fuzzed");
  header->SetCategory("Group");
  header->SetIsShared(true);
  header->SetItemGuid(ItemDataId);
  header->SetIdTriple(std::string(ItemDataId) + "::" + ItemDump);
  Json::Value placeholder;
  placeholder["GroupData"] = "<Root/>";
  placeholder["LastDumpId"] = ItemDump;
  if (!mallory.client.CreateItem(header, placeholder).GetResult().success) return "the item could not be stored";
  if (!WriteItemFileText((std::filesystem::path(store) / Tamsync::SqliteItemStore::FILE_NAME).string(),
                         header->GetKey().GetInstanceId(), file))
    return "the item's file could not be written";
  return "";
}

// One header request through the session; empty when it was answered with success.
std::string Reload(FuzzProject::Session& session) {
  session.out.str("");
  session.host.HandleLine(R"({"type": "Clx.SharingQuery.GetShareableItemHeaders", "request": {}})");
  std::istringstream lines(session.out.str());
  std::string line, status;
  while (std::getline(lines, line)) {
    Json::Value value;
    if (!JsonLine::Parse(line, value).IsOk()) return "an output line is not JSON: " + line.substr(0, 200);
    if (value.isMember("status")) status = value["status"].asString();
  }
  return status == "success" ? "" : "the header request was answered " + (status.empty() ? "not at all" : status);
}

// The project after a reload: sound, nothing pending, and the item either not
// in it or in it once, in step with the item.
std::string CheckProject(char const* project, SqliteDb& db) {
  if (Utf8String const check = FuzzProject::IntegrityCheck(project, db); check != "ok") return "integrity check: " + check;
  if (db.HasPendingChanges()) return "a change was left pending";
  Json::Value groups;
  if (ClxSharingQuery::CollectProjectGroups(groups) != 0) return "the project's groups cannot be listed";
  int copies = 0;
  for (Json::Value const& group : groups["data"]) {
    if (group["DataId"].asString() != ItemDataId) continue;
    ++copies;
    if (group["LastDumpId"].asString() != ItemDump)
      return "the item's copy is not in step with it: " + group["LastDumpId"].asString();
  }
  return copies > 1 ? "the item came in " + std::to_string(copies) + " times" : "";
}

}  // namespace

std::string SharingReload(uint8_t const* data, size_t size) {
  char const* const project = "clx-fuzz-sharing-reload";   // a copy in memory: no file is copied or opened
  std::string const store = FuzzProject::WorkDirectory() + "/sharing-reload-store";
  FuzzProject::Session& session = FuzzProject::TheSession();
  // The store is empty: the last input emptied it (or this is the first).
  FuzzProject::UseStore(store);
  Mallory& mallory = TheMallory(store);
  std::string broken = StoreHostileItem(mallory, store, std::string(reinterpret_cast<char const*>(data), size));

  std::unique_ptr<SqliteDb> copy = broken.empty() ? FuzzProject::FreshProject(project) : nullptr;
  if (broken.empty() && !copy) broken = "the project could not be copied";
  if (copy) session.host.OpenProject(std::move(copy));
  if (broken.empty()) broken = Reload(session);
  if (broken.empty()) broken = CheckProject(project, *session.host.Project());
  // A further reload finds everything in step: nothing is deleted, made or tried
  // again, so it saves nothing and leaves nothing pending.
  if (broken.empty()) {
    SqliteDb& db = *session.host.Project();
    int64_t const saves = db.SavedChanges();
    ClxSharingManager::GetSharedPointer()->module->ClearHeaders();
    broken = Reload(session);
    if (broken.empty() && (db.SavedChanges() != saves || db.HasPendingChanges()))
      broken = "a second reload changed the project";
  }
  if (!FuzzProject::KeepProject(project, session.host.CloseProjectKeepingDb()) && broken.empty())
    broken = "the project could not be made fresh for the next input";
  // Mallory's cache as well, so it holds nothing of this input's item.
  if (!mallory.client.EmptyStore().success && broken.empty()) broken = "mallory's cache could not be emptied";
  if (!FuzzProject::EndInput(session) && broken.empty()) broken = "the item store could not be emptied";
  return broken;
}

}  // namespace FuzzHarness
