// Turns the contents of a STEP string (quotes removed, doubled quotes already
// single) into UTF-8: \\, \X\hh, \X2\hhhh...\X0\, \X4\hhhhhhhh...\X0\, \S\c
// and the code page switch \P?\. Writers that put raw bytes in strings are
// common: valid UTF-8 is kept, any other byte is read as ISO 8859-1. The
// result is always valid UTF-8 without NUL: a NUL (raw or escaped), a lone
// surrogate and a code point above U+10FFFF each become U+FFFD.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "Host/Util/HostStatus.h"

namespace StepStringDecoder {

// Appends the decoded text to out. A BadInput failure with a short reason for
// a malformed \X\, \X2\ or \X4\ escape (hex digits missing, no \X0\); a
// backslash that starts no known directive is kept as it is.
HostStatus Decode(std::string_view raw, std::string& out);

// Appends the UTF-8 form of a code point; false for surrogates and values
// above U+10FFFF.
bool AppendUtf8(uint32_t codePoint, std::string& out);

}  // namespace StepStringDecoder
