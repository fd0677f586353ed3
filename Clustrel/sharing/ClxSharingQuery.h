// The handlers of the "Clx.SharingQuery." messages, and the operations that keep
// the open project's groups in step with the shared group items.
#pragma once

#include <json/json.h>

#include "Clustrel/dispatch/ClxValidation.h"
#include "Clustrel/host/Tamsync.h"

class ClxSharingQuery {
 public:
  // HasMembers, with one error line to "Tollan.Clustrel" when it fails.
  static bool RequestIsValid(Json::Value const& request, MemberNames names);

  // Each handler answers 0, or 32768 after one error line of its own. On success
  // the full header list goes to the user interface as
  // "Clx.SharingQuery.ReturnShareableItemHeaders"; on failure nothing is sent.
  static int HandleCopyShareableItem(Json::Value& response, Json::Value const& request);
  static int HandleCreateShareableFolder(Json::Value& response, Json::Value const& request);
  static int HandleCreateShareableGroup(Json::Value& response, Json::Value const& request);
  // Another user's item is refused before anything is deleted.
  static int HandleDeleteShareableItem(Json::Value& response, Json::Value const& request);
  // After a header reload, with project sync on and a writable project, the
  // project's copies are brought in step (ClenupBimDb, then UpdateBimDb).
  static int HandleGetShareableItemHeaders(Json::Value& response, Json::Value const& request);
  static int HandleRenameShareableItem(Json::Value& response, Json::Value const& request);
  static int HandleShareShareableItem(Json::Value& response, Json::Value const& request);
  // Writes a project group into the user's own group item whose DataId the
  // request names; a target that is not such an item is refused before the
  // project or the store changes.
  static int HandleExportCustomGroupToCacheDbDataFile(Json::Value& response, Json::Value const& request);

  // Deletes the imported copies (groups under the root folder that an import
  // filled) whose item has a newer file than the copy (the header of
  // headers["data"] with the copy's DataId has another LastDumpId), or that no
  // header names and the sharing client says are gone (deleted or unshared).
  // Groups the user made are never deleted. A group written before copies
  // were marked ("Imported" absent from its sharing record) counts as a copy
  // when the header, or the client's record of the gone item, says the item
  // is another user's; when that is not known it stays. Stops at the first
  // group that cannot be deleted.
  static int ClenupBimDb(Json::Value const& headers);
  // Imports every group item of headers["data"] whose DataId no project group
  // has and that has a file (a LastDumpId). An item that fails to import is
  // logged and skipped, and not tried again in this project until its file
  // changes.
  static int UpdateBimDb(Json::Value const& headers);
  // A new group at the top of the root folder, named name, filled from the
  // item's file and linked to dataId. A failed import leaves no group.
  static int ImportShareableItemToBimDb(QoInstanceKey const& key, Utf8String const& dataId, Utf8String const& name);
  // out["data"] = the open project's groups under the root folder with
  // "ObjectId", "Name", "DataId" and "LastDumpId"; 32768 without a project or root.
  static int CollectProjectGroups(Json::Value& out);
};
