// Kept aspect properties: one pass over a plain text, else the full parse.
#include "Host/QoPresentation/AspectProperties.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <cstdint>

#include "Host/Util/JsonText.h"

namespace PresentationEngine {

namespace {

// Longer numbers are left to the full parse: up to here an integer is exact in
// an int64 and a decimal is one correctly rounded division of exact doubles.
constexpr int MaxNumberDigits = 15;

constexpr double PowersOfTen[MaxNumberDigits + 1] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                     1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

ExprValue FromJson(rapidjson::Value const& value) {
  if (value.IsString()) return ExprValue::Text(Utf8String(value.GetString(), value.GetStringLength()));
  if (value.IsBool()) return ExprValue::Bool(value.GetBool());
  if (value.IsInt64()) return ExprValue::Integer(value.GetInt64());
  if (value.IsNumber()) return ExprValue::Number(value.GetDouble());
  return ExprValue();
}

// The bytes that stand for themselves inside a text: not the quote that ends
// it, not an escape, not a control byte.
struct PlainTextTable {
  bool plain[256] = {};
  constexpr PlainTextTable() {
    for (int c = 0x20; c < 256; ++c) plain[c] = c != '"' && c != '\\';
  }
};
constexpr PlainTextTable PlainTextBytes;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

class PlainScanner {
 public:
  explicit PlainScanner(std::string_view text, size_t at = 0) : m_text(text), m_at(at) {}

  size_t At() const { return m_at; }

  bool AtEnd() const { return m_at == m_text.size(); }
  char Peek() const { return AtEnd() ? '\0' : m_text[m_at]; }

  void SkipSpace() {
    while (!AtEnd() && IsSpace(m_text[m_at])) ++m_at;
  }

  bool Take(char c) {
    if (AtEnd() || m_text[m_at] != c) return false;
    ++m_at;
    return true;
  }

  bool TakeWord(std::string_view word) {
    if (m_text.substr(m_at, word.size()) != word) return false;
    m_at += word.size();
    return true;
  }

  // A text without escapes or control bytes, as its bytes.
  bool PlainText(std::string_view& out) {
    if (!Take('"')) return false;
    char const* const begin = m_text.data() + m_at;
    char const* const end = m_text.data() + m_text.size();
    char const* at = begin;
    while (at != end && PlainTextBytes.plain[static_cast<unsigned char>(*at)]) ++at;
    if (at == end || *at != '"') return false;
    out = std::string_view(begin, size_t(at - begin));
    m_at = size_t(at - m_text.data()) + 1;
    return true;
  }

  // An integer or a decimal of at most MaxNumberDigits digits, no exponent.
  bool ShortNumber(ExprValue* out) {
    bool const minus = Take('-');
    uint64_t mantissa = 0;
    auto digitRun = [&] {
      int count = 0;
      for (; !AtEnd() && IsDigit(m_text[m_at]); ++m_at, ++count)
        if (count < MaxNumberDigits + 1) mantissa = mantissa * 10 + uint64_t(m_text[m_at] - '0');
      return count;
    };
    size_t const start = m_at;
    int const whole = digitRun();
    if (whole == 0 || (whole > 1 && m_text[start] == '0')) return false;
    int fraction = 0;
    bool const decimal = Take('.');
    if (decimal && (fraction = digitRun()) == 0) return false;
    if (whole + fraction > MaxNumberDigits || Peek() == 'e' || Peek() == 'E') return false;
    if (!out) return true;
    if (!decimal) {
      auto const value = static_cast<int64_t>(mantissa);
      *out = ExprValue::Integer(minus ? -value : value);
    } else {
      double const value = static_cast<double>(mantissa) / PowersOfTen[fraction];
      *out = ExprValue::Number(minus ? -value : value);
    }
    return true;
  }

