// The advanced-search parser: turns the queries of one query set into an
// instance filter expression of the presentation engine, and lists for each
// class the queries are about which instances carry it and through what.
//
// A query is a JSON object:
//   {"QoClass": {"QoClassName": C},
//    "QoProperty": {"QoPropertyName": P, "AllClasses": [{"QoClassName": C1}, ...]},
//    "Operator": "Equal" | "NotEqual" | "Less" | "Greater" | "LessOrEqual" |
//                "GreaterOrEqual" | "Like" | "Contains" | "StartsWith" |
//                "IsNull" | "IsNotNull",
//    "Value": text, number or boolean (not read by IsNull / IsNotNull),
//    "Condition": {"LogicalValue": "And" | "Or"}}
// C is a voDesignData aspect class (with or without the "voDesignData:"
// prefix) or "AllClasses", which means the classes listed under
// QoProperty.AllClasses. Other members (such as "FromClx") are ignored.
//
// The expression reads the property of the aspect as "this.P", e.g.
//   this.Level = "L1"
//   (this.Height > 2.5) AND (this.Material like "%st\%eel%")
// Values are always literals: a double quote inside a text is doubled, and in
// the patterns of Contains and StartsWith the characters % _ \ of the value are
// escaped with a backslash, so no value can change the expression's shape.
// A property name that is not an identifier is written in brackets with "]"
// doubled (this.[Surface treatment]); like a text, a bracketed name is never
// code. Class names must be plain identifiers.
#pragma once

#include <json/json.h>

#include <vector>

#include "Clustrel/host/KynTypes.h"

namespace Seekwell {

// Results of FormQoExpression; 0 means an expression was formed.
enum QueryValidation : int {
  QUERY_VALIDATION_Valid = 0,
  QUERY_VALIDATION_NoQueries = 1,
  QUERY_VALIDATION_NotAnObject = 2,
  QUERY_VALIDATION_MissingClass = 3,
  QUERY_VALIDATION_MissingProperty = 4,
  QUERY_VALIDATION_BadName = 5,       // a class name that is no identifier, an unusable property name
  QUERY_VALIDATION_UnknownClass = 6,  // not an aspect class of a construction element
  QUERY_VALIDATION_UnknownOperator = 7,
  QUERY_VALIDATION_BadValue = 8,  // missing, or not a text, number or boolean
};

// One class a query set is about: the instances that own it, the relationship
// from them to it, and the class itself.
class QueryInfo {
 public:
  QueryInfo(Utf8String instanceClassNames, Utf8String relationshipName, Utf8String relatedClassName)
      : m_instanceClassNames(std::move(instanceClassNames)),
        m_relationshipName(std::move(relationshipName)),
        m_relatedClassName(std::move(relatedClassName)) {}

  // e.g. "ConstructionPlanning:ConstructionPart"
  Utf8String const& GetInstanceClassNames() const { return m_instanceClassNames; }
  // e.g. "SorkCore:ElementOwnsUniqueAspect"
  Utf8String const& GetRelationshipName() const { return m_relationshipName; }
  // e.g. "voDesignData:ConstructionPartInfo"
  Utf8String const& GetRelatedClassName() const { return m_relatedClassName; }

 private:
  Utf8String m_instanceClassNames;
  Utf8String m_relationshipName;
  Utf8String m_relatedClassName;
};

class PresentationRulesQueryInfos {
 public:
  PresentationRulesQueryInfos() = default;
  ~PresentationRulesQueryInfos() = default;

  // One info per class, in the order the queries first name them.
  std::vector<QueryInfo> const& GetAllInfos() const { return m_infos; }

  void Clear() { m_infos.clear(); }
  // Adds the info unless one for the same related class is already listed.
  void AddInfo(QueryInfo info);

 private:
  std::vector<QueryInfo> m_infos;
};

class AdvancedSearchQueryParser {
 public:
  AdvancedSearchQueryParser() = default;
  AdvancedSearchQueryParser(AdvancedSearchQueryParser const&) = default;
  AdvancedSearchQueryParser& operator=(AdvancedSearchQueryParser const&) = default;
  ~AdvancedSearchQueryParser() = default;

  // Keeps a copy of the query; nothing is checked until FormQoExpression.
  void AddJsonQuery(Json::Value const& query);

  // Joins the queries in the order added: each query after the first is
  // joined to what comes before by its Condition.LogicalValue ("Or" gives OR,
  // anything else AND). On success returns QUERY_VALIDATION_Valid and sets
  // both outs; otherwise returns the first problem found and leaves
  // expression empty and infos cleared.
  int FormQoExpression(Utf8String& expression, PresentationRulesQueryInfos& infos) const;

 private:
  std::vector<Json::Value> m_queries;
};

}  // namespace Seekwell
