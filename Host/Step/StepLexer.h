// Splits STEP text into tokens: keywords, #references, numbers, strings,
// binaries, enumerations and punctuation. Whitespace and /* comments */ are
// dropped. Strings come out raw (doubled quotes made single, backslash escapes
// left for StepStringDecoder) so that a caller that drops the value pays
// nothing for decoding it.
#pragma once

#include <cstdint>
#include <string>

#include "Host/Step/StepInput.h"

enum class StepToken {
  End,
  Error,
  Keyword,     // text: upper-case name, also ISO-10303-21, DATA, ENDSEC
  Reference,   // number
  Integer,     // integer
  Real,        // real
  String,      // text: raw contents
  Binary,      // text: the hex digits
  Enum,        // text: the name without the dots
  Dollar,
  Star,
  Open,
  Close,
  Comma,
  Semicolon,
  Equals,
};

class StepLexer {
 public:
  explicit StepLexer(StepInput& input) : m_input(input) {}

  // The next token; Error with Message() set on a malformed one.
  StepToken Next();

  std::string const& Text() const { return m_text; }
  int64_t Integer() const { return m_integer; }
  double Real() const { return m_real; }
  uint64_t Number() const { return m_number; }
  int Line() const { return m_line; }   // where the last token started
  std::string const& Message() const { return m_message; }
  uint64_t Offset() const { return m_input.Offset(); }

  // How a token reads in an error message ("';'", "keyword IFCWALL", ...).
  static std::string Describe(StepToken token, std::string const& text);

 private:
  bool SkipSpaceAndComments();
  StepToken Fail(std::string message);
  StepToken ReadKeyword(int first);
  StepToken ReadNumber(int first);
  StepToken ReadReference();
  StepToken ReadString();
  StepToken ReadBinary();
  StepToken ReadEnum();

  StepInput& m_input;
  std::string m_text;
  std::string m_message;
  int64_t m_integer = 0;
  double m_real = 0;
  uint64_t m_number = 0;
  int m_line = 1;
};
