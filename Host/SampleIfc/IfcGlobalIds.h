// GlobalIds for a generated model: 128 bits written as the 22 characters of
// IFC's own base-64 alphabet (the first character carries the top two bits,
// so it is 0-3). The n-th id of a seed is always the same, and no two n of one
// seed give the same id: the low half is a bijective mix of n, the high half a
// mix of the low one.
#pragma once

#include <cstdint>
#include <string>

class IfcGlobalIds {
 public:
  explicit IfcGlobalIds(uint64_t seed) : m_seed(seed) {}

  // The next id of the sequence.
  std::string Next() { return IdAt(m_next++); }
  std::string IdAt(uint64_t n) const;

  // The 22-character text of a 128-bit value (high, low).
  static std::string Encode(uint64_t high, uint64_t low);
  // True for a text of 22 characters of the alphabet whose first is 0-3.
  static bool IsValid(std::string const& text);

 private:
  uint64_t m_seed;
  uint64_t m_next = 0;
};
