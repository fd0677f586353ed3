// The checks of XML well-formedness that the lenient DOM parser leaves out:
// every & must begin a predefined entity or a character reference, and no
// attribute value may hold a <. A rule set failing them is not XML.
#pragma once

#include <string_view>

#include "Clustrel/host/KynTypes.h"

namespace PresentationEngine {

// False (with a reason) at the first bare &, unknown entity, bad character
// reference or < inside an attribute value. Comments, CDATA sections and
// processing instructions are skipped.
bool CheckReferencesAndAttributes(std::string_view xml, Utf8String* reason = nullptr);

}  // namespace PresentationEngine
