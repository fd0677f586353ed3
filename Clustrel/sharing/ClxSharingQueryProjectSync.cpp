// Keeping the open project's groups in step with the shared group items: the
// project groups and their sharing identities, deleting imported copies whose
// item is gone or has a newer file, and importing the items the project lacks.
#include <map>
#include <optional>
#include <set>

#include "Clustrel/dispatch/ClxJsonReaders.h"
#include "Clustrel/dispatch/Finalizer.h"
#include "Clustrel/host/KynClientApp.h"
#include "Clustrel/sharing/ClxSharingManager.h"
#include "Clustrel/sharing/ClxSharingQuery.h"
#include "Clustrel/sharing/ClxSharingQueryRequest.h"
#include "Clustrel/sharing/GroupDataDocument.h"
#include "Clustrel/store/ClxManager.h"

using namespace ClxSharingRequest;

namespace {

Utf8String Text(Json::Value const& entry, char const* member) {
  return ClxJson::ReadText(ClxJson::Member(entry, member));
}

Json::Value const& List(Json::Value const& document) {
  Json::Value const& data = ClxJson::Member(document, "data");
  return data.isArray() ? data : Json::Value::nullSingleton();
}

// What a header says of its item: its file, and whether it is the user's own
// (unknown when the header does not say).
struct ListedItem {
  Utf8String lastDumpId;
  std::optional<bool> mine;
};

// DataId -> the first header, in list order, with that DataId.
std::map<Utf8String, ListedItem> ListedItemsByDataId(Json::Value const& headers) {
  std::map<Utf8String, ListedItem> items;
  for (Json::Value const& header : List(headers)) {
    Json::Value const& mine = ClxJson::Member(header, "IsMine");
    items.emplace(Text(header, "DataId"),
                  ListedItem{Text(header, "LastDumpId"), mine.isBool() ? std::optional<bool>(mine.asBool()) : std::nullopt});
  }
  return items;
}

// A group that was never exported is its own identity (DataId = its id, letter
// case aside) with no dump: it is nobody's copy, so no header list can make it
// outdated, not even one loaded before the group was made.
bool IsNeverExported(Json::Value const& entry) {
  return Text(entry, "LastDumpId").empty() && Text(entry, "ObjectId").EqualsI(Text(entry, "DataId").c_str());
}

// Why an import did not happen: the item's file could not be had or read, or
// the project could not take the group that receives it (a read-only project,
// another writer holding the file, a save that failed).
enum class ImportResult { Imported, ItemUnusable, ProjectRefused };

// listedDump, when given, is the LastDumpId the item's header names: a file
// that says otherwise would make a copy that is never in step with its item.
// The group goes into scope's change, opened with the first import that
// reaches the project; the caller saves it.
ImportResult ImportItem(std::optional<Finalizer::Finalizer>& scope, QoInstanceKey const& key, Utf8String const& dataId,
                        Utf8String const& name, std::optional<Utf8String> const& listedDump) {
  Json::Value input(Json::objectValue);
  if (ClxSharingManager::GetShareableItemFile(key, input) != 0) {
    Error("ClxSharingQuery.ImportShareableItemToBimDb", "Failed to get file for clustrel: %s (%s)", name.c_str(),
          dataId.c_str());
    return ImportResult::ItemUnusable;
  }
  Json::Value const& fileDump = ClxJson::Member(ClxJson::Member(input, GroupDataDocument::FileDataMember),
                                                GroupDataDocument::LastDumpIdMember);
  if (listedDump && !(fileDump.isString() && fileDump.asString() == *listedDump)) {
    Error("ClxSharingQuery.ImportShareableItemToBimDb", "The file of clustrel is not the one its item names: %s (%s)",
          name.c_str(), dataId.c_str());
    return ImportResult::ItemUnusable;
  }
  KynDb* project = KynClientApp::App().Project();
  RefCountedCPtr<CustomGroupFolder> root = project ? ClxManager::GetRootCustomGroupFolder(*project) : nullptr;
  input[GroupDataDocument::DataIdMember] = dataId;
  if (root && !scope) scope.emplace("UpdateBimDb", *project);
  int const status = root ? ClxManager::ImportNewShareableGroup(*scope, *root, name.c_str(), input) : ClxManager::Failure;
  if (status == ClxManager::UnusableInput) {
    Error("ClxSharingQuery.ImportShareableItemToBimDb", "Failed to import data for clustrel : %s (%s)", name.c_str(),
          dataId.c_str());
    return ImportResult::ItemUnusable;
  }
  if (status != 0) {
    Error("ClxSharingQuery.ImportShareableItemToBimDb", "Failed to create clustrel : %s (%s)", name.c_str(),
          dataId.c_str());
    return ImportResult::ProjectRefused;
  }
  return ImportResult::Imported;
}

}  // namespace

int ClxSharingQuery::CollectProjectGroups(Json::Value& out) {
  KynDb* project = KynClientApp::App().Project();
  if (!project) return Failure;
  RefCountedCPtr<CustomGroupFolder> root = ClxManager::GetRootCustomGroupFolder(*project);
  if (!root) return Failure;
  RefCountedCPtr<CustomGroupFolder> folder = ClxManager::GetCustomGroupFolder(*project, root->GetElementId());
  if (!folder) return Failure;
  return ClxManager::QueryCustomGroups(*folder, out);
}

