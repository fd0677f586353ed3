// Lexer and recursive-descent parser of the expression language (Expression.h).
#include <cctype>
#include <charconv>
#include <vector>

#include "Host/QoPresentation/Expression.h"
#include "Host/QoPresentation/ExpressionTree.h"

namespace PresentationEngine {

namespace {

// Turns expression text into a tree in two passes: the lexer splits the whole text into tokens,
// then the parser builds nodes with one method per level of precedence. From loosest to tightest
// these are OR, AND, NOT, comparison, and values with their member chains; parentheses and call
// arguments start again at OR. Both passes stop at the first failure and hand back a reason, which
// Expression::Parse turns into a BadInput status. The parser relies on the End token that closes
// the list, and it limits nesting and chain length because later walks over the tree are
// recursive.
enum class TokenType { Name, Number, Text, Dot, Comma, Open, Close, Operator, End };

struct Token {
  TokenType type = TokenType::End;
  Utf8String text;         // names as written, texts unquoted, operators as written
  bool bracketed = false;  // a [name]: never a keyword
  // Filled for integers as well; integer has a meaning only when isInteger is set.
  double number = 0;
  bool isInteger = false;
  int64_t integer = 0;
};

// Reads from a view, so the source text must outlive the lexer. The tokens hold their own copies
// and do not depend on it.
class Lexer {
 public:
  explicit Lexer(std::string_view text) : m_text(text) {}

  // On failure tokens may already hold the part read so far, so the caller must go by the result.
  bool Run(std::vector<Token>& tokens, Utf8String& error) {
    while (true) {
      SkipBlanks();
      if (m_pos >= m_text.size()) break;
      Token token;
      if (!Next(token, error)) return false;
      tokens.push_back(std::move(token));
    }
    // The default token is End. Parser::Current needs at least this one token, even for blank
    // input.
    tokens.push_back(Token{});
    return true;
  }

 private:
  void SkipBlanks() {
    while (m_pos < m_text.size() && std::isspace(static_cast<unsigned char>(m_text[m_pos]))) ++m_pos;
  }

  // Chooses by the first character. The four readers start on that character themselves; for the
  // rest it is consumed before the switch, so that Peek sees the one after it.
  bool Next(Token& token, Utf8String& error) {
    char const c = m_text[m_pos];
    // The cast matters: the ctype functions are undefined for negative char values, which UTF-8
    // bytes can be.
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') return ReadName(token);
    if (std::isdigit(static_cast<unsigned char>(c))) return ReadNumber(token, error);
    if (c == '"' || c == '\'') return ReadText(token, error);
    if (c == '[') return ReadBracketedName(token, error);
    ++m_pos;
    switch (c) {
      case '.':
        token.type = TokenType::Dot;
        return true;
      case ',':
        token.type = TokenType::Comma;
        return true;
      case '(':
        token.type = TokenType::Open;
        return true;
      case ')':
        token.type = TokenType::Close;
        return true;
      case '=':
        return Operator(token, "=");
      case '<':
        // The two-character operators are tried first, otherwise "<=" would come out as "<" and
        // "=".
        if (Peek('>')) return Operator(token, "<>");
        if (Peek('=')) return Operator(token, "<=");
        return Operator(token, "<");
      case '>':
        if (Peek('=')) return Operator(token, ">=");
        return Operator(token, ">");
      case '!':
        // "!=" is stored as "<>", so the parser knows one spelling only. A lone "!" falls through
        // to the error.
        if (Peek('=')) return Operator(token, "<>");
        break;
      case '-':
        return Operator(token, "-");
      default:
        break;
    }
    error = "unexpected character '" + Utf8String(1, c) + "'";
    return false;
  }

  // Consumes the character when it matches and leaves the position alone when it does not.
  bool Peek(char expected) {
    if (m_pos < m_text.size() && m_text[m_pos] == expected) {
      ++m_pos;
      return true;
    }
    return false;
  }

  static bool Operator(Token& token, char const* text) {
    token.type = TokenType::Operator;
    token.text = text;
    return true;
  }

