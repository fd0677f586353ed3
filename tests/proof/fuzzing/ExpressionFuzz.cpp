// Fuzz target "expression": the input as an expression of the rule sets,
// evaluated over a small scope, and as a like pattern against a text.
#include <map>

#include "Host/QoPresentation/Expression.h"
#include "proof/fuzzing/FuzzHarness.h"

namespace FuzzHarness {

namespace {

using PresentationEngine::ExprObject;
using PresentationEngine::ExprScope;
using PresentationEngine::ExprValue;

// An instance with a few members of every kind and a parent.
class Instance : public ExprObject {
 public:
  // The parent is borrowed and must outlive this instance. Null makes a root, which also changes
  // the id: 7 for a root, 11 for an instance with a parent.
  explicit Instance(Instance const* parent) : m_parent(parent) {}
  // Names are compared exactly, in lower case; an unknown one, or "parent" on a root, yields a
  // default-constructed value instead of an error.
  ExprValue GetMember(std::string_view name) const override {
    if (name == "parent") return m_parent ? ExprValue::Object(m_parent) : ExprValue();
    if (name == "id" || name == "qoinstanceid") return ExprValue::Id(m_parent ? 11 : 7);
    if (name == "userlabel") return ExprValue::Text("Wall \"A\" 50%");
    if (name == "height") return ExprValue::Number(2.5);
    if (name == "count") return ExprValue::Integer(-3);
    if (name == "flag") return ExprValue::Bool(true);
    return ExprValue();
  }
  ExprValue CallMethod(std::string_view name, std::vector<ExprValue> const& args) const override {
    // The empty test must come first, since args[0] does not exist in a call without arguments.
    if (name == "isofclass") return ExprValue::Bool(!args.empty() && args[0].ToText() == "CustomGroup");
    return ExprValue();
  }
  // Gives the same id as the "id" member, so the two must be changed together.
  ExprValue AsScalar() const override { return ExprValue::Id(m_parent ? 11 : 7); }

 private:
  Instance const* m_parent;
};

class Scope : public ExprScope {
 public:
  ExprValue ResolveName(std::string_view name) const override {
    if (name == "this" || name == "thisnode") return ExprValue::Object(&m_this);
    if (name == "parent" || name == "parentnode") return ExprValue::Object(&m_parent);
    return ExprValue();
  }
  ExprValue CallFunction(std::string_view name, std::vector<ExprValue> const& args) const override {
    if (name == "getsettingvalue" && !args.empty()) return ExprValue::Text(args[0].ToText());
    return ExprValue();
  }

 private:
  // Members are built in declaration order, so m_parent is complete before m_this stores its
  // address.
  Instance m_parent{nullptr};
  Instance m_this{&m_parent};
};

// The pattern that matches exactly text: its % _ and \ made literal.
std::string LiteralPattern(std::string_view text) {
  std::string pattern;
  for (char c : text) {
    // The backslash is escaped too, or one in the text would act on the character after it. For
    // example, 5%_a becomes 5\%\_a.
    if (c == '%' || c == '_' || c == '\\') pattern += '\\';
    pattern += c;
  }
  return pattern;
}

}  // namespace

std::string Expression(uint8_t const* data, size_t size) {
  std::string_view const text(reinterpret_cast<char const*>(data), size);
  PresentationEngine::ExpressionCPtr expression;
  if (PresentationEngine::Expression::Parse(text, expression).IsOk()) {
    Scope const scope;
    ExprValue const value = expression->Evaluate(scope);
    // The result is dropped: the call is here to run the conversion on whatever value the input
    // produced.
    value.ToText();
    expression->Hint();
    std::set<Utf8String> names;
    expression->CollectMemberNames(names);
  }

  // The input "ab", line feed, "a%" gives subject "ab" and pattern "a%". Without a line feed the
  // whole input is the subject and the pattern is empty; later line feeds stay in the pattern.
  size_t const split = text.find('\n');
  std::string_view const subject = text.substr(0, split);
  std::string_view const pattern = split == std::string_view::npos ? std::string_view() : text.substr(split + 1);
  // An arbitrary pattern has no answer known in advance, so the result is ignored; the two calls
  // below have one and are checked.
  PresentationEngine::MatchesLike(subject, pattern);
  if (!PresentationEngine::MatchesLike(subject, LiteralPattern(subject)))
    return "a text does not match its own literal pattern: " + std::string(subject.substr(0, 200));
  if (!PresentationEngine::MatchesLike(subject, "%")) return "\"%\" does not match every text";
  return "";
}

}  // namespace FuzzHarness
