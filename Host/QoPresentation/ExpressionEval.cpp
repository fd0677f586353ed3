// Values, comparisons and evaluation of the expression language (Expression.h).
#include <charconv>
#include <cmath>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "Host/Util/NumberText.h"
#include "Host/QoPresentation/Expression.h"
#include "Host/QoPresentation/ExpressionTree.h"

namespace PresentationEngine {

// Turns a parsed expression tree into a value and inspects such trees without running them.
// Evaluation walks the nodes recursively: names and free functions are asked of the scope, members
// and methods of the object to their left, and comparisons go through CompareValues, which first
// reduces objects to scalars. Texts may be borrowed on the way, so a value read from a temporary
// object is made to own its text before that object goes. OrderValues gives a separate sort order
// that also ranks NULL and mixed kinds. The inspection functions match the tree's shape against
// lower-case names to find conditions that must hold for the whole expression to be true.
ExprValue ExprValue::Bool(bool value) {
  ExprValue v;
  v.m_kind = Kind::Bool;
  v.m_bool = value;
  return v;
}

ExprValue ExprValue::Number(double value) {
  ExprValue v;
  v.m_kind = Kind::Number;
  v.m_number = value;
  // A whole number given as a double is marked as an integer too: 5.0 becomes integer 5, while 2.5
  // does not. The bound lies just below 2^53, where doubles still hold whole numbers exactly, and
  // together with the finite test it keeps the cast in range.
  if (std::isfinite(value) && std::trunc(value) == value && std::fabs(value) < 9.0e15) {
    v.m_isInteger = true;
    v.m_integer = static_cast<int64_t>(value);
  }
  return v;
}

ExprValue ExprValue::Integer(int64_t value) {
  ExprValue v;
  v.m_kind = Kind::Number;
  v.m_isInteger = true;
  v.m_integer = value;
  // The double may be rounded beyond 2^53, so m_integer is the exact value; Order and ToText use
  // it first for that reason.
  v.m_number = static_cast<double>(value);
  return v;
}

ExprValue ExprValue::Text(Utf8String value) {
  ExprValue v;
  v.m_kind = Kind::Text;
  v.m_text = std::move(value);
  return v;
}

ExprValue ExprValue::TextView(std::string_view value) {
  ExprValue v;
  v.m_kind = Kind::Text;
  v.m_borrowed = true;
  v.m_view = value;
  return v;
}

// Does nothing unless the text is borrowed. The copy is taken before the view is cleared, and once
// m_borrowed is false GetText reads m_text.
void ExprValue::MakeOwned() {
  if (!m_borrowed) return;
  m_text = Utf8String(m_view);
  m_view = std::string_view();
  m_borrowed = false;
}

ExprValue ExprValue::Object(ExprObject const* object, std::shared_ptr<ExprObject const> keep) {
  // A null pointer becomes NULL, so a value of Kind::Object has a non-null pointer; Scalar and
  // Evaluate dereference it on the strength of the kind alone.
  if (!object) return ExprValue();
  ExprValue v;
  v.m_kind = Kind::Object;
  v.m_object = object;
  v.m_keep = std::move(keep);
  return v;
}

// Texts are false whatever they say, so the text "true" as a whole condition fails and NOT applied
// to it gives true.
bool ExprValue::IsTrue() const {
  if (m_kind == Kind::Bool) return m_bool;
  if (m_kind == Kind::Number) return m_number != 0;
  return false;
}

Utf8String ExprValue::ToText() const {
  switch (m_kind) {
    case Kind::Bool:
      return m_bool ? "true" : "false";
    case Kind::Text:
      return Utf8String(GetText());
    case Kind::Number:
      // Integers print from m_integer, which keeps every digit of values a double would round.
      return m_isInteger ? Utf8String(std::to_string(m_integer)) : NumberText::Shortest(m_number);
    default:
      return Utf8String();
  }
}

// The default for objects without methods: a call on them yields NULL and not an error.
ExprValue ExprObject::CallMethod(std::string_view, std::vector<ExprValue> const&) const { return ExprValue(); }

// Only the bytes A to Z change, so the bytes of multi-byte UTF-8 characters pass through and the
// length stays the same.
Utf8String LowerName(std::string_view name) {
  Utf8String out(name);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

namespace {

// Objects compare as what they stand for; everything else as it is. Only
// objects are converted (into holder), so texts are not copied.
ExprValue const& Scalar(ExprValue const& v, ExprValue& holder) {
  // The result refers either to v or to holder, so both must outlive its use.
  if (v.GetKind() != ExprValue::Kind::Object) return v;
  // Converted once only: should AsScalar give another object, Order refuses it.
  holder = v.GetObject()->AsScalar();
  return holder;
}

// Booleans count as 1 and 0, so true equals 1. Texts are refused here; Order reads them as numbers
// only when the other side is numeric.
bool AsNumber(ExprValue const& v, double& out) {
  if (v.GetKind() == ExprValue::Kind::Number) {
    out = v.GetNumber();
    return true;
  }
  if (v.GetKind() == ExprValue::Kind::Bool) {
    out = v.GetBool() ? 1 : 0;
    return true;
  }
  return false;
}

// Three-way comparison of two non-null scalars; false when they cannot be compared.
bool Order(ExprValue const& a, ExprValue const& b, int& result) {
  // Two integers are compared exactly; as doubles, 9007199254740992 and 9007199254740993 would
  // come out equal.
  if (a.IsInteger() && b.IsInteger()) {
    result = a.GetInteger() < b.GetInteger() ? -1 : (a.GetInteger() > b.GetInteger() ? 1 : 0);
    return true;
  }
  double x = 0, y = 0;
  bool xNumber = AsNumber(a, x), yNumber = AsNumber(b, y);
  // A text meets a number as a number when it reads as one; one that does not
  // cannot be ordered against a number.
  bool const aText = a.GetKind() == ExprValue::Kind::Text, bText = b.GetKind() == ExprValue::Kind::Text;
  // At most one of these two reads happens, since each needs the other side to be numeric already.
  // So 10 against "9" compares 10 with 9 and gives 1, whereas the texts "10" and "9" compare by
  // bytes and give -1.
  if (xNumber && !yNumber && bText) yNumber = NumberText::Read(b.GetText(), y);
  if (yNumber && !xNumber && aText) xNumber = NumberText::Read(a.GetText(), x);
  if (xNumber && yNumber) {
    result = x < y ? -1 : (x > y ? 1 : 0);
    return true;
  }
  // Only a real number is refused here. A boolean beside a text that is no number goes on to the
  // text comparison, so true equals "true".
  if ((a.GetKind() == ExprValue::Kind::Number && bText) || (aText && b.GetKind() == ExprValue::Kind::Number))
    return false;
  if (a.GetKind() == ExprValue::Kind::Object || b.GetKind() == ExprValue::Kind::Object) return false;
  bool const bothTexts = aText && bText;
  // Two texts are compared in place; ToText would copy both.
  int const c = bothTexts ? a.GetText().compare(b.GetText()) : a.ToText().compare(b.ToText());
  result = c < 0 ? -1 : (c > 0 ? 1 : 0);
  return true;
}

// The character of text at i with Unicode simple case folding, and i moved past
// it; a byte that starts no valid UTF-8 character stands for itself.
UChar32 NextFolded(std::string_view text, size_t& i) {
  unsigned char const first = static_cast<unsigned char>(text[i]);
  // ASCII is folded without calling ICU.
  if (first < 0x80) {
    ++i;
    return (first >= 'A' && first <= 'Z') ? UChar32(first - 'A' + 'a') : UChar32(first);
  }
  int32_t at = static_cast<int32_t>(i);
  UChar32 c = 0;
  U8_NEXT(text.data(), at, static_cast<int32_t>(text.size()), c);
  if (c < 0) {
    ++i;
    return UCHAR_MAX_VALUE + 1 + first;
  }
  i = static_cast<size_t>(at);
  return u_foldCase(c, U_FOLD_CASE_DEFAULT);
}

// Bytes of the UTF-8 character starting at text[i].
size_t CharLength(std::string_view text, size_t i) {
  // Starts at 1 so that a caller always moves forward, even on a stray byte. The two bytes C3 A4
  // of "ä" give 2.
  size_t n = 1;
  while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80) ++n;
  return n;
}

}  // namespace

// Matches greedily and, on a mismatch, goes back to the latest % and lets it take one more
// character. With "abcbd" and "a%bd", the % first takes nothing and "b" fits, but "d" fails on
// "c"; the % then grows to "bc" and "bd" fits the rest. Remembering only the latest % is enough,
// because growing an earlier one could not open up a match that the latest cannot reach.
bool MatchesLike(std::string_view text, std::string_view pattern) {
  size_t t = 0, p = 0;
  size_t starPattern = std::string_view::npos, starText = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '%') {
      starPattern = ++p;
      starText = t;
      continue;
    }
    if (p < pattern.size()) {
      if (pattern[p] == '_') {
        p += 1;
        t += CharLength(text, t);
        continue;
      }
      // A backslash makes the next pattern character literal, so "100\%" matches "100%" but not
      // "1000". At the end of the pattern it stands for itself.
      size_t patternNext = (pattern[p] == '\\' && p + 1 < pattern.size()) ? p + 1 : p;
      size_t textNext = t;
      if (NextFolded(pattern, patternNext) == NextFolded(text, textNext)) {
        p = patternNext;
        t = textNext;
        continue;
      }
    }
    if (starPattern == std::string_view::npos) return false;
    // Steps by a whole character so that the retry does not start inside a UTF-8 sequence.
    starText += CharLength(text, starText);
    t = starText;
    p = starPattern;
  }
  while (p < pattern.size() && pattern[p] == '%') ++p;
  // The text is used up, so only trailing % signs may remain: "ab%" matches "ab", and an empty
  // pattern matches only an empty text.
  return p == pattern.size();
}

