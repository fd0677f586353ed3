// The checks of well-formed XML that pugixml leaves out: it accepts control
// characters, a bare "&", unknown entities, "<" inside attribute values, repeated
// attributes, "]]>" in text and text or further elements beside the document
// element. Every reader of XML text in the host (NvXmlDom, the rule-set reader)
// runs this first, so they agree on what is XML. Element names and the nesting of
// tags are left to the parser.
#pragma once

#include <string_view>

#include "Host/Util/HostStatus.h"

// Ok when text passes; otherwise a BadInput failure that says why.
HostStatus CheckXmlSyntax(std::string_view text);
