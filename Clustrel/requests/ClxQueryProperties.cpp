// The property and class requests: whether the project is a sample, the
// properties a generated group may group by, reading and replacing a generated
// group's property choice, and the ids of the classes the user interface names.
#include <cstring>
#include <map>
#include <string>

#include "Clustrel/dispatch/ClxJsonReaders.h"
#include "Clustrel/dispatch/ClxLog.h"
#include "Clustrel/requests/ClxQuery.h"
#include "Clustrel/requests/ClxQueryTarget.h"
#include "Clustrel/rules/GeneratedClxManager.h"
#include "Clustrel/rules/SchemaNames.h"
#include "Clustrel/store/ClxManager.h"

namespace {

char const* const IdMember[] = {"id", nullptr};
char const* const IdAndPropertiesMembers[] = {"id", "properties", nullptr};

constexpr char const* SampleProjectGuid = "00000000-0000-0000-0000-000000000000";
constexpr char const* DesignDataSchema = "voDesignData";
// The aspect classes whose properties a generated group may group by, in the
// order the user interface lists them.
constexpr char const* DesignDataClasses[] = {"SystemComponentAssemblyInfo", "ConstructionComponentAssemblyInfo",
                                            "ConstructionPartInfo"};

struct ClassIdMember {
  char const* member;
  char const* schema;
  char const* className;
};
constexpr ClassIdMember ClassIdMembers[] = {
    {"ConstructionPart", "ConstructionPlanning", "ConstructionPart"},
    {"ConstructionAssembly", "ConstructionPlanning", "ConstructionAssembly"},
    {"PrefabAssembly", "ConstructionPlanning", "PrefabAssembly"},
    {"TurnoverSystem", "ConstructionPlanning", "TurnoverSystem"},
    {"CustomGroup", "ConstructionPlanning", "CustomGroup"},
    {"CustomGroupFolder", "ConstructionPlanning", "CustomGroupFolder"},
    {"ElementGroupsMembers", "SorkCore", "ElementGroupsMembers"},
};

Json::Value ClassObject(QoClass const& cls) {
  Json::Value object(Json::objectValue);
  object["name"] = cls.GetName();
  object["label"] = cls.GetDisplayLabel();
  object["schemaName"] = cls.GetSchema().GetName();
  return object;
}

}  // namespace

int ClxQuery::HandleGetIsSampleProject(Json::Value& response, Json::Value const&) {
  KynDb* db = ClxQueryTarget::OpenProject();
  if (!db) return ClxManager::Failure;
  response["isSampleProject"] = db->QueryProjectGuid().ToString().Equals(SampleProjectGuid);
  return 0;
}

int ClxQuery::HandleGetAllProperties(Json::Value& response, Json::Value const&) {
  KynDb* db = ClxQueryTarget::OpenProject();
  if (!db) return ClxManager::Failure;
  Json::Value properties(Json::arrayValue);
  std::map<std::string, Json::ArrayIndex> entryOfName;   // property name -> index in properties
  for (char const* className : DesignDataClasses) {
    for (QoProperty const* property : GeneratedClxManager::GetAllProperties(*db, DesignDataSchema, className)) {
      QoClass const& declaring = property->GetClass();
      if (!declaring.GetName().Equals(className)) continue;   // inherited: listed with its own class
      auto const found = entryOfName.find(property->GetName());
      if (found != entryOfName.end()) {
        properties[found->second]["classes"].append(ClassObject(declaring));
        continue;
      }
      Json::Value entry(Json::objectValue);
      entry["name"] = property->GetName();
      entry["displayLabel"] = property->GetDisplayLabel();
      entry["classes"] = Json::Value(Json::arrayValue);
      entry["classes"].append(ClassObject(declaring));
      entryOfName.emplace(property->GetName(), properties.size());
      properties.append(std::move(entry));
    }
  }
  response["properties"] = std::move(properties);
  return 0;
}

int ClxQuery::HandleSetGroupProperties(Json::Value&, Json::Value const& request) {
  if (!RequestIsValid(request, IdAndPropertiesMembers)) return ClxManager::Failure;
  KynDb* db = ClxQueryTarget::OpenProject();
  if (!db) return ClxManager::Failure;
  RefCountedPtr<CustomGroup> group = ClxManager::GetCustomGroupForEdit(*db, ClxQueryTarget::ReadId(request));
  if (!group) return ClxManager::Failure;
  Json::Value const& properties = ClxJson::Member(request, "properties");
  // Only names of the project's schema are stored: each goes into the group's rule set.
  Utf8String const problem = SchemaNames::GeneratedPropertiesProblem(*db, properties);
  if (!problem.empty()) {
    ClxLog::ErrorIn(ClxLog::ClxQuery, "ClxQuery.HandleSetGroupProperties", "refused: %s", problem.c_str());
    return ClxManager::Failure;
  }
  return GeneratedClxManager::SetGroupProperties(*group, properties);
}

int ClxQuery::HandleGetGroupProperties(Json::Value& response, Json::Value const& request) {
  RefCountedCPtr<CustomGroup> group = ClxQueryTarget::ValidGroup(request, IdMember);
  if (!group) return ClxManager::Failure;
  Json::Value& properties = response["properties"];   // always present, whatever the store writes
  // A generated group answers its property choice, any other its advanced query.
  if (std::strcmp(ClxManager::GetGroupType(*group), "generatedClx") == 0)
    return GeneratedClxManager::GetGroupProperties(*group, properties);
  return ClxManager::GetAdvancedQueryRuleSet(*group, properties);
}

int ClxQuery::HandleGetClassIdNameMap(Json::Value& response, Json::Value const&) {
  KynDb* db = ClxQueryTarget::OpenProject();
  if (!db) return ClxManager::Failure;
  for (ClassIdMember const& entry : ClassIdMembers)
    response[entry.member] = std::to_string(db->Schemas().GetClassId(entry.schema, entry.className));
  return 0;
}
