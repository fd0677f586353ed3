// Generated groups: a CustomGroup whose "UserProps" member "GeneratedClx"
// holds the user's property choice and the moment it last changed. These
// static operations create that entry, read and replace its property list,
// list the properties a user may choose from, and drop the group's cached
// rule set. Statuses: 0 success, 32768 failure. Lines go to the logger
// "Tollan.Clustrel.GeneratedClxManager".
#pragma once

#include <json/json.h>

#include <vector>

#include "Clustrel/host/DateTime.h"
#include "Clustrel/host/QoPresentation.h"
#include "Clustrel/host/QoSchema.h"
#include "Clustrel/host/Strathel.h"

class GeneratedClxManager {
 public:
  static constexpr int Failure = 32768;

  // Gives a new, not yet inserted group the entry {"properties": [],
  // "modificationDate": now}. 32768 when it has one already (left unchanged).
  static int CreateGroupEntry(CustomGroup& group);
  // True when "UserProps" -> "GeneratedClx" is present and not null.
  static bool GroupEntryExist(CustomGroup const& group);
  // A copy of the entry; 32768 (out unchanged) when there is none.
  static int GroupJson(CustomGroup const& group, Json::Value& out);
  // out = the entry's "properties" (null when the member is missing).
  static int GetGroupProperties(CustomGroup const& group, Json::Value& out);
  // Replaces "properties" (any JSON value, stored as given) and renews
  // "modificationDate", updates the element and saves. A refused update
  // abandons every pending change of the database and returns 32768.
  static int SetGroupProperties(CustomGroup& group, Json::Value const& properties);
  // When the property choice last changed; the default (invalid) date when the
  // group has no entry or its date does not parse.
  static DateTime ModificationDate(CustomGroup const& group);
  // The property list of a class (own and inherited properties); an empty list,
  // after one logged line, when the schema or the class is missing.
  static std::vector<QoProperty const*> const& GetAllProperties(KynDb const& db, char const* schemaName,
                                                                char const* className);
  // "GeneratedClx" followed by the id in decimal; empty for the id 0.
  static Utf8String RuleSetId(KynElementId groupId);
  // The rule set that draws the group: every assembly or part of the project,
  // grouped by the chosen properties. Null (one line) without an entry, or when
  // the text is refused. Defined in GeneratedClxRuleSet.cpp.
  static RefCountedPtr<PresentationRuleSet> GenerateRuleset(CustomGroup const& group);
  // Asks the presentation engine (when active) to drop the group's cached
  // generated rule set; the engine passes it on to every registered locater.
  static void InvalidateRuleSet(CustomGroup const& group);
};
