// The generated entry of a group: creating it, reading and replacing its
// property choice, its modification date, the properties a user may choose
// from, and dropping the group's cached rule set.
#include "Clustrel/rules/GeneratedClxManager.h"

#include <string>

#include "Clustrel/dispatch/ClxJsonReaders.h"
#include "Clustrel/dispatch/ClxLog.h"
#include "Clustrel/dispatch/Finalizer.h"
#include "Clustrel/host/QoPresentation.h"

namespace {

// Both names are part of the stored JSON, so changing either would leave the entries of existing
// groups unfound.
constexpr char const* UserPropsMember = "UserProps";
constexpr char const* EntryMember = "GeneratedClx";

// The text goes in as an argument of "%s", so a percent sign in it is not read as a format.
void LogLine(char const* where, char const* text) { ClxLog::ErrorIn(ClxLog::GeneratedClxManager, where, "%s", text); }

// Callers test the result with isNull, so an entry stored as null counts the same as none.
Json::Value const& Entry(CustomGroup const& group) {
  return ClxJson::Member(ClxJson::Member(group.GetJsonProperties(), UserPropsMember), EntryMember);
}

// Writes the entry and nothing else of "UserProps". A properties root or a
// "UserProps" that is not an object holds no members to keep; it is replaced
// instead of letting the JSON library throw on it.
void SetEntry(CustomGroup& group, Json::Value entry) {
  Json::Value& properties = group.GetJsonPropertiesR();
  if (!properties.isObject()) properties = Json::Value(Json::objectValue);
  Json::Value& userProps = properties[UserPropsMember];
  if (!userProps.isObject()) userProps = Json::Value(Json::objectValue);
  userProps[EntryMember] = std::move(entry);
}

// RuleSetId gives an empty id for group id 0, so a group without an id ends here and the engine is
// not asked for anything.
void DropCachedRuleSet(Utf8String const& rulesetId) {
  if (rulesetId.empty() || !IQoPresentationManager::IsActive()) return;
  IQoPresentationManager::GetManager().GetLocaters().InvalidateCache(rulesetId.c_str());
}

}  // namespace

bool GeneratedClxManager::GroupEntryExist(CustomGroup const& group) { return !Entry(group).isNull(); }

// Changes only the group's JSON in memory. Unlike SetGroupProperties it neither updates the
// element nor commits, which is left to the caller.
int GeneratedClxManager::CreateGroupEntry(CustomGroup& group) {
  if (GroupEntryExist(group)) return Failure;
  Json::Value entry(Json::objectValue);
  entry["properties"] = Json::Value(Json::arrayValue);
  // Kept as text, which ModificationDate later parses with DateTime::FromString, so both must
  // agree on the format.
  entry["modificationDate"] = DateTime::GetCurrentTimeUtc().ToString();
  SetEntry(group, std::move(entry));
  return 0;
}

int GeneratedClxManager::GroupJson(CustomGroup const& group, Json::Value& out) {
  Json::Value entry = Entry(group);
  if (entry.isNull()) {
    LogLine("GeneratedClxManager.GroupJson", "retrieved textValue is empty or null");
    return Failure;
  }
  // Moves the local copy; the group's own entry stays as it was.
  out = std::move(entry);
  return 0;
}

int GeneratedClxManager::GetGroupProperties(CustomGroup const& group, Json::Value& out) {
  // Checked before GroupJson, which would log a line of its own for a missing entry.
  if (!GroupEntryExist(group)) {
    LogLine("GeneratedClxManager.HandleGetGroupProperties", "group entry with passed id does not exist");
    return Failure;
  }
  Json::Value entry;
  if (GroupJson(group, entry) != 0) {
    LogLine("GeneratedClxManager.HandleGetGroupProperties", "failed to get group json");
    return Failure;
  }
  out = ClxJson::Member(entry, "properties");
  return 0;
}

