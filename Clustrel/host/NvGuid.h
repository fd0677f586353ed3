// The host's GUID: 16 bytes with a 36-character lower-case hyphenated text form.
#pragma once

#include <array>
#include <cstdint>

#include "Clustrel/host/KynTypes.h"

class NvGuid {
 public:
  NvGuid() { m_bytes.fill(0); }
  static NvGuid Create();                           // a fresh random GUID
  static bool FromString(NvGuid& out, char const* text);  // false for a malformed text
  Utf8String ToString() const;                      // "00000000-0000-0000-0000-000000000000" form
  bool IsZero() const;
  bool operator==(NvGuid const& o) const { return m_bytes == o.m_bytes; }
  std::array<uint8_t, 16> const& Bytes() const { return m_bytes; }

 private:
  std::array<uint8_t, 16> m_bytes;
};
