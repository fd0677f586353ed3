// Number formatting and parsing, and printf-style formatting into UTF-8 text.
#include "Clustrel/host/NvStringUtilities.h"

#include "Host/KynPlatform/PrintfFormat.h"

#include <cstdarg>
#include <cstdio>
#include <string_view>
#include <vector>

Utf8String NvStringUtilities::FormatUInt64(uint64_t value, int formatOptions, int width, int precision) {
  bool const hex = (formatOptions & FORMAT_Hexadecimal) != 0;
  char digits[32];
  std::snprintf(digits, sizeof(digits), hex ? "%llx" : "%llu", static_cast<unsigned long long>(value));
  Utf8String body(digits);
  if (precision > 0 && body.size() < static_cast<size_t>(precision))
    body.insert(0, static_cast<size_t>(precision) - body.size(), '0');
  Utf8String const prefix = hex ? "0x" : "";
  // Like printf's "%#0*x": the width counts the prefix, the zeros go after it.
  if (width > 0 && prefix.size() + body.size() < static_cast<size_t>(width))
    body.insert(0, static_cast<size_t>(width) - prefix.size() - body.size(), '0');
  return prefix + body;
}

int NvStringUtilities::ParseUInt64(uint64_t& value, char const* text) {
  value = 0;
  if (!text || *text < '0' || *text > '9') return 1;
  uint64_t result = 0;
  for (char const* p = text; *p >= '0' && *p <= '9'; ++p) {
    uint64_t const digit = static_cast<uint64_t>(*p - '0');
    if (result > (UINT64_MAX - digit) / 10) return 1;
    result = result * 10 + digit;
  }
  value = result;
  return 0;
}

namespace {

// "%hs" is a narrow string where the host's texts were written for wide printf;
// here every string is narrow, so the h is dropped. "%%" stays as it is.
std::string NarrowStringFormat(char const* format) {
  std::string out;
  for (char const* p = format; *p; ++p) {
    out += *p;
    if (*p != '%') continue;
    if (p[1] == '%') {
      out += *++p;
      continue;
    }
    // Flags, width and precision pass through; an 'h' right before 's' is dropped.
    while (p[1] && std::string_view("-+ #0123456789.*'").find(p[1]) != std::string_view::npos) out += *++p;
    if (p[1] == 'h' && p[2] == 's') ++p;
  }
  return out;
}

}  // namespace

Utf8String Utf8PrintfStringV(char const* format, va_list args) {
  if (!format) return Utf8String();
  std::string const fixed = NarrowStringFormat(format);
  std::vector<char> buffer(256);
  for (;;) {
    va_list attempt;
    va_copy(attempt, args);
    int const length = std::vsnprintf(buffer.data(), buffer.size(), fixed.c_str(), attempt);
    va_end(attempt);
    if (length < 0) return Utf8String();   // an encoding error: nothing sensible to write
    if (static_cast<size_t>(length) < buffer.size()) return Utf8String(buffer.data(), static_cast<size_t>(length));
    buffer.resize(static_cast<size_t>(length) + 1);
  }
}

Utf8String Utf8PrintfString(char const* format, ...) {
  va_list args;
  va_start(args, format);
  Utf8String result = Utf8PrintfStringV(format, args);
  va_end(args);
  return result;
}
