// Gathering aspect properties and writing them as JSON text.
#include "Host/Ifc/IfcAspectProperties.h"

#include <charconv>
#include <cmath>

namespace {

void AppendQuoted(std::string& out, std::string_view text) {
  static char const hex[] = "0123456789abcdef";
  out += '"';
  for (char c : text) {
    unsigned char const u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      out += "\\u00";
      out += hex[u >> 4];
      out += hex[u & 15];
    } else {
      out += c;   // UTF-8 passes as it is; the reader only hands out valid UTF-8
    }
  }
  out += '"';
}

void AppendValue(std::string& out, IfcValue const& value) {
  char number[32];
  if (auto const* text = std::get_if<std::string>(&value)) {
    AppendQuoted(out, *text);
  } else if (auto const* real = std::get_if<double>(&value)) {
    // JSON has no notation for infinity or NaN.
    if (!std::isfinite(*real)) {
      out += "null";
      return;
    }
    // to_chars writes the shortest digits that read back as the same double, independent of the
    // locale. It adds no terminating zero, so the length comes from the returned pointer.
    auto const written = std::to_chars(number, number + sizeof number, *real);
    std::string_view const digits(number, size_t(written.ptr - number));
    out += digits;
    // Keep a real a real when read back: 3.0 is written "3".
    if (digits.find_first_of(".e") == std::string_view::npos) out += ".0";
  } else if (auto const* integer = std::get_if<int64_t>(&value)) {
    auto const written = std::to_chars(number, number + sizeof number, *integer);
    out.append(number, written.ptr);
  } else {
    out += std::get<bool>(value) ? "true" : "false";
  }
}

}  // namespace

// The first value under a name wins; a repeated or empty name returns false and leaves the list
// unchanged. m_names finds the repeats while m_items keeps the order of adding, so ToJsonText
// writes unique keys in that order.
bool IfcAspectProperties::Add(std::string const& name, IfcValue value) {
  if (name.empty() || !m_names.insert(name).second) return false;
  m_items.emplace_back(name, std::move(value));
  return true;
}

std::string IfcAspectProperties::ToJsonText() const {
  std::string out = "{";
  for (auto const& [name, value] : m_items) {
    // A length above 1 means that something already follows the opening brace.
    if (out.size() > 1) out += ',';
    AppendQuoted(out, name);
    out += ':';
    AppendValue(out, value);
  }
  out += '}';
  return out;
}

// The types are told apart as in AppendValue; a new alternative in IfcValue must be added to both,
// or it would be called "string" here.
char const* IfcAspectProperties::TypeNameOf(IfcValue const& value) {
  if (std::holds_alternative<bool>(value)) return "bool";
  if (std::holds_alternative<int64_t>(value)) return "int";
  if (std::holds_alternative<double>(value)) return "double";
  return "string";
}
