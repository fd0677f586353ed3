// The checks of XML well-formedness that the lenient DOM parser leaves out:
// every & must begin a predefined entity or a character reference, no
// attribute value may hold a <, and no control character other than tab, line
// feed and carriage return may appear. A rule set failing them is not XML.
#pragma once

#include <string_view>

#include "Clustrel/host/KynTypes.h"

namespace PresentationEngine {

// False (with a reason) at the first control character, bare &, unknown
// entity, bad character reference or < inside an attribute value. Comments,
// CDATA sections and processing instructions are checked for control
// characters only.
bool CheckReferencesAndAttributes(std::string_view xml, Utf8String* reason = nullptr);

}  // namespace PresentationEngine
