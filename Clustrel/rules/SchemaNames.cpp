// Checking the names of queries and property choices against the project's
// design data schema, walking the same members the rule-set builders read.
#include "Clustrel/rules/SchemaNames.h"

#include <string_view>

#include "Clustrel/dispatch/ClxJsonReaders.h"
#include "Clustrel/rules/QueryText.h"

namespace {

using ClxJson::HasMember;
using ClxJson::Member;

constexpr char const* DesignDataSchema = "voDesignData";
constexpr std::string_view DesignDataPrefix = "voDesignData:";
constexpr char const* AllClasses = "AllClasses";

// A name as the log shows it: quoted, with line ends and quotes escaped.
Utf8String Quoted(Utf8String const& name) { return ClxJson::ToCompactText(Json::Value(name)); }

// The design data class of a name, given with or without its schema's prefix.
QoClass const* DesignDataClass(KynDb const& db, Utf8String const& name) {
  QoSchema const* schema = db.Schemas().GetSchema(DesignDataSchema);
  if (!schema) return nullptr;
  std::string_view bare(name);
  if (bare.substr(0, DesignDataPrefix.size()) == DesignDataPrefix) bare.remove_prefix(DesignDataPrefix.size());
  return schema->GetClass(Utf8String(bare).c_str());
}

bool HoldsProperty(QoClass const& cls, Utf8String const& property) {
  for (QoProperty const* held : cls.GetProperties())
    if (held->GetName() == property) return true;
  return false;
}

Utf8String ClassAndPropertyProblem(KynDb const& db, Utf8String const& className, Utf8String const& property) {
  QoClass const* cls = DesignDataClass(db, className);
  if (!cls) return "class " + Quoted(className) + " is no class of " + DesignDataSchema;
  if (!HoldsProperty(*cls, property))
    return "property " + Quoted(property) + " is no property of " + cls->GetFullName();
  return Utf8String();
}

// The names one query gives its grouping rules: its class and property, or
// each listed class with the property for "AllClasses".
Utf8String QueryProblem(KynDb const& db, Json::Value const& query) {
  if (!HasMember(query, "QoClass") || !HasMember(query, "QoProperty")) return Utf8String();
  Json::Value const& qoClass = query["QoClass"];
  Json::Value const& qoProperty = query["QoProperty"];
  if (!HasMember(qoClass, "QoClassName") || !HasMember(qoProperty, "QoPropertyName")) return Utf8String();
  Utf8String const property = ClxJson::ReadText(qoProperty["QoPropertyName"]);
  Utf8String const cls = ClxJson::ReadText(qoClass["QoClassName"]);
  if (cls != AllClasses) return ClassAndPropertyProblem(db, cls, property);
  Json::Value const& listed = Member(qoProperty, AllClasses);
  if (!listed.isArray() && !listed.isObject()) return Utf8String();
  for (Json::Value const& entry : listed) {
    Utf8String problem = ClassAndPropertyProblem(db, ClxJson::ReadText(Member(entry, "QoClassName")), property);
    if (!problem.empty()) return problem;
  }
  return Utf8String();
}

}  // namespace

namespace SchemaNames {

Utf8String AdvancedQueryProblem(KynDb const& db, Json::Value const& advancedQuery) {
  if (!advancedQuery.isArray()) return Utf8String();
  for (Json::Value const& entry : advancedQuery) {
    Json::Value const& queries = Member(entry, "queries");
    if (!queries.isArray()) continue;
    for (Json::Value const& query : queries) {
      Utf8String problem = QueryProblem(db, query);
      if (!problem.empty()) return problem;
    }
  }
  return Utf8String();
}

Utf8String QueryTextProblem(KynDb const& db, Utf8String const& text) {
  Json::Value advancedQuery;
  if (!QueryText::ToAdvancedQuery(text, advancedQuery)) return Utf8String();
  return AdvancedQueryProblem(db, advancedQuery);
}

Utf8String GeneratedPropertiesProblem(KynDb const& db, Json::Value const& properties) {
  if (!properties.isArray()) return Utf8String();
  for (Json::Value const& property : properties) {
    if (!property.isObject()) return "a chosen property is no object";
    Utf8String problem = ClassAndPropertyProblem(db, ClxJson::ReadText(Member(property, "className")),
                                                 ClxJson::ReadText(Member(property, "name")));
    if (!problem.empty()) return problem;
  }
  return Utf8String();
}

}  // namespace SchemaNames
