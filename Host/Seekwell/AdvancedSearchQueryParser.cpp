// The advanced-search parser: one query set in, one filter expression and the
// classes it is about out. The query format is described in Seekwell.h.
#include "Clustrel/host/Seekwell.h"
#include "Host/Seekwell/AspectClasses.h"
#include "Host/Seekwell/QueryLiterals.h"

namespace Seekwell {

namespace {

// Turns the stored JSON queries into one filter text, and collects the owner class and aspect of
// the classes they name. FormQoExpression has FormTerm build each term, which checks property,
// classes, operator and value in that order and stops at the first bad status. The operator's
// table entry picks one of these uses, which decides whether the value becomes a literal, a like
// pattern or nothing. Names and values pass through the literal helpers before they enter the
// text, and the results are handed over only once all queries have passed.
enum class ValueUse { Literal, LikePattern, ContainsPattern, StartsWithPattern, None };

struct OperatorForm {
  char const* name;
  char const* comparison;
  ValueUse use;
};

// Names are matched exactly, case included. The two null tests carry NULL in their comparison
// text, so they take no value.
constexpr OperatorForm Operators[] = {
    {"Equal", "=", ValueUse::Literal},
    {"NotEqual", "<>", ValueUse::Literal},
    {"Less", "<", ValueUse::Literal},
    {"Greater", ">", ValueUse::Literal},
    {"LessOrEqual", "<=", ValueUse::Literal},
    {"GreaterOrEqual", ">=", ValueUse::Literal},
    {"Like", "like", ValueUse::LikePattern},
    {"Contains", "like", ValueUse::ContainsPattern},
    {"StartsWith", "like", ValueUse::StartsWithPattern},
    {"IsNull", "= NULL", ValueUse::None},
    {"IsNotNull", "<> NULL", ValueUse::None},
};

// A query without "Operator" yields a JSON null here, which is not a string and so ends as an
// unknown operator.
OperatorForm const* FindOperator(Json::Value const& name) {
  if (!name.isString()) return nullptr;
  for (OperatorForm const& form : Operators)
    if (name.asString() == form.name) return &form;
  return nullptr;
}

// The value as text for a pattern; false for values that are not scalars.
bool ValueAsText(Json::Value const& value, Utf8String& out) {
  if (value.isString()) {
    out = value.asString();
    return true;
  }
  if (value.isBool()) {
    out = value.asBool() ? "true" : "false";
    return true;
  }
  // Null, arrays and objects are turned down by FormatNumber, as they are not numbers.
  return FormatNumber(value, out);
}

// For the value 50% the quoted results are "50%" for Equal, "50%" for Like, whose wildcards stay
// active, "%50\%%" for Contains and "50\%%" for StartsWith.
int FormValue(Json::Value const& query, ValueUse use, Utf8String& out) {
  if (use == ValueUse::None) {
    out.clear();
    return QUERY_VALIDATION_Valid;
  }
  if (!query.isMember("Value")) return QUERY_VALIDATION_BadValue;
  Json::Value const& value = query["Value"];
  if (use == ValueUse::Literal) {
    if (value.isString()) {
      out = QuoteText(value.asString());
      return QUERY_VALIDATION_Valid;
    }
    if (value.isBool()) {
      out = value.asBool() ? "TRUE" : "FALSE";
      return QUERY_VALIDATION_Valid;
    }
    return FormatNumber(value, out) ? QUERY_VALIDATION_Valid : QUERY_VALIDATION_BadValue;
  }
  Utf8String text;
  if (!ValueAsText(value, text)) return QUERY_VALIDATION_BadValue;
  // Escaping must come before the outer % signs are added, or they would be matched literally too.
  // Quoting comes last, over the finished pattern.
  if (use == ValueUse::ContainsPattern) text = "%" + EscapeLikeCharacters(text) + "%";
  if (use == ValueUse::StartsWithPattern) text = EscapeLikeCharacters(text) + "%";
  out = QuoteText(text);
  return QUERY_VALIDATION_Valid;
}

// Only this exact prefix is removed. A name with another schema keeps its colon and later fails
// the identifier check in QueryClasses.
Utf8String WithoutAspectSchema(Utf8String name) {
  Utf8String const prefix(AspectSchemaPrefix);
  if (name.compare(0, prefix.size(), prefix) == 0) name.erase(0, prefix.size());
  return name;
}

// The aspect classes a query is about: its own, or the listed ones for "AllClasses".
int QueryClasses(Json::Value const& query, std::vector<Utf8String>& classes) {
  Json::Value const& qoClass = query["QoClass"];
  if (!qoClass.isObject() || !qoClass["QoClassName"].isString()) return QUERY_VALIDATION_MissingClass;
  Utf8String const name = WithoutAspectSchema(qoClass["QoClassName"].asString());
  if (name == "AllClasses") {
    // FormTerm has already made sure that QoProperty is an object, which this lookup by key relies
    // on.
    Json::Value const& listed = query["QoProperty"]["AllClasses"];
    if (!listed.isArray() || listed.empty()) return QUERY_VALIDATION_MissingClass;
    for (Json::Value const& entry : listed) {
      if (!entry.isObject() || !entry["QoClassName"].isString()) return QUERY_VALIDATION_MissingClass;
      classes.push_back(WithoutAspectSchema(entry["QoClassName"].asString()));
    }
  } else {
    classes.push_back(name);
  }
  // The syntax check comes first, so a malformed name is told apart from an unknown class.
  // FormQoExpression looks up the owner again without a null check and depends on this loop.
  for (Utf8String const& cls : classes) {
    if (!IsPlainIdentifier(cls)) return QUERY_VALIDATION_BadName;
    if (!OwnerClassOfAspect(cls)) return QUERY_VALIDATION_UnknownClass;
  }
  return QUERY_VALIDATION_Valid;
}

// "this.P op value" of one query, and the classes it is about.
int FormTerm(Json::Value const& query, Utf8String& term, std::vector<Utf8String>& classes) {
  if (!query.isObject()) return QUERY_VALIDATION_NotAnObject;
  if (!query.isMember("QoClass")) return QUERY_VALIDATION_MissingClass;
  Json::Value const& property = query["QoProperty"];
  if (!property.isObject() || !property["QoPropertyName"].isString()) return QUERY_VALIDATION_MissingProperty;
  Utf8String const propertyName = property["QoPropertyName"].asString();
  Utf8String member;
  if (!FormMemberName(propertyName, member)) return QUERY_VALIDATION_BadName;
  // Nonzero means failure here and in the other status tests, so QUERY_VALIDATION_Valid has to be
  // zero.
  if (int const status = QueryClasses(query, classes)) return status;

  OperatorForm const* form = FindOperator(query["Operator"]);
  if (!form) return QUERY_VALIDATION_UnknownOperator;
  Utf8String value;
  if (int const status = FormValue(query, form->use, value)) return status;

  term = "this." + member + " " + form->comparison;
  // Only the null tests leave value empty: an empty string was already quoted into two quote
  // characters. A property "Surface treatment" with Less and 5 gives "this.[Surface treatment] <
  // 5".
  if (!value.empty()) term += " " + value;
  return QUERY_VALIDATION_Valid;
}

// Anything but the exact text "Or", including a missing Condition, joins with AND.
bool JoinsWithOr(Json::Value const& query) {
  Json::Value const& condition = query["Condition"];
  return condition.isObject() && condition["LogicalValue"].isString() && condition["LogicalValue"].asString() == "Or";
}

}  // namespace

// The first info for a related class name wins and later ones are dropped, so queries on the same
// class add it once, in order of first appearance.
void PresentationRulesQueryInfos::AddInfo(QueryInfo info) {
  for (QueryInfo const& existing : m_infos)
    if (existing.GetRelatedClassName() == info.GetRelatedClassName()) return;
  m_infos.push_back(std::move(info));
}

// Stores the query unchecked; errors in it surface in FormQoExpression.
void AdvancedSearchQueryParser::AddJsonQuery(Json::Value const& query) { m_queries.push_back(query); }

int AdvancedSearchQueryParser::FormQoExpression(Utf8String& expression, PresentationRulesQueryInfos& infos) const {
  // Cleared up front and filled only at the end, so a failing query leaves both outputs empty
  // rather than half built.
  expression.clear();
  infos.Clear();
  if (m_queries.empty()) return QUERY_VALIDATION_NoQueries;

  bool const several = m_queries.size() > 1;
  Utf8String formed;
  PresentationRulesQueryInfos found;
  for (size_t i = 0; i < m_queries.size(); ++i) {
    Utf8String term;
    std::vector<Utf8String> classes;
    if (int const status = FormTerm(m_queries[i], term, classes)) return status;
    // A condition ties its query to the one before it, so the first query's condition is ignored.
    // Two queries, the second with "Or", give "(this.A = 1) OR (this.B = 2)".
    if (i > 0) formed += JoinsWithOr(m_queries[i]) ? " OR " : " AND ";
    formed += several ? "(" + term + ")" : term;
    for (Utf8String const& cls : classes)
      found.AddInfo(QueryInfo(OwnerClassOfAspect(cls), AspectRelationshipName, AspectSchemaPrefix + cls));
  }
  expression = std::move(formed);
  infos = std::move(found);
  return QUERY_VALIDATION_Valid;
}

}  // namespace Seekwell
