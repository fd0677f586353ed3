// Literal writing for the advanced-search parser.
#include "Host/Seekwell/QueryLiterals.h"

#include <cmath>

#include "Host/Util/NumberText.h"

namespace Seekwell {

// Turns JSON values and property names into expression text, doubling or escaping characters that
// have a meaning there and refusing what cannot be written. Text for a literal like match goes
// through EscapeLikeCharacters first and QuoteText second. FormMemberName resorts to brackets when
// IsPlainIdentifier says no.
Utf8String QuoteText(Utf8String const& text) {
  Utf8String out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  for (char c : text) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

Utf8String EscapeLikeCharacters(Utf8String const& text) {
  Utf8String out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '%' || c == '_' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

bool FormatNumber(Json::Value const& value, Utf8String& out) {
  // Integers are tried first because a double would lose digits: 9007199254740993 would come out
  // ending in 2.
  if (value.isInt64()) {
    out = std::to_string(value.asInt64());
    return true;
  }
  if (value.isUInt64()) {
    out = std::to_string(value.asUInt64());
    return true;
  }
  if (!value.isDouble()) return false;
  double const d = value.asDouble();
  if (!std::isfinite(d)) return false;
  out = NumberText::Shortest(d);
  return !out.empty();
}

bool IsPlainIdentifier(Utf8String const& name) {
  if (name.empty()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    char const c = name[i];
    // Fixed ASCII ranges keep the answer independent of the locale.
    bool const letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    bool const digit = c >= '0' && c <= '9';
    if (!letter && !(digit && i > 0)) return false;
  }
  return true;
}

bool FormMemberName(Utf8String const& name, Utf8String& out) {
  if (IsPlainIdentifier(name)) {
    out = name;
    return true;
  }
  if (name.empty()) return false;
  out = "[";
  for (char c : name) {
    // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed and be
    // refused as control characters. On this return out holds a partial name.
    if (static_cast<unsigned char>(c) < 0x20) return false;
    if (c == ']') out.push_back(']');
    out.push_back(c);
  }
  out.push_back(']');
  return true;
}

}  // namespace Seekwell
