// Listing the shared items, and writing a project group into the user's own
// group item.
#include "Clustrel/dispatch/ClxJsonReaders.h"
#include "Clustrel/host/KynClientApp.h"
#include "Clustrel/host/NvGuid.h"
#include "Clustrel/sharing/ClxSharingManager.h"
#include "Clustrel/sharing/ClxSharingQuery.h"
#include "Clustrel/sharing/ClxSharingQueryRequest.h"
#include "Clustrel/sharing/GroupDataDocument.h"
#include "Clustrel/store/ClxManager.h"

using namespace ClxSharingRequest;

namespace {

constexpr char const* ExportMembers[] = {"id", "ObjectId", "DataId", nullptr};

// An export may only land in a group item of the user's own whose DataId is
// the one the project group is to carry: anything else would either be
// refused by the sharing client after the group was already changed, or link
// the group to an identity no item has, and the next header request would
// delete it as outdated.
bool IsExportTarget(QoInstanceKey const& key, Utf8String const& dataId) {
  Tamsync::SharingHeaderPtr const header = FindHeader(key);
  return header && header->IsMine() && header->GetCategory() == "Group" &&
         ClxSharingModule::GetDataId(header->GetIdTriple()) == dataId;
}

}  // namespace

int ClxSharingQuery::HandleGetShareableItemHeaders(Json::Value& response, Json::Value const&) {
  ClxSharingManager::CollectShareableItemHeaders(response);
  KynDb* project = KynClientApp::App().Project();
  if (response.isObject() && response.isMember("data") && project && !project->IsReadonly()) {
    if (ClenupBimDb(response) != 0 || UpdateBimDb(response) != 0) {
      Error("ClxSharingQuery.HandleGetShareableItemHeaders", "Failed to refresh Bim database)");
      return Failure;
    }
  }
  return SendHeaders(SenderBody("Clx.SharingQuery.GetShareableItemHeaders"));
}

int ClxSharingQuery::HandleExportCustomGroupToCacheDbDataFile(Json::Value&, Json::Value const& request) {
  if (!RequestIsValid(request, ExportMembers)) {
    Error("ClxSharingQuery.HandleExportCustomGroupToCacheDbDataFile", "Validation failed:)");
    return Failure;
  }
  if (!ClxJson::ReadFlag(ClxJson::Member(request, "FromWexbus"))) {
    Error("ClxSharingQuery.HandleExportCustomGroupToCacheDbDataFile", "not from WEXBUS:)");
    return Failure;
  }
  Utf8String const idText = ClxJson::ReadText(ClxJson::Member(request, "id"));
  KynDb* project = KynClientApp::App().Project();
  RefCountedCPtr<CustomGroup> group =
      project ? ClxManager::GetCustomGroup(*project, ReadGroupId(ClxJson::Member(request, "id"))) : nullptr;
  if (!group) {
    Error("ClxSharingQuery.HandleExportCustomGroupToCacheDbDataFile", "Could not find requested clustrel: %s)",
          idText.c_str());
    return Failure;
  }
  QoInstanceKey const key = ItemKey(ClxJson::Member(request, "ObjectId"));
  Utf8String const dataId = ClxJson::ReadText(ClxJson::Member(request, "DataId"));
  if (!IsExportTarget(key, dataId)) {
    Error("ClxSharingQuery.HandleExportCustomGroupToCacheDbDataFile", "Could not save Json on cache database : %s)",
          idText.c_str());
    return Failure;
  }

  Utf8String const dumpId = NvGuid::Create().ToString();
  Json::Value fileData(Json::objectValue);
  if (ClxManager::ExportCustomGroupToJson(*group, fileData) != 0) {
    Error("ClxSharingQuery.HandleExportCustomGroupToCacheDbDataFile", "Could not create Json from clustrel : %s)",
          idText.c_str());
    return Failure;
  }
  fileData[GroupDataDocument::LastDumpIdMember] = dumpId;
  Json::Value wrapped(Json::objectValue);
  wrapped[GroupDataDocument::FileDataMember] = std::move(fileData);

  Json::Value record(Json::objectValue);
  record[GroupDataDocument::DataIdMember] = dataId;
  record[GroupDataDocument::LastDumpIdMember] = dumpId;
  // The group the item was exported from is the user's work, whoever opens the
  // project later and whatever becomes of the item.
  record[GroupDataDocument::ImportedMember] = false;
  // The record is saved only once the item took the file: the group must not
  // claim a dump the item does not have, or the next header request would take
  // it for an outdated copy and delete it.
  bool itemRefused = false;
  auto const storeFile = [&] {
    itemRefused = ClxSharingManager::UpdateShareableItemFile(key, wrapped) != 0;
    return !itemRefused;
  };
  if (ClxManager::SetSharingProperties(group, record, storeFile) != 0) {
    if (itemRefused) {
      Error("ClxSharingQuery.HandleExportCustomGroupToCacheDbDataFile", "Could not save Json on cache database : %s)",
            idText.c_str());
    } else {
      Error("ClxSharingQuery.HandleExportCustomGroupToCacheDbDataFile",
            "Could not update sharing properties on bim database : %s)", idText.c_str());
    }
    return Failure;
  }
  return SendHeaders(Json::Value(Json::objectValue));
}