  // Keywords come out as plain names too; the parser tells them apart by their position.
  bool ReadName(Token& token) {
    size_t const start = m_pos;
    while (m_pos < m_text.size() && (std::isalnum(static_cast<unsigned char>(m_text[m_pos])) || m_text[m_pos] == '_'))
      ++m_pos;
    token.type = TokenType::Name;
    token.text = Utf8String(m_text.substr(start, m_pos - start));
    return true;
  }

  bool ReadNumber(Token& token, Utf8String& error) {
    size_t const start = m_pos;
    bool integral = true;
    auto digits = [&] {
      while (m_pos < m_text.size() && std::isdigit(static_cast<unsigned char>(m_text[m_pos]))) ++m_pos;
    };
    digits();
    // The dot belongs to the number only when a digit follows; in "1.x" it stays behind as a Dot
    // token.
    if (m_pos + 1 < m_text.size() && m_text[m_pos] == '.' &&
        std::isdigit(static_cast<unsigned char>(m_text[m_pos + 1]))) {
      integral = false;
      ++m_pos;
      digits();
    }
    if (m_pos < m_text.size() && (m_text[m_pos] == 'e' || m_text[m_pos] == 'E')) {
      // The position of the "e" is kept so that it can be given back when no digits follow: "2e3"
      // is one number, while "2e" gives the number 2 and then the name "e".
      size_t const mark = m_pos++;
      if (m_pos < m_text.size() && (m_text[m_pos] == '+' || m_text[m_pos] == '-')) ++m_pos;
      if (m_pos < m_text.size() && std::isdigit(static_cast<unsigned char>(m_text[m_pos]))) {
        integral = false;
        digits();
      } else {
        m_pos = mark;
      }
    }
    std::string_view const text = m_text.substr(start, m_pos - start);
    token.type = TokenType::Number;
    if (integral) {
      auto const r = std::from_chars(text.data(), text.data() + text.size(), token.integer);
      // Digits too large for int64_t are no error here: 9223372036854775808 leaves isInteger false
      // and is read as a double below.
      token.isInteger = r.ec == std::errc();
    }
    auto const r = std::from_chars(text.data(), text.data() + text.size(), token.number);
    // Reached with a failure when even a double cannot hold the number, as with 1e999.
    if (r.ec != std::errc() && !token.isInteger) {
      error = "bad number";
      return false;
    }
    if (token.isInteger) token.number = static_cast<double>(token.integer);
    return true;
  }

  // [any name] for names that are not identifiers; "]]" stands for one "]".
  bool ReadBracketedName(Token& token, Utf8String& error) {
    ++m_pos;
    token.type = TokenType::Name;
    // Lets a keyword serve as a name: [and] is a name, and is the operator.
    token.bracketed = true;
    while (m_pos < m_text.size()) {
      char const c = m_text[m_pos++];
      if (c != ']') {
        token.text.push_back(c);
        continue;
      }
      // "[a]]b]" gives the name a]b.
      if (m_pos < m_text.size() && m_text[m_pos] == ']') {
        token.text.push_back(']');
        ++m_pos;
        continue;
      }
      // "[]" ends up in the error below, since a name must have at least one character.
      if (token.text.empty()) break;
      return true;
    }
    error = "unterminated or empty [name]";
    return false;
  }

  // The text ends at the quote character it began with, and doubling that quote puts one inside:
  // 'it''s' gives it's, as does "it's". Backslashes are kept as they are, which lets them reach
  // LIKE patterns. An empty text is allowed.
  bool ReadText(Token& token, Utf8String& error) {
    char const quote = m_text[m_pos++];
    token.type = TokenType::Text;
    while (m_pos < m_text.size()) {
      char const c = m_text[m_pos++];
      if (c != quote) {
        token.text.push_back(c);
        continue;
      }
      if (m_pos < m_text.size() && m_text[m_pos] == quote) {
        token.text.push_back(quote);
        ++m_pos;
        continue;
      }
      return true;
    }
    error = "unterminated text";
    return false;
  }

