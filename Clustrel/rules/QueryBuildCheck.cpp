// Checking an advanced query against what the rule-set builders need: the
// shape they walk, the members the grouping rules read, and what the search
// parser accepts of each query. The last word is the builders' own: the query
// is composed into rules as the trees would compose it.
#include "Clustrel/rules/QueryBuildCheck.h"

#include <string>

#include "Clustrel/dispatch/ClxJsonReaders.h"
#include "Clustrel/host/Seekwell.h"
#include "Clustrel/store/ClxManager.h"

namespace {

// Why the parser refuses a query, for the log.
char const* ParserProblem(int validation) {
  switch (validation) {
    case Seekwell::QUERY_VALIDATION_NotAnObject: return "is no object";
    case Seekwell::QUERY_VALIDATION_MissingClass: return "names no class";
    case Seekwell::QUERY_VALIDATION_MissingProperty: return "names no property";
    case Seekwell::QUERY_VALIDATION_BadName: return "has a class or property name that cannot be written";
    case Seekwell::QUERY_VALIDATION_UnknownClass: return "names a class that no construction element carries";
    case Seekwell::QUERY_VALIDATION_UnknownOperator: return "has no known operator";
    case Seekwell::QUERY_VALIDATION_BadValue: return "has no value, or one that is no text, number or boolean";
    default: return "cannot be read by the search parser";
  }
}

// The answer is the end of a sentence that Problem begins, such as "query 2 of entry 1 " followed
// by "names no class". An empty text means that both the grouping rules and the search parser
// accept the query.
Utf8String QueryProblem(Json::Value const& query) {
  if (!query.isObject()) return "is no object";
  Utf8String grouping;
  if (ClxManager::QueryGroupingRules(query, grouping) != 0) return "has no class name or no property name";
  Seekwell::AdvancedSearchQueryParser parser;
  // The query is const, so the mark goes onto a copy and is not left behind in the caller's query.
  Json::Value marked = query;
  marked["FromClx"] = true;
  parser.AddJsonQuery(marked);
  Utf8String expression;
  Seekwell::PresentationRulesQueryInfos infos;
  int const validation = parser.FormQoExpression(expression, infos);
  if (validation != Seekwell::QUERY_VALIDATION_Valid) return ParserProblem(validation);
  return Utf8String();
}

// Indexes count from 0 and the log from 1, so "entry " with index 0 becomes "entry 1".
Utf8String Numbered(char const* what, Json::ArrayIndex index) { return what + std::to_string(index + 1); }

}  // namespace

namespace QueryBuildCheck {

Utf8String Problem(Json::Value const& advancedQuery) {
  if (!advancedQuery.isArray()) return "the query is no list of entries";
  if (advancedQuery.empty()) return "the query has no entries";
  // The first problem found ends the check, so later entries may hold others that are not told.
  for (Json::ArrayIndex i = 0; i < advancedQuery.size(); ++i) {
    Json::Value const& entry = advancedQuery[i];
    Utf8String const entryName = Numbered("entry ", i);
    if (!entry.isObject()) return entryName + " is no object";
    Json::Value const& queries = ClxJson::Member(entry, "queries");
    if (!queries.isArray()) return entryName + " has no list of queries";
    if (queries.empty()) return entryName + " has no queries";
    for (Json::ArrayIndex k = 0; k < queries.size(); ++k) {
      Utf8String const problem = QueryProblem(queries[k]);
      if (!problem.empty()) return Numbered("query ", k) + " of " + entryName + " " + problem;
    }
  }
  // Only whether the rules can be built is asked here and their text is thrown away, so fixed ids
  // are enough.
  Json::Value mapEntry(Json::objectValue);
  mapEntry["ObjectId"] = "1";
  mapEntry["DataId"] = "";
  mapEntry["AdvancedQuery"] = advancedQuery;
  if (!BecomesRules(mapEntry)) return "the query cannot become rules";
  return Utf8String();
}

bool BecomesRules(Json::Value const& mapEntry) {
  // The reader takes a whole map and an index, so the single entry is wrapped in a list and read
  // at 0.
  Json::Value map(Json::arrayValue);
  map.append(mapEntry);
  Json::Value merged;
  Utf8String objectId, codeValue, rules;
  if (ClxManager::ReadAdvancedQueryMapEntry(map, 0, merged, objectId, codeValue) != 0) return false;
  // Each builder gets its own copy, taken before the first one runs, so nothing a builder does to
  // its argument reaches the next.
  Json::Value forChild = merged, forSearch = merged;
  // A builder answers 0 when it succeeds, and the first failure ends the chain. The child rules
  // are built twice, without and with the search flag, because either variant may fail alone.
  return ClxManager::RootRulesFromQueries(merged, codeValue, rules) == 0 &&
         ClxManager::ChildRulesFromQueries(forChild, codeValue, false, rules) == 0 &&
         ClxManager::ChildRulesFromQueries(forSearch, codeValue, true, rules) == 0;
}

}  // namespace QueryBuildCheck
