// Tokens of STEP text.
#include "Host/Step/StepLexer.h"

#include <charconv>
#include <system_error>

namespace {

// Takes an int so that StepInput::End, which is -1, fails the test instead of passing for a byte.
bool IsDigit(int c) { return c >= '0' && c <= '9'; }
bool IsKeywordStart(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '!'; }
// The '-' lets ISO-10303-21 and END-ISO-10303-21 come out as one keyword each.
bool IsKeywordPart(int c) { return IsKeywordStart(c) || IsDigit(c) || c == '-'; }
char Upper(int c) { return char(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c); }

}  // namespace

// Leaves m_line alone, so the error is reported at the line where the token began.
StepToken StepLexer::Fail(std::string message) {
  m_message = std::move(message);
  return StepToken::Error;
}

bool StepLexer::SkipSpaceAndComments() {
  for (;;) {
    int c = m_input.Peek();
    // The end must be tested first: -1 is also <= ' ', and the skipping below would then loop
    // forever.
    if (c == StepInput::End) return true;
    if (c <= ' ') {
      m_input.Get();
      continue;
    }
    if (c != '/') return true;
    int const commentLine = m_input.Line();
    m_input.Get();
    if (m_input.Peek() != '*') {
      m_line = commentLine;
      m_message = "a '/' that starts no comment";
      return false;
    }
    m_input.Get();
    int previous = 0;
    for (;;) {
      c = m_input.Get();
      if (c == StepInput::End) {
        m_line = commentLine;
        m_message = "comment not closed before the end of the file";
        return false;
      }
      if (previous == '*' && c == '/') break;
      previous = c;
    }
  }
}

StepToken StepLexer::Next() {
  if (!SkipSpaceAndComments()) return StepToken::Error;
  // Taken after the skipping and before the first byte, so a string that runs over several lines
  // reports the line of its opening quote.
  m_line = m_input.Line();
  int const c = m_input.Get();
  switch (c) {
    case StepInput::End: return StepToken::End;
    case '(': return StepToken::Open;
    case ')': return StepToken::Close;
    case ',': return StepToken::Comma;
    case ';': return StepToken::Semicolon;
    case '=': return StepToken::Equals;
    case '$': return StepToken::Dollar;
    case '*': return StepToken::Star;
    case '#': return ReadReference();
    case '\'': return ReadString();
    case '"': return ReadBinary();
    case '.': return ReadEnum();
    default: break;
  }
  if (IsKeywordStart(c)) return ReadKeyword(c);
  if (IsDigit(c) || c == '-' || c == '+') return ReadNumber(c);
  if (c >= 0x20 && c < 0x7F) return Fail(std::string("unexpected character '") + char(c) + "'");
  return Fail("unexpected byte " + std::to_string(c) + " (this is not STEP text)");
}

StepToken StepLexer::ReadKeyword(int first) {
  m_text.assign(1, Upper(first));
  size_t const from = m_text.size();
  // The byte that ends the name stays in the input and starts the next token: "IfcWall(" gives
  // IFCWALL here, then Open.
  m_input.AppendWhile(m_text, IsKeywordPart);
  for (size_t i = from; i < m_text.size(); ++i) m_text[i] = Upper(m_text[i]);
  return StepToken::Keyword;
}

StepToken StepLexer::ReadReference() {
  m_text.clear();
  m_input.AppendWhile(m_text, IsDigit);
  if (m_text.empty()) return Fail("'#' not followed by an instance number");
  // Leading zeros vanish, so #007 and #7 are the same instance. A number beyond 64 bits is an
  // error and does not wrap.
  auto [ptr, ec] = std::from_chars(m_text.data(), m_text.data() + m_text.size(), m_number);
  if (ec != std::errc()) return Fail("instance number too large");
  return StepToken::Reference;
}

