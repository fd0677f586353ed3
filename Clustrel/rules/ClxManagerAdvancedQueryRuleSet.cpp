// The group-tree rule set of a subtree that holds query groups: checking the
// advanced query map, cutting each query group's queries into query sets, and
// composing root and child rules from them with the search parser. Two shapes:
// a query group's own tree (its results are the roots) and the tree of a group
// with query groups below (the group is a hidden root; each query group's
// results appear under its node).
#include <set>
#include <string>
#include <vector>

#include "Clustrel/dispatch/ClxJsonReaders.h"
#include "Clustrel/dispatch/ClxLog.h"
#include "Clustrel/rules/AdvancedQueryRuleSetText.h"
#include "Clustrel/rules/RuleSetTemplates.h"
#include "Clustrel/store/ClxManager.h"

namespace {

using ClxJson::HasMember;
using ClxJson::Member;
using RuleSetTemplates::ReplaceAll;


// An advanced query whose first entry has its "queries".
bool FirstEntryHasQueries(Json::Value const& advancedQuery) {
  return advancedQuery.isArray() && !advancedQuery.empty() && HasMember(advancedQuery[0], "queries");
}

// The queries of an entry; none unless "queries" is an array.
Json::Value* QueriesOf(Json::Value& entry) {
  if (!HasMember(entry, "queries") || !entry["queries"].isArray()) return nullptr;
  return &entry["queries"];
}

bool HoldsOneQuery(Json::Value const& entry) {
  Json::Value const& queries = Member(entry, "queries");
  return queries.isArray() && queries.size() == 1;
}

// A query after the first of its entry that starts a new query set.
bool StartsQuerySet(Json::Value const& query) {
  return ClxJson::ReadText(Member(Member(query, "Condition"), "LogicalValue")) == "Or";
}

// Turns one query set (in parser, with its grouping rules) into rule text.
using Emitter = int (*)(Seekwell::AdvancedSearchQueryParser const& parser, Utf8String const& codeValue,
                        Utf8String const& grouping, bool search, Utf8String& out);

int EmitRootRules(Seekwell::AdvancedSearchQueryParser const& parser, Utf8String const& codeValue,
                  Utf8String const& grouping, bool /*search*/, Utf8String& out) {
  return ClxManager::RootRuleFromParser(parser, codeValue, grouping, out);
}

int EmitChildRules(Seekwell::AdvancedSearchQueryParser const& parser, Utf8String const& codeValue,
                   Utf8String const& grouping, bool search, Utf8String& out) {
  return ClxManager::ChildRuleFromParser(parser, AdvancedQueryRuleSetText::CodeValueInCondition(codeValue), grouping,
                                         search, out);
}

// Every query set of every merged entry, in order, through emit.
int RulesFromQueries(Json::Value& merged, Utf8String const& codeValue, bool search, Emitter emit, Utf8String& out) {
  out.clear();
  if (!merged.isArray()) return 0;
  for (Json::Value& entry : merged) {
    Seekwell::AdvancedSearchQueryParser parser;
    Utf8String grouping;
    if (Json::Value* queries = QueriesOf(entry)) {
      for (Json::ArrayIndex k = 0; k < queries->size(); ++k) {
        Json::Value& query = (*queries)[k];
        if (k > 0 && StartsQuerySet(query)) {
          Utf8String rules;
          if (emit(parser, codeValue, grouping, search, rules) != 0) return ClxManager::Failure;
          out += rules;
          parser = Seekwell::AdvancedSearchQueryParser();
          grouping.clear();
        }
        if (query.isObject()) query["FromClx"] = true;
        parser.AddJsonQuery(query);
        Utf8String text;
        if (ClxManager::QueryGroupingRules(query, text) != 0) return ClxManager::Failure;
        grouping += text;
      }
    }
    // An entry without queries still emits once; the parser judges an empty set.
    Utf8String rules;
    if (emit(parser, codeValue, grouping, search, rules) != 0) return ClxManager::Failure;
    out += rules;
  }
  return 0;
}

}  // namespace

namespace AdvancedQueryRuleSetText {

Utf8String CodeValueInCondition(Utf8String const& codeValue) {
  Utf8String text = codeValue;
  ReplaceAll(text, "\"", "\"\"");
  return RuleSetTemplates::XmlText(text);
}

int Compose(CustomGroup const& group, bool ownQuery, bool search, Json::Value const& map, Utf8String& out) {
  KynElementId const id = group.GetElementId();
  Utf8String const rulesetId =
      search ? ClxManager::AdvancedQuerySearchRuleSetId(id) : ClxManager::AdvancedQueryRuleSetId(id);
  Utf8String root;
  if (ClxManager::BuildRootNodeRules(group, ownQuery, map, root) != 0) return ClxManager::Failure;
  Utf8String child;
  if (ClxManager::BuildChildNodeRules(group, ownQuery, search, map, child) != 0) return ClxManager::Failure;
  // Group nodes are sorted; an own query's results keep the order they are found in.
  std::string_view const sorting = ownQuery ? std::string_view() : RuleSetTemplates::PrioritySortingRule;
  out = RuleSetTemplates::Fill(RuleSetTemplates::GroupTreeRuleSet,
                               {RuleSetTemplates::XmlText(rulesetId), sorting, root, child});
  return 0;
}

}  // namespace AdvancedQueryRuleSetText

RefCountedPtr<PresentationRuleSet> ClxManager::BuildAdvancedQueryRuleSet(CustomGroup const& group, bool ownQuery,
                                                                         bool search, Json::Value const& mapDocument) {
  try {
    if (ValidateAdvancedQueryMap(group, ownQuery, mapDocument) != 0) return nullptr;
    Json::Value const map = mapDocument["AdvancedQueryMap"];
    return ComposeGroupTreeRuleSet(group, ownQuery, search, map);
  } catch (...) {
    // Whatever a stored query holds, the engine gets no rule set rather than an exception.
    ClxLog::ErrorOnException(ClxLog::Clustrel, "ClxManager.BuildAdvancedQueryRuleSet");
    return nullptr;
  }
}

