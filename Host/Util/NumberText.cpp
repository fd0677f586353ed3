// Numbers in texts (NumberText.h).
#include "Host/Util/NumberText.h"

#include <charconv>
#include <cmath>

namespace NumberText {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

// NaN fails every comparison and infinity the upper bound, so both take the plain to_chars call
// along with very small and very large values. Plain to_chars picks the shorter notation, which
// can carry an exponent.
Utf8String Shortest(double value) {
  char buffer[512];
  double const magnitude = std::fabs(value);
  bool const everyday = magnitude == 0 || (magnitude >= 1e-6 && magnitude < 1e21);
  auto const result = everyday ? std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed)
                               : std::to_chars(buffer, buffer + sizeof buffer, value);
  return result.ec == std::errc() ? Utf8String(buffer, result.ptr) : Utf8String();
}

bool Read(std::string_view text, double& out) {
  size_t begin = 0, end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  if (begin < end && text[begin] == '+') ++begin;  // from_chars takes a minus only
  size_t digits = begin < end && text[begin] == '-' ? begin + 1 : begin;
  if (digits < end && text[digits] == '.') ++digits;
  // Looks past a minus and a point for the first digit: "-.5" passes, while "inf", "nan", "-" and
  // blank text stop here, before from_chars could accept the words.
  if (digits >= end || !IsDigit(text[digits])) return false;
  auto const result = std::from_chars(text.data() + begin, text.data() + end, out);
  // The whole text must be used up: "12abc" stops at the a and fails, though out already holds 12.
  return result.ec == std::errc() && result.ptr == text.data() + end;
}

}  // namespace NumberText