bool CompareValues(ExprValue const& left, CompareOp op, ExprValue const& right) {
  // The holders own converted objects and must live as long as a and b, which may refer to them.
  ExprValue leftHolder, rightHolder;
  ExprValue const& a = Scalar(left, leftHolder);
  ExprValue const& b = Scalar(right, rightHolder);
  // NULL equals only NULL. Orderings and LIKE with a NULL on either side are false, even NULL <=
  // NULL.
  if (a.IsNull() || b.IsNull()) {
    bool const same = a.IsNull() && b.IsNull();
    if (op == CompareOp::Equal) return same;
    if (op == CompareOp::NotEqual) return !same;
    return false;
  }
  // LIKE works on text forms and so comes before Order; 15 LIKE "1%" is true.
  if (op == CompareOp::Like) {
    if (a.GetKind() == ExprValue::Kind::Text && b.GetKind() == ExprValue::Kind::Text)
      return MatchesLike(a.GetText(), b.GetText());
    return MatchesLike(a.ToText(), b.ToText());
  }
  int order = 0;
  // Values that cannot be ordered count as different: 5 <> "abc" is true, while 5 = "abc" and 5 <
  // "abc" are both false.
  if (!Order(a, b, order)) return op == CompareOp::NotEqual;
  switch (op) {
    case CompareOp::Equal:
      return order == 0;
    case CompareOp::NotEqual:
      return order != 0;
    case CompareOp::Less:
      return order < 0;
    case CompareOp::Greater:
      return order > 0;
    case CompareOp::LessOrEqual:
      return order <= 0;
    case CompareOp::GreaterOrEqual:
      return order >= 0;
    default:
      return false;
  }
}