int GeneratedClxManager::SetGroupProperties(CustomGroup& group, Json::Value const& properties) {
  if (!GroupEntryExist(group)) {
    LogLine("GeneratedClxManager.SetGroupProperties", "group entry with passed group does not exist");
    return Failure;
  }
  Json::Value entry;
  if (GroupJson(group, entry) != 0) {
    LogLine("GeneratedClxManager.SetGroupProperties", "failed to get group json");
    entry = Json::Value(Json::objectValue);
  }
  // A stored entry may be a string, number or array, and jsoncpp refuses to set a named member on
  // those. An object is kept, with its other members.
  if (!entry.isObject()) entry = Json::Value(Json::objectValue);
  entry["properties"] = properties;
  // The locater compares this date with the one its cached rule set was built from, so a new date
  // makes that rule set stale even if the cache was not dropped.
  entry["modificationDate"] = DateTime::GetCurrentTimeUtc().ToString();
  SetEntry(group, std::move(entry));

  KynDb& db = group.GetDb();
  // Starts as an error, so an update that never sets the status is not taken for a success.
  KynDbStatus status = KYNDB_STATUS_Error;
  RefCountedCPtr<CustomGroup> updated = group.Update(&status);
  if (status != KYNDB_STATUS_Success || !updated) {
    // Success without a returned element is still a failure; the status is changed so the log line
    // does not report success.
    if (status == KYNDB_STATUS_Success) status = KYNDB_STATUS_Error;
    ClxLog::ErrorIn(ClxLog::GeneratedClxManager, "GeneratedClxManager.SetGroupProperties",
                    "Failed to SetGroupProperties. KynDbStatus: %d", status);
    db.AbandonChanges();
    return Failure;
  }
  // Done before the commit, so a failed save still drops the cached rule set, which is then built
  // anew on the next request.
  DropCachedRuleSet(RuleSetId(group.GetElementId()));

  // Saved like every other store change: a busy database is retried, and a
  // save that never succeeds is logged once and abandoned.
  Finalizer::Finalizer scope("SetGroupProperties", db);
  if (!scope.Commit("Saved GeneratedClx info")) return Failure;
  return 0;
}

// A missing entry is logged but does not end the method: an empty object takes its place, the date
// fails to parse and the default one is returned.
DateTime GeneratedClxManager::ModificationDate(CustomGroup const& group) {
  DateTime result;
  if (!GroupEntryExist(group))
    LogLine("GeneratedClxManager.ModificationDate", "group entry with passed id does not exist");
  Json::Value entry;
  if (GroupJson(group, entry) != 0) {
    LogLine("GeneratedClxManager.ModificationDate", "failed to get group json");
    entry = Json::Value(Json::objectValue);
  }
  Utf8String const text = ClxJson::ReadText(ClxJson::Member(entry, "modificationDate"));
  if (DateTime::FromString(result, text.c_str()) != 0)
    LogLine("GeneratedClxManager.ModificationDate", "failed to get group json");
  return result;
}

std::vector<QoProperty const*> const& GeneratedClxManager::GetAllProperties(KynDb const& db, char const* schemaName,
                                                                            char const* className) {
  // Static because the method returns a reference; a local list would be gone once the caller
  // reads it.
  static std::vector<QoProperty const*> const none;
  QoSchema const* schema = db.Schemas().GetSchema(schemaName, true);
  if (!schema) {
    // A null name is replaced by empty text, since passing null for "%s" is undefined. The class
    // name below is treated likewise.
    ClxLog::ErrorIn(ClxLog::GeneratedClxManager, "GeneratedClxManager.GetAllProperties", "%s scheme not found",
                    schemaName ? schemaName : "");
    return none;
  }
  QoClass const* cls = schema->GetClass(className);
  if (!cls) {
    ClxLog::ErrorIn(ClxLog::GeneratedClxManager, "GeneratedClxManager.GetAllProperties", "%s class not found",
                    className ? className : "");
    return none;
  }
  return cls->GetProperties();
}

// Group 42 gives "GeneratedClx42"; the locater removes that prefix and reads 42 back, so the
// prefix must match the one it looks for.
Utf8String GeneratedClxManager::RuleSetId(KynElementId groupId) {
  if (groupId == 0) return Utf8String();
  return Utf8String("GeneratedClx") + std::to_string(groupId);
}

void GeneratedClxManager::InvalidateRuleSet(CustomGroup const& group) {
  DropCachedRuleSet(RuleSetId(group.GetElementId()));
}
