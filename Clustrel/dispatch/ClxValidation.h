// Checks that a request carries the members a handler needs, the verbose
// validator of the sharing requests, and letter-case folding.
#pragma once

#include <json/json.h>

#include "Clustrel/host/KynTypes.h"

// A member-name list: C strings ending with a null pointer. A null list, or
// one whose first entry is null, is empty.
using MemberNames = char const* const*;

// False when value is neither null nor an object, or lacks one of names (a
// member present with a null value counts as present).
bool HasMembers(Json::Value const& value, MemberNames names);

// Quiet without a "debug" member: just HasMembers(value, required). With one,
// logs every missing required and every unexpected member and a dump of the
// object to the "NvJsonCpp" logger.
bool ValidateMembers(char const* objectName, Json::Value const& value, MemberNames required, MemberNames optional);

// Lower-cases text in place (C library rules for ASCII, per UTF-16 unit
// otherwise) and returns it.
Utf8String& ToLower(Utf8String& text);
