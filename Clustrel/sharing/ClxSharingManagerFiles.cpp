// The file of a shared group item: reading it from the sharing client's cache,
// writing a new export into it, and storing a header with or without a file.
#include "Clustrel/dispatch/ClxJsonReaders.h"
#include "Clustrel/dispatch/ClxValidation.h"
#include "Clustrel/sharing/ClxSharingManager.h"
#include "Clustrel/sharing/ClxSharingTasks.h"

using ClxSharingTasks::Fail;
using ClxSharingTasks::Id;
using ClxSharingTasks::Succeeded;

namespace {

Tamsync::SharingHeaderPtr HeaderOf(QoInstanceKey const& key) {
  ClxSharingManager* manager = ClxSharingManager::GetSharedPointer();
  return manager ? manager->module->GetHeader(key) : nullptr;
}

// A file data object as an export writes it: the document text and a dump id
// that can stand in the id triple.
bool IsFileData(Json::Value const& file) {
  if (!file.isObject()) return false;
  Json::Value const& groupData = file["GroupData"];
  Json::Value const& lastDumpId = file["LastDumpId"];
  return groupData.isString() && lastDumpId.isString() && !lastDumpId.asString().empty() &&
         ClxSharingModule::IsTriplePart(lastDumpId.asString());
}

}  // namespace

int ClxSharingManager::GetShareableItemFile(QoInstanceKey const& key, Json::Value& out) {
  Tamsync::SharingHeaderPtr const header = HeaderOf(key);
  if (!header) {
    Fail("ClxSharingManager::GetShareableItemFile", "Failed to get sharing data for folder or group: %llu", Id(key));
    return Failure;
  }
  out["ObjectId"] = Json::UInt64(key.GetInstanceId());
  if (header->GetKey().GetClassId() == 0) {
    Fail("ClxSharingManager::GetShareableItemFile", "Requested group is not a shared group: %llu", Id(key));
    return Failure;
  }
  if (!Succeeded(Tamsync::SharingClient::GetInstance().GetCachedFile(header))) {
    // The one line of the sharing manager with no blank after the dash.
    ClxLog::Error(ClxLog::ClxSharing,
                  "----- [ClxSharingManager::GetShareableItemFile] -Failed to load sharing data for group: %llu",
                  Id(key));
    return Failure;
  }
  out["FileData"] = header->GetFileData();
  return 0;
}

int ClxSharingManager::UpdateShareableItemFile(QoInstanceKey const& key, Json::Value const& data) {
  static char const* const required[] = {"FileData", nullptr};
  bool valid = true;
  if (!ValidateMembers("UpdateShareableItemFile", data, required, nullptr)) {
    Fail("ClxSharingManager::UpdateShareableItemFile", "Validation failed:)");
    valid = false;
  }
  if (!IsFileData(ClxJson::Member(data, "FileData"))) {
    Fail("ClxSharingManager::UpdateShareableItemFile", "Second validation failed:)");
    valid = false;
  }
  // Stored anyway, such data would take the item's file away or leave one that
  // no import can read.
  if (!valid) return Failure;
  Tamsync::SharingHeaderPtr const header = HeaderOf(key);
  if (!header) {
    Fail("ClxSharingManager::UpdateShareableItemFile", "Failed to get sharing data for folder or group: %llu", Id(key));
    return Failure;
  }
  if (PersistShareableItem(header, data) != 0) {
    Fail("ClxSharingManager::UpdateShareableItemFile", "Failed to save sharing data for folder or group: %llu",
         Id(key));
    return Failure;
  }
  return 0;
}

int ClxSharingManager::PersistShareableItem(Tamsync::SharingHeaderPtr const& header, Json::Value const& data) {
  char const* const where = "ClxSharingManager::PersistShareableItem";
  char const* const failed = "Failed to save sharing data for folder or group.";
  Json::Value const& fileData = ClxJson::Member(data, "FileData");
  Utf8String const lastDumpId = ClxJson::ReadText(ClxJson::Member(fileData, "LastDumpId"));
  if (!header || !ClxSharingModule::IsTriplePart(lastDumpId)) {
    Fail(where, failed);
    return Failure;
  }
  Utf8String const before = header->GetIdTriple();
  header->SetIdTriple(ClxSharingModule::MakeIdTriple(ClxSharingModule::GetDataId(before),
                                                     ClxSharingModule::GetParentDataId(before), lastDumpId));
  if (!Succeeded(Tamsync::SharingClient::GetInstance().UpdateItem(header, fileData))) {
    header->SetIdTriple(before);
    Fail(where, failed);
    return Failure;
  }
  return 0;
}

int ClxSharingManager::PersistShareableItem(Tamsync::SharingHeaderPtr const& header) {
  if (!header || !Succeeded(Tamsync::SharingClient::GetInstance().UpdateItem(header))) {
    Fail("ClxSharingManager::PersistShareableItem", "Failed to save sharing information for folder or group.");
    return Failure;
  }
  return 0;
}
