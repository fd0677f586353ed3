// Reads the XML text of a presentation rule set into its model, refusing
// anything the engine could not draw as written.
#pragma once

#include <memory>

#include "Host/QoPresentation/RuleSetModel.h"
#include "Host/Util/HostStatus.h"

namespace PresentationEngine {

// A BadInput failure that says why, and model null, when the text is not
// well-formed XML, its root is not a PresentationRuleSet, an element is unknown,
// a required attribute is missing, a class list is malformed, a relationship is
// one the engine cannot follow, or an expression does not parse.
HostStatus ReadRuleSet(Utf8String const& xml, std::shared_ptr<RuleSetModel const>& model);

// "Schema:A,B;Other:C" (a name without schema takes the one before it); false
// for an empty list, an empty name or a name with no schema.
bool ParseClassNames(Utf8String const& text, std::vector<ClassName>& out);

}  // namespace PresentationEngine
