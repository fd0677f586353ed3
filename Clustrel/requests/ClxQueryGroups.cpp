// The group requests of the tree: describing a group and its child groups,
// creating, renaming and deleting groups, and ordering siblings.
// Without an open project, or for an id that names no group, they answer a
// failure with a null body and change nothing.
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "Clustrel/dispatch/ClxJsonReaders.h"
#include "Clustrel/dispatch/ClxTextCheck.h"
#include "Clustrel/dispatch/ClxLog.h"
#include "Clustrel/requests/ClxQuery.h"
#include "Clustrel/requests/ClxQueryTarget.h"
#include "Clustrel/store/ClxManager.h"

namespace {

char const* const IdMember[] = {"id", nullptr};

Utf8String ReadText(Json::Value const& request, char const* name) {
  return ClxJson::ReadText(ClxJson::Member(request, name));
}

using PriorityList = std::vector<std::pair<int, KynElementId>>;

// The (priority, id) pairs of "elements", an array or the values of an object,
// in the request's order. A missing priority is -1 and a missing id all ones.
PriorityList ReadPriorityList(Json::Value const& elements) {
  PriorityList list;
  if (!elements.isArray() && !elements.isObject()) return list;
  for (Json::Value const& entry : elements) {
    int64_t const priority = ClxJson::ReadInt64(ClxJson::Member(entry, "priority"), -1);
    KynElementId const id = ClxJson::ReadElementId(ClxJson::Member(entry, "id"), ~KynElementId(0));
    list.emplace_back(static_cast<int32_t>(static_cast<uint32_t>(priority)), id);
  }
  return list;
}

}  // namespace

int ClxQuery::HandleGetCustomGroupInfo(Json::Value& response, Json::Value const& request) {
  RefCountedCPtr<CustomGroup> group = ClxQueryTarget::ValidGroup(request, IdMember);
  if (!group) return ClxManager::Failure;
  response["label"] = group->GetUserLabel();
  response["priority"] = group->GetPropertyValueInt32("Priority");
  response["type"] = ClxManager::GetGroupType(*group);
  // A number, not a boolean: the user interface reads it as one.
  response["advancedQueries"] = ClxManager::HasAdvancedQuery(*group, true) ? 1 : 0;
  return 0;
}

int ClxQuery::HandleCreateCustomGroup(Json::Value& response, Json::Value const& request) {
  static char const* const Members[] = {"id", "label", "className", "type", nullptr};
  if (!RequestIsValid(request, Members)) return ClxManager::Failure;
  if (!ClxText::Storable(ClxLog::ClxQuery, "ClxQuery.HandleCreateCustomGroup", request, {"label"}))
    return ClxManager::Failure;
  bool const generated = ReadText(request, "type") == "generatedClx";
  Utf8String const label = ReadText(request, "label");
  Utf8String const className = ReadText(request, "className");

  RefCountedPtr<CustomGroup> created;
  if (className == "CustomGroup") {
    RefCountedCPtr<CustomGroup> parent = ClxQueryTarget::Group(request);
    if (!parent) return ClxManager::Failure;
    created = ClxManager::CreateCustomGroup(*parent, label.c_str(), generated);
  } else if (className == "CustomGroupFolder") {
    RefCountedCPtr<CustomGroupFolder> parent = ClxQueryTarget::Folder(request);
    if (!parent) return ClxManager::Failure;
    created = ClxManager::CreateCustomGroup(*parent, label.c_str(), generated);
  } else {
    return ClxManager::Failure;
  }
  if (!created) return ClxManager::Failure;
  response["id"] = Json::UInt64(created->GetElementId());
  return 0;
}

int ClxQuery::HandleRenameCustomGroup(Json::Value&, Json::Value const& request) {
  static char const* const Members[] = {"id", "label", nullptr};
  if (!RequestIsValid(request, Members)) return ClxManager::Failure;
  if (!ClxText::Storable(ClxLog::ClxQuery, "ClxQuery.HandleRenameCustomGroup", request, {"label"}))
    return ClxManager::Failure;
  RefCountedCPtr<CustomGroup> group = ClxQueryTarget::Group(request);
  if (!group) return ClxManager::Failure;
  Utf8String const label = ReadText(request, "label");
  return ClxManager::RenameCustomGroup(group, label.c_str());
}

int ClxQuery::HandleDeleteCustomGroup(Json::Value&, Json::Value const& request) {
  if (!RequestIsValid(request, IdMember)) return ClxManager::Failure;
  KynDb* db = ClxQueryTarget::OpenProject();
  if (!db) return ClxManager::Failure;
  // Named here rather than as a missing group: the root folder is never deleted.
  if (KynElementId const root = ClxManager::RootFolderAtOrBelow(*db, ClxQueryTarget::ReadId(request))) {
    ClxLog::ErrorIn(ClxLog::ClxQuery, "ClxQuery.HandleDeleteCustomGroup", "the root folder is never deleted: %llu",
                    static_cast<unsigned long long>(root));
    return ClxManager::Failure;
  }
  RefCountedCPtr<CustomGroup> group = ClxManager::GetCustomGroup(*db, ClxQueryTarget::ReadId(request));
  if (!group) return ClxManager::Failure;
  return ClxManager::DeleteCustomGroup(*group);
}

int ClxQuery::HandleGetChildCustomGroupsInfo(Json::Value& response, Json::Value const& request) {
  RefCountedCPtr<CustomGroup> group = ClxQueryTarget::ValidGroup(request, IdMember);
  if (!group) return ClxManager::Failure;
  ClxManager::ValidateChildrenPriorities(*group);

  // Only manual children the user sees: query and generated groups have their
  // own editors, and hidden batch groups stand in for their parent.
  for (KynElementId const id : group->QueryChildGroups()) {
    RefCountedCPtr<CustomGroup> child = ClxManager::GetCustomGroup(group->GetDb(), id);
    if (!child) continue;
    if (std::strcmp(ClxManager::GetGroupType(*child), "manualClx") != 0) continue;
    if (child->GetUserLabel() == "Hidden") continue;
    Json::Value entry(Json::objectValue);
    entry["id"] = Json::UInt64(id);
    entry["label"] = child->GetUserLabel();
    entry["priority"] = child->GetPropertyValueInt32("Priority");
    // The body becomes an array with the first child; without one it stays null.
    response.append(std::move(entry));
  }
  return 0;
}

int ClxQuery::HandleReorderCustomGroup(Json::Value&, Json::Value const& request) {
  static char const* const Members[] = {"id", "direction", nullptr};
  RefCountedCPtr<CustomGroup> group = ClxQueryTarget::ValidGroup(request, Members);
  if (!group) return ClxManager::Failure;
  Utf8String const direction = ReadText(request, "direction");
  return ClxManager::ReorderCustomGroup(group, direction.c_str());
}

int ClxQuery::HandleSetCustomGroupListOrder(Json::Value&, Json::Value const& request) {
  static char const* const Members[] = {"id", "elements", nullptr};
  RefCountedCPtr<CustomGroup> anchor = ClxQueryTarget::ValidGroup(request, Members);
  if (!anchor) return ClxManager::Failure;
  return ClxManager::SetChildrenPriorities(*anchor, ReadPriorityList(ClxJson::Member(request, "elements")));
}
