// The kept properties of an aspect's text: the members whose names a rule set
// reads, in text order (a repeated name repeated). The plain shape the host
// writes (one object of texts without escapes, short numbers, booleans and
// nulls) is scanned in one pass with no document built; any other text
// (escapes, nested values, long or exponent numbers, anything malformed) is
// parsed in full, and both give the same answer for a plain text.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "Host/QoPresentation/ExpressionValue.h"

namespace PresentationEngine {

using AspectProperties = std::vector<std::pair<Utf8String, ExprValue>>;

// The exact names of the members worth keeping; the texts must outlive it.
class KeptNames {
 public:
  KeptNames() = default;
  explicit KeptNames(std::vector<std::string_view> names);
  bool Has(std::string_view name) const;

 private:
  std::vector<std::string_view> m_names;
  uint64_t m_lengths = 0;  // bit n: a name of n bytes (bit 63: of 63 or more)
};

// False when the text is not a JSON object.
bool ReadAspectProperties(std::string_view json, KeptNames const& keptNames, AspectProperties& out);

// The one-pass scan alone: false when the text is not plain (out is then left
// as it was) and only the full parse can tell.
bool ScanPlainAspect(std::string_view json, KeptNames const& keptNames, AspectProperties& out);
// The full parse alone.
bool ParseAspect(std::string_view json, KeptNames const& keptNames, AspectProperties& out);

}  // namespace PresentationEngine
