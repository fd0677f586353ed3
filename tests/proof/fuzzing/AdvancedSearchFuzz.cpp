// Fuzz target "advanced_search": the input as JSON queries for the
// advanced-search parser.
#include <json/json.h>

#include <memory>

#include "Clustrel/host/Seekwell.h"
#include "Host/QoPresentation/Expression.h"
#include "proof/fuzzing/FuzzHarness.h"

namespace FuzzHarness {

namespace {

// A syntax error comes back as false from parse, with its text dropped because the last argument
// is null; a thrown exception ends as the same false.
bool ParseJson(std::string const& text, Json::Value& value) {
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  try {
    return reader->parse(text.data(), text.data() + text.size(), &value, nullptr);
  } catch (std::exception const&) {
    return false;   // nesting past the reader's stack limit
  }
}

}  // namespace

std::string AdvancedSearch(uint8_t const* data, size_t size) {
  Json::Value input;
  if (!ParseJson(std::string(reinterpret_cast<char const*>(data), size), input)) return "";
  Seekwell::AdvancedSearchQueryParser parser;
  std::set<Utf8String> properties;   // as named: what the expression may read
  Json::Value queries(Json::arrayValue);
  // A lone query is wrapped, so an object and a one-element array holding it take the same path;
  // an empty array adds no query.
  if (input.isArray())
    queries = input;
  else
    queries.append(input);
  for (Json::Value const& query : queries) {
    parser.AddJsonQuery(query);
    // JsonCpp throws when a value such as a number or string is subscripted by name, so each
    // isObject test must precede its subscript. A missing member reads as null and fails the test.
    if (query.isObject() && query["QoProperty"].isObject() && query["QoProperty"]["QoPropertyName"].isString())
      properties.insert(query["QoProperty"]["QoPropertyName"].asString());
  }
  Utf8String expression;
  Seekwell::PresentationRulesQueryInfos infos;
  int const status = parser.FormQoExpression(expression, infos);
  if (status != Seekwell::QUERY_VALIDATION_Valid) {
    if (!expression.empty() || !infos.GetAllInfos().empty()) return "a refused query set left an expression or infos";
    return "";
  }
  if (infos.GetAllInfos().empty()) return "an expression without infos: " + expression;
  PresentationEngine::ExpressionCPtr parsed;
  HostStatus const parsing = PresentationEngine::Expression::Parse(expression, parsed);
  if (!parsed) return "a formed expression does not parse (" + parsing.Message() + "): " + expression;
  // Values are literals: nothing but the queries' own properties can be read.
  std::set<Utf8String> read;
  parsed->CollectMemberNames(read);
  // The check runs one way: with queries naming Material and Height, an expression reading just
  // Material passes, while one that also reads Width is reported.
  for (Utf8String const& name : read)
    if (!properties.count(name)) return "the expression reads \"" + name + "\", which no query names: " + expression;
  return "";
}

}  // namespace FuzzHarness
