// The parsed form of an expression: a small tree of operators, names and
// literals, shared by the parser and the evaluator.
#pragma once

#include <memory>
#include <vector>

#include "Host/QoPresentation/Expression.h"

namespace PresentationEngine {

enum class ExprNodeType { Literal, Name, Member, Call, Not, And, Or, Compare };

struct ExprNode {
  explicit ExprNode(ExprNodeType t) : type(t) {}
  static std::unique_ptr<ExprNode> MakeLiteral(ExprValue value) {
    auto node = std::make_unique<ExprNode>(ExprNodeType::Literal);
    node->literal = std::move(value);
    return node;
  }

  ExprNodeType type;
  CompareOp op = CompareOp::Equal;  // Compare
  ExprValue literal;                // Literal
  Utf8String name;                  // Name, Member, Call: lower case
  Utf8String writtenName;           // Member: as written (aspect properties are exact)
  // Member: [object]; Call: [object or null, arguments...]; Not: [operand];
  // And, Or, Compare: [left, right].
  std::vector<std::unique_ptr<ExprNode>> children;
};

}  // namespace PresentationEngine