  std::string_view m_text;
  size_t m_pos = 0;
};

// A quoted text or a bracketed name is never a keyword, whatever its letters.
bool IsKeyword(Token const& token, char const* keyword) {
  return token.type == TokenType::Name && !token.bracketed && Utf8String(token.text).EqualsI(keyword);
}

// Builds the tree by recursive descent. A parse method returns null on failure after a reason has
// been recorded, and its callers pass the null upwards, so no partly built tree gets out.
class Parser {
 public:
  // Deeper nesting, or longer chains of AND / OR, are refused: evaluation
  // recurses along them and must not run out of stack.
  static constexpr int MaxNesting = 200;
  static constexpr int MaxChain = 1000;

  explicit Parser(std::vector<Token> tokens) : m_tokens(std::move(tokens)) {}

  std::unique_ptr<ExprNode> ParseAll(Utf8String& error) {
    std::unique_ptr<ExprNode> root = ParseOr();
    // Catches input that parses only in part, such as a = 1 b, where b is left over.
    if (root && Current().type != TokenType::End) Fail("unexpected token after the expression");
    if (!m_error.empty()) {
      error = m_error;
      return nullptr;
    }
    return root;
  }

 private:
  Token const& Current() const { return m_tokens[m_pos]; }
  // Does not move past the End token, so Current stays valid however often this is called.
  void Advance() {
    if (m_pos + 1 < m_tokens.size()) ++m_pos;
  }
  std::unique_ptr<ExprNode> Fail(char const* reason) {
    // The first reason is kept. It comes from the innermost step, so for "a = )" the message is
    // "expected a value" and not the later one about the comparison.
    if (m_error.empty()) m_error = reason;
    return nullptr;
  }

  static std::unique_ptr<ExprNode> Binary(ExprNodeType type, std::unique_ptr<ExprNode> l, std::unique_ptr<ExprNode> r) {
    auto node = std::make_unique<ExprNode>(type);
    node->children.push_back(std::move(l));
    node->children.push_back(std::move(r));
    return node;
  }

  // Counts one level of nesting for the life of a parse step.
  struct Nesting {
    // The destructor takes the level back on each way out of the step, including the early returns
    // on failure.
    explicit Nesting(Parser& parser) : m_parser(parser) { ++m_parser.m_nesting; }
    ~Nesting() { --m_parser.m_nesting; }
    bool TooDeep() const { return m_parser.m_nesting > MaxNesting; }
    Parser& m_parser;
  };

  bool ChainTooLong(int& links) {
    // The limit itself is allowed: 1000 operators joining 1001 operands pass, and the next one is
    // refused.
    if (++links <= MaxChain) return false;
    Fail("too many AND / OR in a row");
    return true;
  }

  std::unique_ptr<ExprNode> ParseOr() {
    // Counted here because parentheses and arguments come back through ParseOr, so each of them
    // adds a level.
    Nesting const nesting(*this);
    if (nesting.TooDeep()) return Fail("nested too deeply");
    int links = 0;
    std::unique_ptr<ExprNode> left = ParseAnd();
    while (left && (IsKeyword(Current(), "OR") || IsKeyword(Current(), "ORELSE"))) {
      if (ChainTooLong(links)) return nullptr;
      Advance();
      std::unique_ptr<ExprNode> right = ParseAnd();
      if (!right) return Fail("missing operand of OR");
      // The tree grows to the left: a OR b OR c becomes (a OR b) OR c. Its depth grows with the
      // number of operators, hence the chain limit beside the nesting limit.
      left = Binary(ExprNodeType::Or, std::move(left), std::move(right));
    }
    return left;
  }

  // Binds tighter than OR, so a OR b AND c means a OR (b AND c). The link count is local, so each
  // run of ANDs has its own limit.
  std::unique_ptr<ExprNode> ParseAnd() {
    int links = 0;
    std::unique_ptr<ExprNode> left = ParseNot();
    while (left && (IsKeyword(Current(), "AND") || IsKeyword(Current(), "ANDALSO"))) {
      if (ChainTooLong(links)) return nullptr;
      Advance();
      std::unique_ptr<ExprNode> right = ParseNot();
      if (!right) return Fail("missing operand of AND");
      left = Binary(ExprNodeType::And, std::move(left), std::move(right));
    }
    return left;
  }

