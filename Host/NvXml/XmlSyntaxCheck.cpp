// One pass over the raw text that refuses what the parser would accept although it
// is not well-formed XML. It tracks only what it needs: the element depth, whether
// the document element was closed, and the attribute names of the current tag.
// Comments, CDATA sections, processing instructions, end tags and the document
// type are skipped whole and checked for control characters only.
#include "Host/NvXml/XmlSyntaxCheck.h"

#include <vector>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
int HexValue(char c) { return IsDigit(c) ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : c - 'A' + 10; }
// No XML character: the C0 controls other than tab, line feed and carriage return.
bool IsControl(char c) { return static_cast<unsigned char>(c) < 0x20 && !IsBlank(c); }

// Byte classes, so that the long runs of plain text and attribute values are
// skipped by one table look-up per byte.
struct ByteClasses {
  bool textStop[256] = {};    // ends a run of text: markup, a reference, "]]>", a control character
  bool valueStop[256] = {};   // ends a run inside an attribute value (the quotes too)
  bool nameStop[256] = {};    // ends an element or attribute name
  ByteClasses() {
    for (unsigned char c : {'<', '&', ']'}) textStop[c] = true;
    for (unsigned char c : {'<', '&', '"', '\''}) valueStop[c] = true;
    for (unsigned char c : {' ', '\t', '\r', '\n', '>', '/', '=', '<', '"', '\''}) nameStop[c] = true;
    for (int c = 0; c < 0x20; ++c)
      if (IsControl(char(c))) textStop[c] = valueStop[c] = nameStop[c] = true;
  }
};
ByteClasses const CLASSES;

// The first position from `from` whose byte is in the table, or the end. Kept out
// of the scanner's members so the loop runs on locals.
size_t SkipUntil(std::string_view text, size_t from, bool const (&table)[256]) {
  char const* data = text.data();
  size_t const size = text.size();
  while (from < size && !table[static_cast<unsigned char>(data[from])]) ++from;
  return from;
}

class SyntaxScanner {
 public:
  explicit SyntaxScanner(std::string_view text) : m_text(text) {}

  bool Run() {
    if (m_text.substr(0, 3) == "\xEF\xBB\xBF") m_pos = 3;
    while (m_pos < m_text.size()) {
      char c = m_text[m_pos];
      bool ok = c == '<' ? Markup() : c == '&' ? TextReference() : TextChar();
      if (!ok) return false;
    }
    if (m_depth != 0) return Fail("an element is not closed");
    if (!m_rootClosed) return Fail("no document element");
    return true;
  }

  Utf8String const& Problem() const { return m_problem; }

 private:
  bool Fail(char const* why) {
    m_problem = Utf8String(why) + " (at byte " + std::to_string(m_pos) + ")";
    return false;
  }
  bool StartsWith(char const* prefix) const { return m_text.substr(m_pos).starts_with(prefix); }

  // Moves past the next occurrence of terminator; false with notClosed when there
  // is none, or at the first control character before it.
  bool SkipPast(std::string_view terminator, char const* notClosed) {
    size_t end = m_text.find(terminator, m_pos);
    if (end == std::string_view::npos) return Fail(notClosed);
    for (; m_pos < end; ++m_pos)
      if (IsControl(m_text[m_pos])) return Fail("a control character");
    m_pos = end + terminator.size();
    return true;
  }

  bool Markup() {
    char next = m_pos + 1 < m_text.size() ? m_text[m_pos + 1] : '\0';
    if (next != '!' && next != '?' && next != '/') return StartTag();
    if (StartsWith("<!--")) {
      m_pos += 4;
      return SkipPast("-->", "a comment is not closed");
    }
    if (StartsWith("<![CDATA[")) {
      if (m_depth == 0) return Fail("character data outside the document element");
      m_pos += 9;
      return SkipPast("]]>", "a CDATA section is not closed");
    }
    if (StartsWith("<!DOCTYPE")) return DocumentType();
    if (StartsWith("<?")) {
      m_pos += 2;
      return SkipPast("?>", "a processing instruction is not closed");
    }
    if (StartsWith("</")) return EndTag();
    return StartTag();
  }

