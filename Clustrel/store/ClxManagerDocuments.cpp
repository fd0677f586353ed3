// The JSON documents through which the user interface, the facade and the
// sharing code read the group tree: the elements of a group, the groups below a
// group, and the groups of a folder tree with their sharing identities. Every
// document holds its list under "data"; ids travel as decimal text.
#include <string>
#include <vector>

#include "Clustrel/dispatch/ClxJsonReaders.h"
#include "Clustrel/store/ClxManager.h"

namespace {

Json::Value IdText(KynElementId id) { return Json::Value(std::to_string(id)); }

// Fills "data" of out. A caller's value that is not an object is replaced, so
// that no caller can make the document writer fail.
void SetData(Json::Value& out, Json::Value&& list) {
  if (!out.isObject()) out = Json::Value(Json::objectValue);
  out["data"] = std::move(list);
}

Json::Value NamedEntry(KynElement const& element) {
  Json::Value entry(Json::objectValue);
  entry["ObjectId"] = IdText(element.GetElementId());
  entry["Name"] = element.GetUserLabel();
  return entry;
}

// The sharing identity of a group. A shared group carries what its stored
// sharing record says (nothing when the record has no "DataId"); a group never
// shared is its own identity with no dump yet.
void AddSharingIdentity(CustomGroup const& group, Json::Value& entry) {
  Json::Value const& userProps = ClxJson::Member(group.GetJsonProperties(), "UserProps");
  Json::Value const& sharing = ClxJson::Member(userProps, "SharingProperties");
  if (sharing.isNull()) {
    entry["DataId"] = IdText(group.GetElementId());
    entry["LastDumpId"] = "";
    return;
  }
  Json::Value const& record = ClxJson::Member(sharing, "SharingProperties");
  if (!record.isObject() || !record.isMember("DataId")) return;
  entry["DataId"] = record["DataId"];
  entry["LastDumpId"] = ClxJson::Member(record, "LastDumpId");
}

void AddFolderGroups(KynDb& db, CustomGroupFolder const& folder, Json::Value& list) {
  for (KynElementId const id : folder.QueryGroups()) {
    RefCountedCPtr<CustomGroup> group = ClxManager::GetCustomGroup(db, id);
    if (!group) continue;
    Json::Value entry = NamedEntry(*group);
    AddSharingIdentity(*group, entry);
    list.append(std::move(entry));
  }
}

}  // namespace

int ClxManager::QueryCustomGroupElements(KynDb& db, char const* groupId, bool recursive, Json::Value& out) {
  IdSet<KynElementId> ids;
  Json::Value list(Json::arrayValue);
  // A failed lookup has logged its reason; the document is then just empty.
  if (GetCustomGroupElements(db, groupId, recursive, ids) == 0) {
    for (KynElementId const id : ids) {
      Json::Value entry(Json::objectValue);
      entry["ObjectId"] = IdText(id);
      list.append(std::move(entry));
    }
  }
  SetData(out, std::move(list));
  return 0;
}

int ClxManager::QueryCustomGroupFolders(CustomGroup const& group, Json::Value& out) {
  KynDb& db = group.GetDb();
  Json::Value list(Json::arrayValue);
  // Depth first, a group before its children, children in the host's order.
  // Iterative, and each group visited once, so neither a deep tree nor a
  // damaged parent cycle can run the walk away.
  IdSet<KynElementId> visited{group.GetElementId()};
  std::vector<RefCountedCPtr<CustomGroup>> pending;
  auto pushChildren = [&](CustomGroup const& parent) {
    std::vector<KynElementId> const children = parent.QueryChildGroups();
    for (auto child = children.rbegin(); child != children.rend(); ++child) {
      if (visited.Contains(*child)) continue;
      if (RefCountedCPtr<CustomGroup> childGroup = GetCustomGroup(db, *child)) {
        visited.insert(*child);
        pending.push_back(std::move(childGroup));
      }
    }
  };
  pushChildren(group);
  while (!pending.empty()) {
    RefCountedCPtr<CustomGroup> current = std::move(pending.back());
    pending.pop_back();
    list.append(NamedEntry(*current));
    pushChildren(*current);
  }
  SetData(out, std::move(list));
  return 0;
}

int ClxManager::QueryCustomGroups(CustomGroupFolder const& folder, Json::Value& out) {
  KynDb& db = folder.GetDb();
  Json::Value list(Json::arrayValue);
  // A folder's own groups, then each child folder's, recursively, in the host's order.
  IdSet<KynElementId> visited{folder.GetElementId()};
  std::vector<RefCountedCPtr<CustomGroupFolder>> pending;
  auto visit = [&](CustomGroupFolder const& current) {
    AddFolderGroups(db, current, list);
    std::vector<KynElementId> const children = current.QueryChildFolders();
    for (auto child = children.rbegin(); child != children.rend(); ++child) {
      if (visited.Contains(*child)) continue;
      if (RefCountedCPtr<CustomGroupFolder> childFolder = GetCustomGroupFolder(db, *child)) {
        visited.insert(*child);
        pending.push_back(std::move(childFolder));
      }
    }
  };
  visit(folder);
  while (!pending.empty()) {
    RefCountedCPtr<CustomGroupFolder> current = std::move(pending.back());
    pending.pop_back();
    visit(*current);
  }
  SetData(out, std::move(list));
  return 0;
}
