// The handlers of the "Clx.Query." messages. Each reads its request, calls the
// store and writes the response body; it returns 0 or a failure status.
#pragma once

#include <json/json.h>

#include "Clustrel/dispatch/ClxValidation.h"

// Turns JSON requests about custom groups and folders into calls on ClxManager, through static
// handlers that share no data members. A typical handler checks that the members it needs are
// present, resolves the id to a group or folder of the open project, and only then calls the
// store. Lookups and listings fill the response, while renames, deletes, copies and reorders
// report through the status alone.
class ClxQuery {
 public:
  // HasMembers, with one error line to "Tarnwell.ClxQuery" when it fails.
  static bool RequestIsValid(Json::Value const& request, MemberNames names);

  // Lookups
  static int HandleGetRootCustomGroupFolder(Json::Value& response, Json::Value const& request);
  static int HandleGetCustomGroupFolderInfo(Json::Value& response, Json::Value const& request);
  static int HandleGetGroupType(Json::Value& response, Json::Value const& request);
  // An id that names no group is a successful answer here, with "exist" false, not a failure.
  static int HandleCheckGroupExist(Json::Value& response, Json::Value const& request);

  // Groups and folders
  static int HandleGetCustomGroupInfo(Json::Value& response, Json::Value const& request);
  // "className" says whether "id" names a parent group or a parent folder; any other value is
  // refused.
  static int HandleCreateCustomGroup(Json::Value& response, Json::Value const& request);
  static int HandleRenameCustomGroup(Json::Value& response, Json::Value const& request);
  // Tests for the root folder before looking up the group, so that case gets its own error line.
  static int HandleDeleteCustomGroup(Json::Value& response, Json::Value const& request);
  static int HandleMakeCustomGroupCopy(Json::Value& response, Json::Value const& request);
  // Has the store validate the children's priorities before reading them, so this query is more
  // than a plain read.
  static int HandleGetChildCustomGroupsInfo(Json::Value& response, Json::Value const& request);
  static int HandleReorderCustomGroup(Json::Value& response, Json::Value const& request);
  // An entry without "priority" is passed on as -1, not skipped.
  static int HandleSetCustomGroupListOrder(Json::Value& response, Json::Value const& request);
  static int HandleCreateCustomGroupFolder(Json::Value& response, Json::Value const& request);
  static int HandleRenameCustomGroupFolder(Json::Value& response, Json::Value const& request);
  static int HandleDeleteCustomGroupFolder(Json::Value& response, Json::Value const& request);
  static int HandleMakeCustomGroupFolderCopy(Json::Value& response, Json::Value const& request);
  static int HandleGetCustomGroups(Json::Value& response, Json::Value const& request);
  // "ObjectId" must name a group here, although HandleGetCustomGroups reads the same member as a
  // folder id.
  static int HandleGetCustomGroupFolders(Json::Value& response, Json::Value const& request);

  // Membership and queries
  static int HandleDeleteElements(Json::Value& response, Json::Value const& request);
  // With priority 3, a true "deleteContainer" removes the child group of priority 3; otherwise the
  // group stays and its elements of priority 3 go.
  static int HandleDeleteElementsByPriority(Json::Value& response, Json::Value const& request);
  // Writes "return" into the body even on failure, so the body is not null after a refused
  // request.
  static int HandleAddSelectedElements(Json::Value& response, Json::Value const& request);
  static int HandleAddVisibleElements(Json::Value& response, Json::Value const& request);
  static int HandleGetDisplayedElements(Json::Value& response, Json::Value const& request);
  static int HandleAddDisplayedElements(Json::Value& response, Json::Value const& request);
  static int HandleAddElementsByQuery(Json::Value& response, Json::Value const& request);
  static int HandleEditQuery(Json::Value& response, Json::Value const& request);
  // Recursion is on unless "recursive" reads as the text false, so "FALSE" turns it off but "0"
  // does not.
  static int HandleGetCustomGroupElements(Json::Value& response, Json::Value const& request);
  static int HandleAddAdvancedQuery(Json::Value& response, Json::Value const& request);
  static int HandleEditAdvancedQuery(Json::Value& response, Json::Value const& request);
  static int HandleExpandToSelectedInstances(Json::Value& response, Json::Value const& request);

  // Properties, classes and caches
  static int HandleGetIsSampleProject(Json::Value& response, Json::Value const& request);
  static int HandleGetAllProperties(Json::Value& response, Json::Value const& request);
  static int HandleSetGroupProperties(Json::Value& response, Json::Value const& request);
  static int HandleGetGroupProperties(Json::Value& response, Json::Value const& request);
  static int HandleGetClassIdNameMap(Json::Value& response, Json::Value const& request);
  static int HandleCreateShareableGroupOnBim(Json::Value& response, Json::Value const& request);
  static int HandleInvalidateCacheOfRuleSetEntries(Json::Value& response, Json::Value const& request);
};