  std::unique_ptr<ExprNode> ParseNot() {
    // NOT takes the whole comparison after it: NOT a = b means NOT (a = b).
    if (IsKeyword(Current(), "NOT")) {
      // A row of NOTs recurses here without passing through ParseOr, so it needs its own count.
      Nesting const nesting(*this);
      if (nesting.TooDeep()) return Fail("nested too deeply");
      Advance();
      std::unique_ptr<ExprNode> operand = ParseNot();
      if (!operand) return Fail("missing operand of NOT");
      auto node = std::make_unique<ExprNode>(ExprNodeType::Not);
      node->children.push_back(std::move(operand));
      return node;
    }
    return ParseComparison();
  }

  // Consumes the operator only when it is a comparison; otherwise op is left unset and the token
  // stays in place.
  bool ReadComparison(CompareOp& op) {
    Token const& token = Current();
    if (IsKeyword(token, "LIKE")) {
      op = CompareOp::Like;
    } else if (token.type != TokenType::Operator) {
      return false;
    } else if (token.text == "=") {
      op = CompareOp::Equal;
    } else if (token.text == "<>") {
      op = CompareOp::NotEqual;
    } else if (token.text == "<") {
      op = CompareOp::Less;
    } else if (token.text == ">") {
      op = CompareOp::Greater;
    } else if (token.text == "<=") {
      op = CompareOp::LessOrEqual;
    } else if (token.text == ">=") {
      op = CompareOp::GreaterOrEqual;
    } else {
      // A "-" lands here. There is no subtraction, so in "a - 1" the minus is left over and
      // ParseAll reports it.
      return false;
    }
    Advance();
    return true;
  }

  std::unique_ptr<ExprNode> ParseComparison() {
    std::unique_ptr<ExprNode> left = ParsePrimary();
    if (!left) return nullptr;
    CompareOp op;
    // Without an operator the value stands alone, as in a condition that is just a member or a
    // call.
    if (!ReadComparison(op)) return left;
    // Only one comparison is read, so a = b = c fails on the second "=". A NOT or AND on the right
    // side needs parentheses.
    std::unique_ptr<ExprNode> right = ParsePrimary();
    if (!right) return Fail("missing right side of a comparison");
    auto node = Binary(ExprNodeType::Compare, std::move(left), std::move(right));
    node->op = op;
    return node;
  }

  // Expects the opening parenthesis as the current token and child 0 already in place, because
  // arguments are appended after it.
  bool ParseArguments(ExprNode& call) {
    Advance();  // (
    if (Current().type == TokenType::Close) {
      Advance();
      return true;
    }
    while (true) {
      // Starts at the lowest precedence, so an argument can be a whole condition. After a trailing
      // comma this fails, as no value follows.
      std::unique_ptr<ExprNode> argument = ParseOr();
      if (!argument) return false;
      call.children.push_back(std::move(argument));
      if (Current().type == TokenType::Comma) {
        Advance();
        continue;
      }
      // Records no reason itself; both callers do so when they see false.
      if (Current().type != TokenType::Close) return false;
      Advance();
      return true;
    }
  }