StepToken StepLexer::ReadNumber(int first) {
  m_text.clear();
  // std::from_chars takes a leading '-' but no '+', so the plus is dropped here.
  if (first != '+') m_text += char(first);
  bool real = false;
  if (!IsDigit(first) && !IsDigit(m_input.Peek())) return Fail(std::string("'") + char(first) + "' not followed by a digit");
  m_input.AppendWhile(m_text, IsDigit);
  // The dot alone decides the token type: "1." is a Real and "1" an Integer. Digits after it are
  // optional.
  if (m_input.Peek() == '.') {
    real = true;
    m_text += char(m_input.Get());
    m_input.AppendWhile(m_text, IsDigit);
  }
  if (m_input.Peek() == 'E' || m_input.Peek() == 'e') {
    real = true;
    m_text += char(m_input.Get());
    if (m_input.Peek() == '+' || m_input.Peek() == '-') m_text += char(m_input.Get());
    if (!IsDigit(m_input.Peek())) return Fail("number '" + m_text + "' has an exponent without digits");
    m_input.AppendWhile(m_text, IsDigit);
  }
  char const* begin = m_text.data();
  char const* end = begin + m_text.size();
  if (real) {
    auto [ptr, ec] = std::from_chars(begin, end, m_real, std::chars_format::general);
    // A value too large for a double, such as 1E999, ends here as an error and is not turned into
    // infinity.
    if (ec != std::errc() || ptr != end) return Fail("number '" + m_text + "' cannot be read");
    return StepToken::Real;
  }
  auto [ptr, ec] = std::from_chars(begin, end, m_integer);
  if (ec != std::errc() || ptr != end) return Fail("integer '" + m_text + "' out of range");
  return StepToken::Integer;
}

StepToken StepLexer::ReadString() {
  m_text.clear();
  for (;;) {
    // The newline is left to Get below, because AppendWhile does not count lines.
    m_input.AppendWhile(m_text, [](int c) { return c != '\'' && c != '\n'; });
    int const c = m_input.Get();
    if (c == StepInput::End) return Fail("string not closed before the end of the file");
    if (c == '\'') {
      // In 'it''s' the quote after "it" is followed by another, which is dropped, and the append
      // below adds a single one: it's. In '' the next byte is no quote, so the token ends with
      // empty text.
      if (m_input.Peek() != '\'') return StepToken::String;
      m_input.Get();
    }
    m_text += char(c);
  }
}

StepToken StepLexer::ReadBinary() {
  m_text.clear();
  for (;;) {
    int const c = m_input.Get();
    if (c == StepInput::End) return Fail("binary not closed before the end of the file");
    if (c == '"') break;
    // Unlike in keywords and enumerations, lower case is refused: "0A" gives the text 0A and "0a"
    // fails.
    bool const hex = IsDigit(c) || (c >= 'A' && c <= 'F');
    if (!hex) return Fail("binary holds a character that is not a hex digit");
    m_text += char(c);
  }
  if (m_text.empty() || m_text[0] < '0' || m_text[0] > '3') return Fail("binary does not start with 0-3");
  return StepToken::Binary;
}

// A leading '.' always starts an enumeration, so .t. gives T while .5 followed by a comma fails at
// the comma; a real needs a digit before its dot.
StepToken StepLexer::ReadEnum() {
  m_text.clear();
  for (;;) {
    int const c = m_input.Get();
    if (c == '.') break;
    bool const nameChar = IsDigit(c) || c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (!nameChar) {
      if (c == StepInput::End) return Fail("enumeration not closed before the end of the file");
      return Fail("enumeration holds an unexpected character");
    }
    m_text += Upper(c);
  }
  if (m_text.empty()) return Fail("empty enumeration '..'");
  return StepToken::Enum;
}

// The text is used for keywords alone, because after punctuation Text() still holds what an
// earlier token left there.
std::string StepLexer::Describe(StepToken token, std::string const& text) {
  switch (token) {
    case StepToken::End: return "the end of the file";
    case StepToken::Error: return "an error";
    case StepToken::Keyword: return "keyword " + text;
    case StepToken::Reference: return "a reference";
    case StepToken::Integer: return "an integer";
    case StepToken::Real: return "a real";
    case StepToken::String: return "a string";
    case StepToken::Binary: return "a binary";
    case StepToken::Enum: return "an enumeration";
    case StepToken::Dollar: return "'$'";
    case StepToken::Star: return "'*'";
    case StepToken::Open: return "'('";
    case StepToken::Close: return "')'";
    case StepToken::Comma: return "','";
    case StepToken::Semicolon: return "';'";
    case StepToken::Equals: return "'='";
  }
  // With no default case above, compilers can warn when a new token is not listed; this line
  // serves values outside the enumerators.
  return "a token";
}