int ClxSharingQuery::ClenupBimDb(Json::Value const& headers) {
  Json::Value groups;
  if (CollectProjectGroups(groups) != 0) {
    Error("ClxSharingQuery.ClenupBimDb", "Failed to get custom groups list");
    return Failure;
  }
  KynDb& project = *KynClientApp::App().Project();
  std::map<Utf8String, ListedItem> const listed = ListedItemsByDataId(headers);
  // Asked of the sharing client once, and only when a copy's item is not listed.
  std::optional<std::map<Utf8String, bool>> gone;
  for (Json::Value const& entry : List(groups)) {
    if (IsNeverExported(entry)) continue;
    Utf8String const dataId = Text(entry, "DataId");
    auto const item = listed.find(dataId);
    if (item != listed.end() && item->second.lastDumpId == Text(entry, "LastDumpId")) continue;
    RefCountedCPtr<CustomGroup> group = ClxManager::GetCustomGroup(project, ReadGroupId(ClxJson::Member(entry, "ObjectId")));
    if (!group) continue;   // gone already: nothing is left to be outdated
    // Only a copy that an import filled follows its item; a group the user made
    // (exported or not) is the user's work, whatever became of the item.
    bool const marked = GroupDataDocument::HasImportedMarker(*group);
    if (marked && !GroupDataDocument::IsImportedCopy(*group)) continue;
    std::optional<bool> itemIsMine;
    if (item != listed.end()) {
      itemIsMine = item->second.mine;
    } else {
      // A list without the item may only not show it (another user, another
      // store): the copy goes only when the store says its item went.
      if (!gone) {
        gone.emplace();
        ClxSharingManager::CollectGoneDataIds(*gone);
      }
      auto const went = gone->find(dataId);
      if (went == gone->end()) continue;
      itemIsMine = went->second;
    }
    // A group written before copies were marked counts as a copy only when
    // its item is known to be another user's: on a guess it stays.
    if (!marked && itemIsMine != false) continue;
    if (ClxManager::DeleteCustomGroup(*group) != 0) {
      Error("ClxSharingQuery.ClenupBimDb", "Failed to delete outdated custom group: %s",
            (Text(entry, "Name") + " (" + Text(entry, "ObjectId") + ")").c_str());
      return Failure;
    }
  }
  return 0;
}

int ClxSharingQuery::UpdateBimDb(Json::Value const& headers) {
  Json::Value groups;
  if (CollectProjectGroups(groups) != 0) {
    Error("ClxSharingQuery.UpdateBimDb", "Failed to get custom groups list");
    return Failure;
  }
  std::set<Utf8String> present;
  for (Json::Value const& entry : List(groups)) present.insert(Text(entry, "DataId"));
  ClxSharingManager* manager = ClxSharingManager::GetSharedPointer();
  // Every import of the list is one change: a refused write leaves the
  // project as it was, not with the imports that came before it.
  std::optional<Finalizer::Finalizer> scope;
  bool imported = false;
  for (Json::Value const& header : List(headers)) {
    if (Text(header, "Category") == "Folder") continue;
    // Headers of never-exported groups stand for project groups, not items:
    // their ObjectId is no item's key.
    if (!ClxJson::ReadFlag(ClxJson::Member(header, "FromWexbus"))) continue;
    // An item that was never exported has no content yet: its import could
    // only fail and leave an empty group behind.
    if (Text(header, "LastDumpId").empty()) continue;
    Utf8String const dataId = Text(header, "DataId");
    if (present.count(dataId)) continue;
    // An item that failed to import with this file fails again: it waits for a new one.
    std::pair<Utf8String, Utf8String> const file(dataId, Text(header, "LastDumpId"));
    if (manager && manager->failedImports.count(file)) continue;
    Utf8String const name = Text(header, "Name");
    // Without a DataId the copy could never be matched again and would be
    // imported anew on every header request.
    ImportResult const result = dataId.empty() ? ImportResult::ItemUnusable
                                               : ImportItem(scope, ItemKey(ClxJson::Member(header, "ObjectId")), dataId, name,
                                                            file.second);
    if (result != ImportResult::Imported) {
      Error("ClxSharingQuery.UpdateBimDb", "Failed to import clustrel : %s (%s)", name.c_str(), dataId.c_str());
      // One unusable item must not hold the others back; a project that
      // refuses the write refuses every later import too, and the caller
      // must not answer that the project is in step.
      if (result == ImportResult::ProjectRefused) return Failure;
      if (manager) manager->failedImports.insert(file);
      continue;
    }
    present.insert(dataId);
    imported = true;
  }
  if (!scope) return 0;
  // Only unreadable items reached the project, and what they put in is gone again.
  if (!imported) {
    scope->Fail("No shared item could be imported");
    return 0;
  }
  return scope->Commit("CustomGroup imported from Json") ? 0 : Failure;
}

int ClxSharingQuery::ImportShareableItemToBimDb(QoInstanceKey const& key, Utf8String const& dataId,
                                                Utf8String const& name) {
  std::optional<Finalizer::Finalizer> scope;
  if (ImportItem(scope, key, dataId, name, std::nullopt) != ImportResult::Imported) {
    if (scope) scope->Fail("The shared item could not be imported");
    return Failure;
  }
  return scope->Commit("CustomGroup imported from Json") ? 0 : Failure;
}
