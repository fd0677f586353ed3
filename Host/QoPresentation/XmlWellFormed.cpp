// A small scanner over the XML text for what pugixml accepts but XML forbids.
#include "Host/QoPresentation/XmlWellFormed.h"

#include <charconv>
#include <cstdint>

namespace PresentationEngine {

namespace {

// Finds the first breach of a few XML rules and reports it with its byte offset. One pass looks
// for control characters; a second jumps from markup to markup, checking references in text and
// attribute values and stepping over comments, CDATA, processing instructions and declarations.
// Tag names and the pairing of tags are not examined.
bool Fail(Utf8String* reason, char const* text, size_t at) {
  if (reason) *reason = Utf8String(text) + " at offset " + std::to_string(at);
  return false;
}

// Leaves out the surrogates D800 to DFFF as well as FFFE and FFFF, so a numeric reference to one
// of them is refused.
bool IsXmlChar(uint32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

// The reference starting at xml[at] ('&'); its length through ';' or 0 when malformed.
size_t ReferenceLength(std::string_view xml, size_t at) {
  size_t const semicolon = xml.find(';', at);
  // The distance limit stops a bare & from pairing with a semicolon far away, yet leaves room for
  // &#x10FFFF; where it is 9.
  if (semicolon == std::string_view::npos || semicolon - at > 12) return 0;
  std::string_view const body = xml.substr(at + 1, semicolon - at - 1);
  if (body == "lt" || body == "gt" || body == "amp" || body == "apos" || body == "quot") return body.size() + 2;
  if (body.size() < 2 || body[0] != '#') return 0;
  // Only a small x marks hex; with a capital X the digits fail to parse. For &#x41; the body is
  // #x41, the digits are 41 and the result is 6.
  bool const hex = body[1] == 'x';
  std::string_view const digits = body.substr(hex ? 2 : 1);
  if (digits.empty()) return 0;
  uint32_t code = 0;
  auto const r = std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
  // Parsing must use up all the digits, or 4G would pass as 4. Overflow shows in r.ec.
  if (r.ec != std::errc() || r.ptr != digits.data() + digits.size() || !IsXmlChar(code)) return 0;
  return body.size() + 2;
}

// Skips from at to the end of terminator; npos when it never comes.
size_t SkipPast(std::string_view xml, size_t at, std::string_view terminator) {
  size_t const end = xml.find(terminator, at);
  return end == std::string_view::npos ? end : end + terminator.size();
}

}  // namespace

bool CheckReferencesAndAttributes(std::string_view xml, Utf8String* reason) {
  // Control characters are no XML characters anywhere, raw or as references.
  for (size_t at = 0; at < xml.size(); ++at) {
    // The cast keeps UTF-8 bytes from 0x80 up from turning negative and counting as control
    // characters.
    unsigned char const c = static_cast<unsigned char>(xml[at]);
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return Fail(reason, "a control character", at);
  }
  size_t i = 0;
  while (i < xml.size()) {
    char const c = xml[i];
    if (c == '&') {
      size_t const length = ReferenceLength(xml, i);
      if (length == 0) return Fail(reason, "a bare & or unknown reference", i);
      i += length;
      continue;
    }
    if (c != '<') {
      ++i;
      continue;
    }
    std::string_view const rest = xml.substr(i);
    size_t next = std::string_view::npos;
    // Comments and CDATA are tested before the plain <! they also begin with; otherwise a > inside
    // them would end them early.
    if (rest.substr(0, 4) == "<!--") {
      next = SkipPast(xml, i + 4, "-->");
    } else if (rest.substr(0, 9) == "<![CDATA[") {
      next = SkipPast(xml, i + 9, "]]>");
    } else if (rest.substr(0, 2) == "<?") {
      next = SkipPast(xml, i + 2, "?>");
    } else if (rest.substr(0, 2) == "<!") {
      next = SkipPast(xml, i + 2, ">");
    } else {
      // A tag: check the attribute values up to its closing >.
      char quote = 0;
      size_t j = i + 1;
      for (; j < xml.size(); ++j) {
        char const t = xml[j];
        // Inside quotes only the same quote ends the value, so a > there does not close the tag.
        if (quote) {
          if (t == quote) {
            quote = 0;
          } else if (t == '<') {
            return Fail(reason, "a < inside an attribute value", j);
          } else if (t == '&') {
            size_t const length = ReferenceLength(xml, j);
            if (length == 0) return Fail(reason, "a bare & or unknown reference", j);
            // One less than the length, because the loop's own step adds the last character.
            j += length - 1;
          }
        } else if (t == '"' || t == '\'') {
          quote = t;
        } else if (t == '>') {
          break;
        }
      }
      // If the text ends first, even within a quoted value, next stays npos and the error below
      // points at the opening <.
      if (j < xml.size()) next = j + 1;
    }
    if (next == std::string_view::npos) return Fail(reason, "unterminated markup", i);
    i = next;
  }
  return true;
}

}  // namespace PresentationEngine
