// Expressions of the rule sets (conditions, instance filters, labels, image
// ids), parsed once when a rule set is read and evaluated per node.
//
// The language:
//   literals     "text" (a doubled "" stands for one quote; 'text' likewise),
//                numbers (12, 2.5, 1e3), NULL, TRUE, FALSE
//   names        this, parent, aliases such as Info, ThisNode, ParentNode,
//                SelectedNode, ContentDisplayType; a.b reads member b of a;
//                a.[Surface treatment] reads a member whose name is not an
//                identifier ("]]" inside the brackets stands for "]"; like a
//                text, a bracketed name is never code);
//                a.f(x, y) calls a method, f(x) a function (GetSettingValue)
//   comparisons  = <> != < > <= >= and like (% any run, _ one character,
//                \ makes the next character literal; letters match in any case,
//                by Unicode simple case folding)
//   logic        NOT, AND / ANDALSO, OR / ORELSE (both short-circuit), parentheses
// Keywords and names are case-insensitive. NULL equals only NULL: "x = NULL"
// is true when x is NULL, "x <> NULL" when it is not, and an ordering or like
// with a NULL side is false. Numbers and texts that read as numbers (" +5.580")
// compare as numbers; a text that is no number is unequal to a number and never
// smaller or greater; texts compare byte by byte; an instance compares as its id.
// Numbers meet like patterns in their shortest text ("0.0005", not "5e-04").
#pragma once

#include <memory>
#include <set>
#include <string_view>

#include "Host/QoPresentation/ExpressionValue.h"
#include "Host/Util/HostStatus.h"

namespace PresentationEngine {

struct ExprNode;

// What an instance filter says for certain about the instance, so that fewer
// rows need reading: a top-level "this.QoInstanceId = n", or
// "this.Parent.Id = parent.QoInstanceId" (the instance is a child of the parent
// node's instance). The filter is still evaluated on every row read.
struct FilterHint {
  enum class Kind { None, IdEquals, ChildOfParent };
  Kind kind = Kind::None;
  int64_t id = 0;
};

class Expression {
 public:
  // A BadInput failure that says why, and out null, when the text is not an expression.
  static HostStatus Parse(std::string_view text, std::shared_ptr<Expression const>& out);
  ~Expression();

  ExprValue Evaluate(ExprScope const& scope) const;
  bool IsTrue(ExprScope const& scope) const { return Evaluate(scope).IsTrue(); }
  Utf8String const& GetText() const { return m_text; }
  FilterHint Hint() const;
  // True, with the text in value, when a top-level conjunct is
  // ParentNode.QoInstance.CodeValue = "text": the expression can hold only
  // under a parent node whose instance has that code value.
  bool RequiredParentCodeValue(Utf8String& value) const;
  // True, with the text in name, when a top-level conjunct is
  // ParentNode.ClassName = "text": the expression can hold only under an
  // instance node of the class of that exact name.
  bool RequiredParentClassName(Utf8String& name) const;
  // Adds the names of every member (as written) and method (lower case) the expression reads.
  void CollectMemberNames(std::set<Utf8String>& names) const;
  // True when the expression reads nothing but literals and ThisNode's kind
  // (IsInstanceNode, IsPropertyGroupingNode, IsGroupingNode, IsClassGroupingNode,
  // IsLabelGroupingNode) and ClassName: its value is the same for every node of
  // one kind and class.
  bool ReadsOnlyNodeKindAndClass() const { return m_readsOnlyNodeKindAndClass; }

  explicit Expression(std::unique_ptr<ExprNode> root, Utf8String text);

 private:
  std::unique_ptr<ExprNode> m_root;
  Utf8String m_text;
  bool m_readsOnlyNodeKindAndClass = false;
};

using ExpressionCPtr = std::shared_ptr<Expression const>;

enum class CompareOp { Equal, NotEqual, Less, Greater, LessOrEqual, GreaterOrEqual, Like };

// The comparison rules above, shared with sorting and grouping.
bool CompareValues(ExprValue const& left, CompareOp op, ExprValue const& right);
// like matching of text against pattern.
bool MatchesLike(std::string_view text, std::string_view pattern);
// <0, 0, >0 ordering for sorting: NULL first, then numbers, then texts.
int OrderValues(ExprValue const& a, ExprValue const& b);

}  // namespace PresentationEngine
