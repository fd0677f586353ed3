// Checking request texts before they are kept: NUL bytes and UTF-8 by the
// rules of RFC 3629 (shortest forms only, no surrogates, nothing past U+10FFFF).
#include "Clustrel/dispatch/ClxTextCheck.h"

#include "Clustrel/dispatch/ClxJsonReaders.h"
#include "Clustrel/dispatch/ClxLog.h"

namespace {

// The length of the sequence that lead starts and the range its second byte
// must lie in; length 0 for a byte that starts none.
struct Lead {
  size_t length;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
};

Lead LeadOf(unsigned char c) {
  if (c < 0x80) return {1};
  if (c >= 0xC2 && c <= 0xDF) return {2};
  if (c == 0xE0) return {3, 0xA0};        // shorter forms are overlong
  if (c == 0xED) return {3, 0x80, 0x9F};  // beyond are the surrogates
  if (c >= 0xE1 && c <= 0xEF) return {3};
  if (c == 0xF0) return {4, 0x90};
  if (c >= 0xF1 && c <= 0xF3) return {4};
  if (c == 0xF4) return {4, 0x80, 0x8F};  // beyond is past U+10FFFF
  return {0};
}

bool IsUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    Lead const lead = LeadOf(static_cast<unsigned char>(text[i]));
    if (lead.length == 0 || i + lead.length > text.size()) return false;
    for (size_t k = 1; k < lead.length; ++k) {
      unsigned char const c = static_cast<unsigned char>(text[i + k]);
      unsigned char const low = k == 1 ? lead.low : 0x80, high = k == 1 ? lead.high : 0xBF;
      if (c < low || c > high) return false;
    }
    i += lead.length;
  }
  return true;
}

}  // namespace

namespace ClxText {

Utf8String Problem(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return "holds a NUL byte";
  if (!IsUtf8(text)) return "is not valid UTF-8";
  return Utf8String();
}

bool Storable(wchar_t const* logger, char const* where, Json::Value const& request,
              std::initializer_list<char const*> members) {
  for (char const* member : members) {
    Json::Value const& value = ClxJson::Member(request, member);
    if (!value.isString()) continue;
    Utf8String const problem = Problem(value.asString());
    if (problem.empty()) continue;
    ClxLog::ErrorIn(logger, where, "refused: \"%s\" %s", member, problem.c_str());
    return false;
  }
  return true;
}

}  // namespace ClxText
