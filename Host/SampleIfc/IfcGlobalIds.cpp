// Deterministic GlobalIds.
#include "Host/SampleIfc/IfcGlobalIds.h"

namespace {

constexpr char Alphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_$";

// splitmix64's finaliser: a bijection of 64-bit values that spreads every input bit.
uint64_t Mix(uint64_t x) {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ULL;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebULL;
  x ^= x >> 31;
  return x;
}

}  // namespace

std::string IfcGlobalIds::IdAt(uint64_t n) const {
  // n + a value of the seed, mixed: distinct for distinct n of one seed.
  uint64_t const low = Mix(n + Mix(m_seed ^ 0x9e3779b97f4a7c15ULL));
  uint64_t const high = Mix(low ^ m_seed ^ 0x632be59bd9b4e019ULL);
  return Encode(high, low);
}

std::string IfcGlobalIds::Encode(uint64_t high, uint64_t low) {
  std::string text(22, '0');
  // 2 + 21 * 6 = 128 bits, taken from the low end up.
  for (int i = 21; i >= 0; --i) {
    int const bits = i == 0 ? 2 : 6;
    text[size_t(i)] = Alphabet[low & ((1u << bits) - 1)];
    low = (low >> bits) | (high << (64 - bits));
    high >>= bits;
  }
  return text;
}

bool IfcGlobalIds::IsValid(std::string const& text) {
  if (text.size() != 22 || text[0] < '0' || text[0] > '3') return false;
  for (char c : text) {
    bool const known = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '$';
    if (!known) return false;
  }
  return true;
}