int ClxManager::ValidateAdvancedQueryMap(CustomGroup const& group, bool ownQuery, Json::Value const& mapDocument) {
  if (!HasMember(mapDocument, "AdvancedQueryMap")) return Failure;
  Json::Value const& map = mapDocument["AdvancedQueryMap"];
  if (!map.isNull() && !map.isArray()) return Failure;
  if (map.empty()) return Failure;
  for (Json::Value const& entry : map) {
    if (!HasMember(entry, "AdvancedQuery") || !HasMember(entry, "ObjectId") || !HasMember(entry, "DataId"))
      return Failure;
    if (!FirstEntryHasQueries(entry["AdvancedQuery"])) return Failure;
  }
  // A query group's own tree shows its own query and nothing else.
  if (ownQuery && (map.size() != 1 || ClxJson::ReadElementId(map[0]["ObjectId"]) != group.GetElementId()))
    return Failure;
  if (group.GetElementId() == 0) return Failure;
  return 0;
}

RefCountedPtr<PresentationRuleSet> ClxManager::ComposeGroupTreeRuleSet(CustomGroup const& group, bool ownQuery,
                                                                       bool search, Json::Value const& map) {
  Utf8String text;
  if (AdvancedQueryRuleSetText::Compose(group, ownQuery, search, map, text) != 0) return nullptr;
  return PresentationRuleSet::ReadFromXmlString(text);
}

int ClxManager::BuildRootNodeRules(CustomGroup const& group, bool ownQuery, Json::Value const& map, Utf8String& out) {
  if (!ownQuery) {
    out = RuleSetTemplates::Fill(RuleSetTemplates::HiddenGroupRoot, {std::to_string(group.GetElementId())});
    return 0;
  }
  for (int i = 0; map.isArray() && i < static_cast<int>(map.size()); ++i) {
    Json::Value merged;
    Utf8String objectId, codeValue, text;
    if (ReadAdvancedQueryMapEntry(map, i, merged, objectId, codeValue) != 0) return Failure;
    if (RootRulesFromQueries(merged, codeValue, text) != 0) return Failure;
    out += text;
  }
  return 0;
}

int ClxManager::BuildChildNodeRules(CustomGroup const& /*group*/, bool ownQuery, bool search, Json::Value const& map,
                                    Utf8String& out) {
  if (ownQuery) {
    out += RuleSetTemplates::AssemblyChildren;
    return 0;
  }
  out += search ? RuleSetTemplates::GroupChildrenForSearch : RuleSetTemplates::GroupChildren;
  // A rule applies to every node of its code value: query groups that share
  // one (a plain query and its copy) would each show every result twice.
  std::set<Utf8String> drawnCodeValues;
  for (int i = 0; map.isArray() && i < static_cast<int>(map.size()); ++i) {
    Json::Value merged;
    Utf8String objectId, codeValue, text;
    if (ReadAdvancedQueryMapEntry(map, i, merged, objectId, codeValue) != 0) return Failure;
    if (!drawnCodeValues.insert(codeValue).second) continue;
    if (ChildRulesFromQueries(merged, codeValue, search, text) != 0) return Failure;
    out += text;
  }
  return 0;
}

int ClxManager::ReadAdvancedQueryMapEntry(Json::Value const& map, int index, Json::Value& merged, Utf8String& objectId,
                                          Utf8String& codeValue) {
  if (!map.isArray() || index < 0 || index >= static_cast<int>(map.size())) return Failure;
  Json::Value const& entry = map[index];
  Json::Value const advancedQuery = Member(entry, "AdvancedQuery");
  if (!FirstEntryHasQueries(advancedQuery)) return Failure;
  merged = Json::Value(Json::arrayValue);
  MergeSingleConditionEntries(merged, advancedQuery);
  objectId = std::to_string(ClxJson::ReadElementId(Member(entry, "ObjectId")));
  Json::Value const& dataId = Member(entry, "DataId");
  codeValue = dataId.isString() ? Utf8String(dataId.asString()) : Utf8String();
  return 0;
}

void ClxManager::MergeSingleConditionEntries(Json::Value& merged, Json::Value const& advancedQuery) {
  if (!merged.isArray()) merged = Json::Value(Json::arrayValue);
  if (!advancedQuery.isArray()) return;
  Json::ArrayIndex const count = advancedQuery.size();
  std::vector<bool> consumed(count, false);
  for (Json::ArrayIndex i = 0; i < count; ++i) {
    if (consumed[i]) continue;
    Json::Value const& entry = advancedQuery[i];
    Json::Value& appended = merged.append(entry);
    if (!HoldsOneQuery(entry)) continue;
    // Every later single-query entry joins the first one's query list.
    for (Json::ArrayIndex j = i + 1; j < count; ++j) {
      if (!HoldsOneQuery(advancedQuery[j])) continue;
      appended["queries"].append(advancedQuery[j]["queries"][0]);
      consumed[j] = true;
    }
  }
}

int ClxManager::RootRulesFromQueries(Json::Value& merged, Utf8String const& codeValue, Utf8String& out) {
  return RulesFromQueries(merged, codeValue, false, &EmitRootRules, out);
}

int ClxManager::ChildRulesFromQueries(Json::Value& merged, Utf8String const& codeValue, bool search, Utf8String& out) {
  return RulesFromQueries(merged, codeValue, search, &EmitChildRules, out);
}