  bool DocumentType() {
    if (m_depth != 0 || m_rootClosed || m_seenRoot || m_seenDocType) return Fail("a misplaced document type");
    m_seenDocType = true;
    int brackets = 0;
    char quote = 0;
    for (m_pos += 9; m_pos < m_text.size(); ++m_pos) {
      char c = m_text[m_pos];
      if (IsControl(c)) return Fail("a control character");
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '[') {
        ++brackets;
      } else if (c == ']') {
        --brackets;
      } else if (c == '>' && brackets <= 0) {
        ++m_pos;
        return true;
      }
    }
    return Fail("the document type is not closed");
  }

  bool EndTag() {
    if (!SkipPast(">", "an end tag is not closed")) return false;
    if (--m_depth < 0) return Fail("an end tag without a start tag");
    if (m_depth == 0) m_rootClosed = true;
    return true;
  }

  bool StartTag() {
    if (m_depth == 0 && m_rootClosed) return Fail("a second document element");
    m_seenRoot = true;
    ++m_pos;
    SkipName();
    m_names.clear();
    while (true) {
      while (m_pos < m_text.size() && IsBlank(m_text[m_pos])) ++m_pos;
      if (m_pos >= m_text.size()) return Fail("a start tag is not closed");
      if (m_text[m_pos] == '>') {
        ++m_pos;
        ++m_depth;
        return true;
      }
      if (StartsWith("/>")) {
        m_pos += 2;
        if (m_depth == 0) m_rootClosed = true;
        return true;
      }
      if (!Attribute()) return false;
    }
  }

  void SkipName() { m_pos = SkipUntil(m_text, m_pos, CLASSES.nameStop); }

  bool Attribute() {
    if (IsControl(m_text[m_pos])) return Fail("a control character");
    size_t nameStart = m_pos;
    SkipName();
    if (m_pos == nameStart) return Fail("a malformed attribute");
    std::string_view name = m_text.substr(nameStart, m_pos - nameStart);
    for (auto const& seen : m_names)
      if (seen == name) return Fail("an attribute given twice");
    m_names.push_back(name);
    while (m_pos < m_text.size() && IsBlank(m_text[m_pos])) ++m_pos;
    if (m_pos >= m_text.size() || m_text[m_pos] != '=') return Fail("an attribute without a value");
    ++m_pos;
    while (m_pos < m_text.size() && IsBlank(m_text[m_pos])) ++m_pos;
    if (m_pos >= m_text.size() || (m_text[m_pos] != '"' && m_text[m_pos] != '\'')) return Fail("an unquoted attribute");
    char quote = m_text[m_pos++];
    while (true) {
      m_pos = SkipUntil(m_text, m_pos, CLASSES.valueStop);
      if (m_pos >= m_text.size() || m_text[m_pos] == quote) break;
      char c = m_text[m_pos];
      if (c == '<') return Fail("a \"<\" inside an attribute value");
      if (IsControl(c)) return Fail("a control character");
      if (c == '&') {
        if (!Reference()) return false;
      } else {
        ++m_pos;   // the other quote
      }
    }
    if (m_pos >= m_text.size()) return Fail("an attribute value is not closed");
    ++m_pos;
    return true;
  }

  bool TextReference() {
    if (m_depth == 0) return Fail("text outside the document element");
    return Reference();
  }

  bool TextChar() {
    char c = m_text[m_pos];
    if (IsControl(c)) return Fail("a control character");
    if (m_depth == 0) {
      if (!IsBlank(c)) return Fail("text outside the document element");
      ++m_pos;
      return true;
    }
    if (c == ']' && StartsWith("]]>")) return Fail("\"]]>\" in text");
    ++m_pos;
    m_pos = SkipUntil(m_text, m_pos, CLASSES.textStop);
    return true;
  }

  // At an "&": one of the five predefined entities or a character reference to a
  // character other than NUL, a surrogate, U+FFFE and U+FFFF. References to the other
  // control characters are read, as that is how the writer puts them down. Declared
  // entities are not expanded, so they are refused.
  bool Reference() {
    size_t end = m_text.find(';', m_pos);
    if (end == std::string_view::npos || end - m_pos > 12) return Fail("a bare \"&\"");
    std::string_view ref = m_text.substr(m_pos + 1, end - m_pos - 1);
    bool ok = ref == "lt" || ref == "gt" || ref == "amp" || ref == "quot" || ref == "apos" || CharacterReference(ref);
    if (!ok) return Fail("an unknown reference");
    m_pos = end + 1;
    return true;
  }

  static bool CharacterReference(std::string_view ref) {
    if (ref.size() < 2 || ref[0] != '#') return false;
    bool hex = ref[1] == 'x';
    std::string_view digits = ref.substr(hex ? 2 : 1);
    if (digits.empty()) return false;
    uint32_t value = 0;
    for (char c : digits) {
      if (hex ? !IsHexDigit(c) : !IsDigit(c)) return false;
      value = hex ? value * 16 + uint32_t(HexValue(c)) : value * 10 + uint32_t(c - '0');
      if (value > 0x10FFFF) return false;
    }
    return value != 0 && !(value >= 0xD800 && value <= 0xDFFF) && value != 0xFFFE && value != 0xFFFF;
  }

  std::string_view m_text;
  size_t m_pos = 0;
  int m_depth = 0;
  bool m_seenRoot = false;
  bool m_rootClosed = false;
  bool m_seenDocType = false;
  std::vector<std::string_view> m_names;   // of the current start tag; kept to reuse its room
  Utf8String m_problem;
};

}  // namespace

HostStatus CheckXmlSyntax(std::string_view text) {
  SyntaxScanner scanner(text);
  if (scanner.Run()) return HostStatus::Ok();
  return HostStatus::Error(HostError::BadInput, scanner.Problem());
}
