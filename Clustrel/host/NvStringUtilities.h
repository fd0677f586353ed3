// The host's string helpers the library relies on.
#pragma once

#include <cstdint>

#include "Clustrel/host/KynTypes.h"

struct NvStringUtilities {
  static constexpr int FORMAT_Decimal = 0;
  static constexpr int FORMAT_Hexadecimal = 2;   // lower-case with the "0x" prefix

  // Formats value; with FORMAT_Hexadecimal, 31 gives "0x1f". width pads with zeros
  // after the prefix (0 = none); precision is the least number of digits.
  static Utf8String FormatUInt64(uint64_t value, int formatOptions, int width, int precision);

  // Reads an unsigned decimal number; 0 on success, non-zero (value 0) when the
  // text does not start with a digit or overflows.
  static int ParseUInt64(uint64_t& value, char const* text);
};

// printf-style formatting into a UTF-8 string ("%hs" reads as "%s").
Utf8String Utf8PrintfString(char const* format, ...);