  // A member's value, made only when out is given.
  bool Value(ExprValue* out) {
    switch (Peek()) {
      case '"': {
        std::string_view text;
        if (!PlainText(text)) return false;
        if (out) *out = ExprValue::Text(Utf8String(text));
        return true;
      }
      case 't':
        if (!TakeWord("true")) return false;
        if (out) *out = ExprValue::Bool(true);
        return true;
      case 'f':
        if (!TakeWord("false")) return false;
        if (out) *out = ExprValue::Bool(false);
        return true;
      case 'n':
        return TakeWord("null");
      default:
        return (Peek() == '-' || IsDigit(Peek())) && ShortNumber(out);
    }
  }

 private:
  std::string_view m_text;
  size_t m_at = 0;
};

// More kept members than this in one text are left to the full parse.
constexpr size_t MaxScannedMembers = 16;

bool Scan(std::string_view json, KeptNames const& keptNames, AspectProperties& out) {
  // The kept members' names and where their values start: the values are made
  // once the whole text is known to be plain, into exactly the room they need
  // (a tree keeps one aspect per part).
  std::pair<std::string_view, size_t> kept[MaxScannedMembers];
  size_t keptCount = 0;
  PlainScanner scan(json);
  scan.SkipSpace();
  if (!scan.Take('{')) return false;
  scan.SkipSpace();
  if (!scan.Take('}')) {
    for (;;) {
      std::string_view name;
      if (!scan.PlainText(name)) return false;
      scan.SkipSpace();
      if (!scan.Take(':')) return false;
      scan.SkipSpace();
      if (keptNames.Has(name)) {
        if (keptCount == MaxScannedMembers) return false;
        kept[keptCount++] = {name, scan.At()};
      }
      if (!scan.Value(nullptr)) return false;
      scan.SkipSpace();
      if (scan.Take('}')) break;
      if (!scan.Take(',')) return false;
      scan.SkipSpace();
    }
  }
  scan.SkipSpace();
  if (!scan.AtEnd()) return false;
  out.reserve(out.size() + keptCount);
  for (size_t i = 0; i < keptCount; ++i) {
    out.emplace_back(Utf8String(kept[i].first), ExprValue());
    PlainScanner(json, kept[i].second).Value(&out.back().second);
  }
  return true;
}

}  // namespace

KeptNames::KeptNames(std::vector<std::string_view> names) : m_names(std::move(names)) {
  for (std::string_view const name : m_names) m_lengths |= uint64_t(1) << std::min<size_t>(name.size(), 63);
}

bool KeptNames::Has(std::string_view name) const {
  // Asked for every member of every aspect: most names are told apart by their length.
  if (!((m_lengths >> std::min<size_t>(name.size(), 63)) & 1)) return false;
  for (std::string_view const kept : m_names)
    if (kept == name) return true;
  return false;
}

bool ScanPlainAspect(std::string_view json, KeptNames const& keptNames, AspectProperties& out) {
  size_t const before = out.size();
  if (Scan(json, keptNames, out)) return true;
  out.erase(out.begin() + static_cast<std::ptrdiff_t>(before), out.end());
  return false;
}

bool ParseAspect(std::string_view json, KeptNames const& keptNames, AspectProperties& out) {
  // The values of a small aspect start on the stack: no heap chunk of their own.
  char valueBuffer[4096];
  rapidjson::MemoryPoolAllocator<> valueAllocator(valueBuffer, sizeof valueBuffer);
  rapidjson::Document document(&valueAllocator, 256);
  if (!JsonText::Read(json, document) || !document.IsObject()) return false;
  for (auto const& member : document.GetObject()) {
    std::string_view const name(member.name.GetString(), member.name.GetStringLength());
    if (keptNames.Has(name)) out.emplace_back(Utf8String(name), FromJson(member.value));
  }
  return true;
}

bool ReadAspectProperties(std::string_view json, KeptNames const& keptNames, AspectProperties& out) {
  return ScanPlainAspect(json, keptNames, out) || ParseAspect(json, keptNames, out);
}

}  // namespace PresentationEngine
