// Numbers as the host writes and reads them in texts: labels, like patterns and
// expression literals use one form, and texts that hold numbers read as numbers.
#pragma once

#include <string_view>

#include "Clustrel/host/KynTypes.h"

namespace NumberText {

// The shortest decimal that reads back as the same double, without an exponent
// for everyday magnitudes (1e-6 up to 1e21): 0.0001 gives "0.0001", 1e-7 "1e-07".
Utf8String Shortest(double value);

// True (and the value in out) for a text that is a decimal number: blanks
// around, one sign, digits with an optional point and exponent (" +5.580",
// "12", "-1e3"). Words such as "inf" or "nan" are no numbers.
bool Read(std::string_view text, double& out);

}  // namespace NumberText