int OrderValues(ExprValue const& left, ExprValue const& right) {
  // Two texts, what grouping compares most, by their bytes as below, without the holders.
  if (left.GetKind() == ExprValue::Kind::Text && right.GetKind() == ExprValue::Kind::Text) {
    int const c = left.GetText().compare(right.GetText());
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  ExprValue leftHolder, rightHolder;
  ExprValue const& a = Scalar(left, leftHolder);
  ExprValue const& b = Scalar(right, rightHolder);
  // NULL sorts before everything else, and two NULLs are equal.
  if (a.IsNull() || b.IsNull()) return a.IsNull() == b.IsNull() ? 0 : (a.IsNull() ? -1 : 1);
  bool const aText = a.GetKind() == ExprValue::Kind::Text, bText = b.GetKind() == ExprValue::Kind::Text;
  // Texts sort after other scalars and are not read as numbers here. Otherwise 9 < "10" by number,
  // "10" < "9" by bytes and "9" = 9 by number would form a circle, which a sort cannot use.
  if (aText != bText) return aText ? 1 : -1;
  int order = 0;
  return Order(a, b, order) ? order : 0;
}

namespace {

// Declared ahead because EvaluateRef and Arguments call it and it calls them.
ExprValue Evaluate(ExprNode const& node, ExprScope const& scope);

// Literals are handed out where they stand; everything else is evaluated into holder.
ExprValue const& EvaluateRef(ExprNode const& node, ExprScope const& scope, ExprValue& holder) {
  // The reference points into the tree, which spares copying a literal text for each comparison.
  if (node.type == ExprNodeType::Literal) return node.literal;
  holder = Evaluate(node, scope);
  return holder;
}

std::vector<ExprValue> Arguments(ExprNode const& call, ExprScope const& scope) {
  std::vector<ExprValue> args;
  // Child 0 is the object slot of a call, so the arguments start at 1 and are evaluated from left
  // to right.
  for (size_t i = 1; i < call.children.size(); ++i) args.push_back(Evaluate(*call.children[i], scope));
  return args;
}

// A member read from an object that only this value kept alive must not
// borrow from it.
ExprValue Detached(ExprValue const& object, ExprValue result) {
  if (object.KeepsObject()) result.MakeOwned();
  return result;
}

ExprValue Evaluate(ExprNode const& node, ExprScope const& scope) {
  switch (node.type) {
    case ExprNodeType::Literal:
      return node.literal;
    case ExprNodeType::Name:
      return scope.ResolveName(node.name);
    case ExprNodeType::Member: {
      ExprValue const object = Evaluate(*node.children[0], scope);
      // A member of anything but an object is NULL, so in a chain such as a.b.c a missing b makes
      // the whole chain NULL.
      if (object.GetKind() != ExprValue::Kind::Object) return ExprValue();
      return Detached(object, object.GetObject()->GetMemberAsWritten(node.name, node.writtenName));
    }
    case ExprNodeType::Call: {
      // An empty object slot marks a free function, which the scope answers.
      if (!node.children[0]) return scope.CallFunction(node.name, Arguments(node, scope));
      ExprValue const object = Evaluate(*node.children[0], scope);
      // Returns before the arguments are evaluated, so they are not run for a missing object.
      if (object.GetKind() != ExprValue::Kind::Object) return ExprValue();
      return Detached(object, object.GetObject()->CallMethod(node.name, Arguments(node, scope)));
    }
    case ExprNodeType::Not:
      // Whatever IsTrue rejects turns true here, so NOT NULL is true.
      return ExprValue::Bool(!Evaluate(*node.children[0], scope).IsTrue());
    case ExprNodeType::And:
      // The right side is evaluated only when the left is true. The result is a boolean, not one
      // of the operands.
      return ExprValue::Bool(Evaluate(*node.children[0], scope).IsTrue() &&
                             Evaluate(*node.children[1], scope).IsTrue());
    case ExprNodeType::Or:
      return ExprValue::Bool(Evaluate(*node.children[0], scope).IsTrue() ||
                             Evaluate(*node.children[1], scope).IsTrue());
    case ExprNodeType::Compare: {
      ExprValue leftHolder, rightHolder;
      ExprValue const& left = EvaluateRef(*node.children[0], scope, leftHolder);
      ExprValue const& right = EvaluateRef(*node.children[1], scope, rightHolder);
      return ExprValue::Bool(CompareValues(left, node.op, right));
    }
  }
  return ExprValue();
}

bool IsName(ExprNode const& node, char const* name) { return node.type == ExprNodeType::Name && node.name == name; }

bool IsMemberOf(ExprNode const& node, char const* object, std::initializer_list<char const*> members) {
  // The type test must come first: child 0 of a free function call is null, while a member has its
  // object there.
  if (node.type != ExprNodeType::Member || !IsName(*node.children[0], object)) return false;
  for (char const* member : members)
    if (node.name == member) return true;
  return false;
}

// this.Parent.Id or this.ParentId
bool IsParentIdOfThis(ExprNode const& node) {
  if (IsMemberOf(node, "this", {"parentid"})) return true;
  return node.type == ExprNodeType::Member && (node.name == "id" || node.name == "qoinstanceid") &&
         IsMemberOf(*node.children[0], "this", {"parent"});
}

FilterHint HintOfComparison(ExprNode const& left, ExprNode const& right) {
  FilterHint hint;
  // The literal must be an integer because the hint carries an int64_t: this.Id = 12 gives
  // IdEquals with id 12, while this.Id = "12" gives no such hint.
  if (IsMemberOf(left, "this", {"id", "qoinstanceid"}) && right.type == ExprNodeType::Literal &&
      right.literal.IsInteger()) {
    hint.kind = FilterHint::Kind::IdEquals;
    hint.id = right.literal.GetInteger();
  } else if (IsParentIdOfThis(left) && IsMemberOf(right, "parent", {"id", "qoinstanceid"})) {
    hint.kind = FilterHint::Kind::ChildOfParent;
  }
  return hint;
}

FilterHint HintOf(ExprNode const& node) {
  // Both sides of an AND must hold, so a hint from either is valid for the whole; the left one
  // wins. OR and NOT are not searched, since a comparison below them need not hold.
  if (node.type == ExprNodeType::And) {
    FilterHint const left = HintOf(*node.children[0]);
    return left.kind != FilterHint::Kind::None ? left : HintOf(*node.children[1]);
  }
  if (node.type != ExprNodeType::Compare || node.op != CompareOp::Equal) return FilterHint();
  FilterHint const hint = HintOfComparison(*node.children[0], *node.children[1]);
  // Tried again with the sides swapped, so 12 = this.Id is recognised as well.
  return hint.kind != FilterHint::Kind::None ? hint : HintOfComparison(*node.children[1], *node.children[0]);
}

// ParentNode.QoInstance.CodeValue (or ParentNode.Instance.CodeValue)
bool IsParentNodeCodeValue(ExprNode const& node) {
  return node.type == ExprNodeType::Member && node.name == "codevalue" &&
         IsMemberOf(*node.children[0], "parentnode", {"qoinstance", "instance"});
}

// ParentNode.ClassName
bool IsParentNodeClassName(ExprNode const& node) { return IsMemberOf(node, "parentnode", {"classname"}); }

// A top-level conjunct member = "text" (either side). Only a text literal: a
// number would also equal texts that read as it.
bool RequiredTextOf(ExprNode const& node, bool (*isMember)(ExprNode const&), Utf8String& value) {
  if (node.type == ExprNodeType::And)
    return RequiredTextOf(*node.children[0], isMember, value) || RequiredTextOf(*node.children[1], isMember, value);
  if (node.type != ExprNodeType::Compare || node.op != CompareOp::Equal) return false;
  for (int side = 0; side < 2; ++side) {
    ExprNode const& member = *node.children[side];
    ExprNode const& literal = *node.children[1 - side];
    if (isMember(member) && literal.type == ExprNodeType::Literal &&
        literal.literal.GetKind() == ExprValue::Kind::Text) {
      // Written only on success. Under an AND the leftmost match is taken and later ones are not
      // looked at.
      value = Utf8String(literal.literal.GetText());
      return true;
    }
  }
  return false;
}

// Members are collected as written but calls in lower case, so lookups in the set must allow for
// both. Plain names such as aliases are left out.
void CollectNames(ExprNode const& node, std::set<Utf8String>& names) {
  if (node.type == ExprNodeType::Member) names.insert(node.writtenName);
  if (node.type == ExprNodeType::Call) names.insert(node.name);
  for (auto const& child : node.children)
    if (child) CollectNames(*child, names);
}

bool ReadsOnlyNodeKindAndClassOf(ExprNode const& node) {
  switch (node.type) {
    case ExprNodeType::Literal:
      return true;
    case ExprNodeType::Member:
      // Only a direct member of thisnode counts; a longer path such as thisnode.a.classname does
      // not.
      return IsMemberOf(node, "thisnode",
                        {"isinstancenode", "ispropertygroupingnode", "isgroupingnode", "isclassgroupingnode",
                         "islabelgroupingnode", "classname"});
    case ExprNodeType::Not:
    case ExprNodeType::And:
    case ExprNodeType::Or:
    case ExprNodeType::Compare:
      for (auto const& child : node.children)
        if (!child || !ReadsOnlyNodeKindAndClassOf(*child)) return false;
      return true;
    // Bare names and calls could read anything, so a single one makes the answer false for the
    // whole expression.
    default:
      return false;
  }
}

}  // namespace

FilterHint Expression::Hint() const { return HintOf(*m_root); }

bool Expression::RequiredParentCodeValue(Utf8String& value) const {
  return RequiredTextOf(*m_root, IsParentNodeCodeValue, value);
}

bool Expression::RequiredParentClassName(Utf8String& name) const {
  return RequiredTextOf(*m_root, IsParentNodeClassName, name);
}

void Expression::CollectMemberNames(std::set<Utf8String>& names) const { CollectNames(*m_root, names); }

// The last initializer walks *m_root, so the root must not be null and m_root must be declared
// before m_readsOnlyNodeKindAndClass.
Expression::Expression(std::unique_ptr<ExprNode> root, Utf8String text)
    : m_root(std::move(root)), m_text(std::move(text)), m_readsOnlyNodeKindAndClass(ReadsOnlyNodeKindAndClassOf(*m_root)) {}
// Defined here, where ExprNode is a complete type, which unique_ptr needs to delete the tree.
Expression::~Expression() = default;

// The qualified name is needed: a plain Evaluate would find this member and not the tree walker.
ExprValue Expression::Evaluate(ExprScope const& scope) const { return PresentationEngine::Evaluate(*m_root, scope); }

}  // namespace PresentationEngine