  std::unique_ptr<ExprNode> ParseLiteralOrName() {
    Token const token = Current();
    // A minus sign belongs to the number right after it.
    bool const negative = token.type == TokenType::Operator && token.text == "-";
    if (negative) {
      Advance();
      if (Current().type != TokenType::Number) return Fail("a minus sign without a number");
    }
    if (Current().type == TokenType::Number) {
      Token const number = Current();
      Advance();
      // The digits are read without their sign, so the integer is never negative and negating it
      // cannot overflow. The one value lost is -9223372036854775808, whose digits do not fit and
      // which becomes a double.
      if (number.isInteger)
        return ExprNode::MakeLiteral(ExprValue::Integer(negative ? -number.integer : number.integer));
      return ExprNode::MakeLiteral(ExprValue::Number(negative ? -number.number : number.number));
    }
    if (token.type == TokenType::Text) {
      Advance();
      return ExprNode::MakeLiteral(ExprValue::Text(token.text));
    }
    if (token.type != TokenType::Name) return Fail("expected a value");
    // Stops a misplaced operator from passing as a name, as in "a = AND". NULL, TRUE and FALSE are
    // not in the list because they are values, handled below.
    for (char const* reserved : {"AND", "ANDALSO", "OR", "ORELSE", "NOT", "LIKE"})
      if (IsKeyword(token, reserved)) return Fail("a keyword where a value was expected");
    Advance();
    if (IsKeyword(token, "NULL")) return ExprNode::MakeLiteral(ExprValue());
    if (IsKeyword(token, "TRUE")) return ExprNode::MakeLiteral(ExprValue::Bool(true));
    if (IsKeyword(token, "FALSE")) return ExprNode::MakeLiteral(ExprValue::Bool(false));
    // A parenthesis right after the name makes it a call; otherwise it is a name for the scope to
    // resolve.
    if (Current().type == TokenType::Open) {
      auto call = std::make_unique<ExprNode>(ExprNodeType::Call);
      call->name = LowerName(token.text);
      call->children.push_back(nullptr);  // no object: a free function
      if (!ParseArguments(*call)) return Fail("bad argument list");
      return call;
    }
    auto name = std::make_unique<ExprNode>(ExprNodeType::Name);
    name->name = LowerName(token.text);
    return name;
  }

  std::unique_ptr<ExprNode> ParsePrimary() {
    std::unique_ptr<ExprNode> value;
    // Parentheses leave no node of their own, so (a = 1) and a = 1 give the same tree. They can
    // also be followed by members.
    if (Current().type == TokenType::Open) {
      Advance();
      value = ParseOr();
      if (!value) return nullptr;
      if (Current().type != TokenType::Close) return Fail("missing )");
      Advance();
    } else {
      value = ParseLiteralOrName();
      if (!value) return nullptr;
    }
    int members = 0;
    while (Current().type == TokenType::Dot) {
      // Each member wraps the chain before it, so a long chain is a deep tree even though this is
      // a loop.
      if (++members > MaxNesting) return Fail("too many members in a row");
      Advance();
      // Keywords are not refused here, so a member called Like or Not needs no brackets after a
      // dot.
      if (Current().type != TokenType::Name) return Fail("expected a member name after .");
      Utf8String const written = Current().text;
      Advance();
      // The token after the name decides between a method call and a plain member.
      auto node =
          std::make_unique<ExprNode>(Current().type == TokenType::Open ? ExprNodeType::Call : ExprNodeType::Member);
      node->name = LowerName(written);
      node->writtenName = written;
      // The chain so far becomes child 0: this.Parent.Id is Id over Parent over this. It has to go
      // in before ParseArguments appends the arguments.
      node->children.push_back(std::move(value));
      if (node->type == ExprNodeType::Call && !ParseArguments(*node)) return Fail("bad argument list");
      value = std::move(node);
    }
    return value;
  }

  std::vector<Token> m_tokens;
  size_t m_pos = 0;
  int m_nesting = 0;
  // Empty as long as nothing has failed; ParseAll takes this, not the returned pointer, as the
  // sign of failure.
  Utf8String m_error;
};

}  // namespace

HostStatus Expression::Parse(std::string_view text, std::shared_ptr<Expression const>& out) {
  // Cleared first, so a failed parse does not leave an earlier expression in out.
  out = nullptr;
  Utf8String reason;
  std::vector<Token> tokens;
  std::unique_ptr<ExprNode> root;
  if (Lexer(text).Run(tokens, reason)) root = Parser(std::move(tokens)).ParseAll(reason);
  if (!root) return HostStatus::Error(HostError::BadInput, reason.empty() ? Utf8String("empty expression") : reason);
  // The text is copied into the expression, so the caller's view need not outlive this call.
  out = std::make_shared<Expression const>(std::move(root), Utf8String(text));
  return HostStatus::Ok();
}

}  // namespace PresentationEngine
