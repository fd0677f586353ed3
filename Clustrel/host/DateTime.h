// UTC time with microsecond precision. ToString/FromString round-trip exactly
// (ISO 8601, six fractional digits, trailing Z).
#pragma once

#include <cstdint>

#include "Clustrel/host/KynTypes.h"

class DateTime {
 public:
  DateTime() = default;
  explicit DateTime(int64_t microsecondsSinceEpoch) : m_us(microsecondsSinceEpoch), m_valid(true) {}

  static DateTime GetCurrentTimeUtc();
  Utf8String ToString() const;   // empty text for an invalid time
  // 0 when the text was read, non-zero (and out untouched) otherwise.
  static int FromString(DateTime& out, char const* text);
  // <0, 0, >0 like strcmp; an invalid time sorts before every valid one.
  static int Compare(DateTime const& a, DateTime const& b);

  bool IsValid() const { return m_valid; }
  int64_t MicrosecondsSinceEpoch() const { return m_us; }

 private:
  int64_t m_us = 0;
  bool m_valid = false;
};
