// Writing query values as literals of the engine's expression language, so
// that a value can never change the shape of the expression it is put into.
#pragma once

#include <json/json.h>

#include "Clustrel/host/KynTypes.h"

namespace Seekwell {

// "text" with every double quote doubled.
Utf8String QuoteText(Utf8String const& text);

// The characters % _ \ of text escaped with a backslash, for a like pattern
// that must match text literally.
Utf8String EscapeLikeCharacters(Utf8String const& text);

// The shortest text that reads back as the same number (without an exponent
// for everyday magnitudes); false for a value that is not a finite number.
bool FormatNumber(Json::Value const& value, Utf8String& out);

// True for a name made of letters, digits and '_' that does not start with a digit.
bool IsPlainIdentifier(Utf8String const& name);

// The name as a member of the expression language: as it is when a plain
// identifier, otherwise in brackets with "]" doubled ("[Surface treatment]").
// False for an empty name or one holding control characters.
bool FormMemberName(Utf8String const& name, Utf8String& out);

}  // namespace Seekwell
