// Decoding of STEP string escapes into UTF-8.
#include "Host/Step/StepStringDecoder.h"

#include <unicode/ucnv.h>

#include <cstdint>

namespace StepStringDecoder {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Reads `digits` hex digits at raw[pos]; -1 when they are not all hex.
int64_t ReadHex(std::string_view raw, size_t pos, size_t digits) {
  if (pos + digits > raw.size()) return -1;
  int64_t value = 0;
  for (size_t i = 0; i < digits; ++i) {
    int const d = HexDigit(raw[pos + i]);
    if (d < 0) return -1;
    value = value * 16 + d;
  }
  return value;
}

// The code point of a byte 0x80..0xFF in ISO 8859-<page>; page 1 needs no table.
uint32_t FromIsoPage(unsigned char byte, int page) {
  if (page == 1) return byte;
  char const name[] = {'I', 'S', 'O', '-', '8', '8', '5', '9', '-', char('0' + page), 0};
  UErrorCode status = U_ZERO_ERROR;
  UConverter* converter = ucnv_open(name, &status);
  if (U_FAILURE(status)) return byte;
  UChar unit = 0;
  char const in = static_cast<char>(byte);
  ucnv_toUChars(converter, &unit, 1, &in, 1, &status);
  ucnv_close(converter);
  return U_FAILURE(status) || unit == 0 ? 0xFFFD : unit;
}

// Length of a valid UTF-8 sequence starting at raw[pos], 0 when there is none.
size_t Utf8SequenceLength(std::string_view raw, size_t pos) {
  unsigned char const lead = static_cast<unsigned char>(raw[pos]);
  size_t length = 0;
  uint32_t minimum = 0;
  if (lead >= 0xC2 && lead <= 0xDF) length = 2, minimum = 0x80;
  else if (lead >= 0xE0 && lead <= 0xEF) length = 3, minimum = 0x800;
  else if (lead >= 0xF0 && lead <= 0xF4) length = 4, minimum = 0x10000;
  else return 0;
  if (pos + length > raw.size()) return 0;
  uint32_t cp = lead & (0xFF >> (length + 1));
  for (size_t i = 1; i < length; ++i) {
    unsigned char const c = static_cast<unsigned char>(raw[pos + i]);
    if ((c & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (c & 0x3F);
  }
  if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return length;
}

bool Fail(std::string* error, char const* reason) {
  if (error) *error = reason;
  return false;
}

constexpr uint32_t ReplacementCharacter = 0xFFFD;

bool IsPlainAscii(unsigned char c) { return c != 0 && c != '\\' && c < 0x80; }

// Every text read must be UTF-8 that a C string can carry: a NUL, a lone
// surrogate or a value above U+10FFFF becomes U+FFFD.
void AppendText(uint32_t cp, std::string& out) {
  if (cp == 0 || !AppendUtf8(cp, out)) AppendUtf8(ReplacementCharacter, out);
}

// \X2\ groups of four hex digits (UTF-16) up to \X0\. A surrogate pair is
// one code point; a surrogate without its partner is U+FFFD.
bool DecodeX2(std::string_view raw, size_t& pos, std::string& out, std::string* error) {
  while (raw.compare(pos, 4, "\\X0\\") != 0) {
    int64_t unit = ReadHex(raw, pos, 4);
    if (unit < 0) return Fail(error, "malformed \\X2\\ escape");
    pos += 4;
    uint32_t cp = uint32_t(unit);
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      int64_t const low = ReadHex(raw, pos, 4);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        pos += 4;
        cp = 0x10000 + ((cp - 0xD800) << 10) + (uint32_t(low) - 0xDC00);
      }
    }
    AppendText(cp, out);
  }
  pos += 4;
  return true;
}

// \X4\ groups of eight hex digits (code points) up to \X0\.
bool DecodeX4(std::string_view raw, size_t& pos, std::string& out, std::string* error) {
  while (raw.compare(pos, 4, "\\X0\\") != 0) {
    int64_t const cp = ReadHex(raw, pos, 8);
    if (cp < 0) return Fail(error, "malformed \\X4\\ escape");
    AppendText(uint32_t(cp), out);
    pos += 8;
  }
  pos += 4;
  return true;
}

}  // namespace

bool AppendUtf8(uint32_t cp, std::string& out) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
  return true;
}

namespace {
bool DecodeText(std::string_view raw, std::string& out, std::string* error);
}  // namespace

HostStatus Decode(std::string_view raw, std::string& out) {
  std::string reason;
  if (DecodeText(raw, out, &reason)) return HostStatus::Ok();
  return HostStatus::Error(HostError::BadInput, std::move(reason));
}

namespace {

bool DecodeText(std::string_view raw, std::string& out, std::string* error) {
  int page = 1;   // ISO 8859-1 until \P?\ says otherwise
  size_t pos = 0;
  while (pos < raw.size()) {
    unsigned char const c = static_cast<unsigned char>(raw[pos]);
    if (c >= 0x80) {
      size_t const length = Utf8SequenceLength(raw, pos);
      if (length) {
        out.append(raw.substr(pos, length));
        pos += length;
      } else {
        AppendText(c, out);
        ++pos;
      }
      continue;
    }
    if (c != '\\') {
      // Most text is plain ASCII: copy the whole run at once.
      size_t end = pos;
      while (end < raw.size() && IsPlainAscii(static_cast<unsigned char>(raw[end]))) ++end;
      if (end == pos) {
        AppendText(c, out);
        ++pos;
      } else {
        out.append(raw.substr(pos, end - pos));
        pos = end;
      }
      continue;
    }
    std::string_view const rest = raw.substr(pos);
    if (rest.starts_with("\\\\")) {
      out += '\\';
      pos += 2;
    } else if (rest.starts_with("\\X2\\")) {
      pos += 4;
      if (!DecodeX2(raw, pos, out, error)) return false;
    } else if (rest.starts_with("\\X4\\")) {
      pos += 4;
      if (!DecodeX4(raw, pos, out, error)) return false;
    } else if (rest.starts_with("\\X\\")) {
      int64_t const byte = ReadHex(raw, pos + 3, 2);
      if (byte < 0) return Fail(error, "malformed \\X\\ escape");
      AppendText(uint32_t(byte), out);
      pos += 5;
    } else if (rest.starts_with("\\S\\") && rest.size() > 3) {
      unsigned char const base = static_cast<unsigned char>(rest[3]);
      AppendText(FromIsoPage(static_cast<unsigned char>(base | 0x80), page), out);
      pos += 4;
    } else if (rest.size() >= 4 && rest[1] == 'P' && rest[2] >= 'A' && rest[2] <= 'I' && rest[3] == '\\') {
      page = rest[2] - 'A' + 1;
      pos += 4;
    } else {
      out += '\\';
      ++pos;
    }
  }
  return true;
}

}  // namespace

}  // namespace StepStringDecoder
