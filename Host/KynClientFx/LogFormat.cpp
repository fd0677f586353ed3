// printf-style formatting for the loggers' printf entries. Texts written for
// another platform use "%hs" for a narrow string; here that is plain "%s".
#include <cstdio>
#include <string_view>
#include <vector>

#include "Host/KynClientFx/LoggingInternal.h"

namespace HostLogging {

namespace {

// The format with every "h" length modifier of an "s" conversion dropped.
std::string NarrowStrings(char const* format) {
  std::string out;
  for (char const* p = format; *p; ++p) {
    out += *p;
    if (*p != '%') continue;
    if (p[1] == '%') {
      out += *++p;
      continue;
    }
    while (p[1] && std::string_view("-+ #0123456789.*'").find(p[1]) != std::string_view::npos) out += *++p;
    if (p[1] == 'h' && p[2] == 's') ++p;
  }
  return out;
}

}  // namespace

Utf8String FormatV(char const* format, va_list args) {
  if (!format) return Utf8String();
  std::string const fixed = NarrowStrings(format);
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

}  // namespace HostLogging
