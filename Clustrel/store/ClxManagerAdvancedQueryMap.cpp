// The advanced query map of a group: every query group of its subtree with the
// query the rule sets draw for it, the input of the group-tree rule set.
#include <cstring>

#include "Clustrel/host/NvStringUtilities.h"
#include "Clustrel/rules/QueryText.h"
#include "Clustrel/store/ClxManager.h"

namespace {

// The query the rule sets draw for a query group: its stored advanced query, or
// the one its query text holds. False for a plain query group whose text holds
// none: it draws nothing and leaves the rest of the tree as it is.
bool QueryOfGroup(CustomGroup const& group, Json::Value& advancedQuery, int& status) {
  status = 0;
  if (!QueryText::StoredAdvancedQuery(group).isNull()) {
    status = ClxManager::GetAdvancedQueryRuleSet(group, advancedQuery);
    return status == 0;
  }
  return QueryText::IsPlainQueryGroup(group, &advancedQuery);
}

}  // namespace

int ClxManager::QueryAdvancedQueryMap(CustomGroup const& group, Json::Value& out) {
  Json::Value groups;
  if (QueryCustomGroupFolders(group, groups) != 0 || !groups.isMember("data")) return Failure;
  Json::Value& list = groups["data"];
  Json::Value self(Json::objectValue);
  self["ObjectId"] = std::to_string(group.GetElementId());
  self["Name"] = group.GetUserLabel();
  list.append(std::move(self));

  KynDb& db = group.GetDb();
  Json::Value map(Json::arrayValue);
  for (Json::Value const& entry : list) {
    Utf8String const objectId = entry["ObjectId"].asString();
    uint64_t id = 0;
    NvStringUtilities::ParseUInt64(id, objectId.c_str());
    RefCountedCPtr<CustomGroup> member = GetCustomGroup(db, id);
    if (!member || std::strcmp(GetGroupType(*member), "queryClx") != 0) continue;
    Json::Value advancedQuery;
    int status = 0;
    if (!QueryOfGroup(*member, advancedQuery, status)) {
      if (status != 0) return Failure;
      continue;
    }
    Json::Value mapEntry(Json::objectValue);
    mapEntry["ObjectId"] = objectId;
    mapEntry["DataId"] = member->GetCode().GetValue();
    mapEntry["AdvancedQuery"] = std::move(advancedQuery);
    map.append(std::move(mapEntry));
  }
  if (!out.isObject()) out = Json::Value(Json::objectValue);
  out["AdvancedQueryMap"] = std::move(map);
  return 0;
}
