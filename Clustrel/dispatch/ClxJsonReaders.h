// Reading request members by fixed conversion rules. A member of the wrong
// type, or a missing one, yields the default (or the listed conversion); the
// readers never fail and never throw.
#pragma once

#include <json/json.h>

#include <cstdint>

#include "Clustrel/host/KynTypes.h"

namespace ClxJson {

// The member of an object, or the shared null value when value is no object or
// has no such member.
Json::Value const& Member(Json::Value const& value, char const* name);
// Whether value is an object holding a member name (a null member counts).
bool HasMember(Json::Value const& value, char const* name);

// Strings as they are, booleans as "true"/"false", everything else empty.
Utf8String ReadText(Json::Value const& value);
// Strings as they are, everything else the default.
Utf8String ReadTextOr(Json::Value const& value, char const* defaultValue);
// Integers as unsigned 64-bit; strings as hex after "0x"/"0X", else decimal.
KynElementId ReadElementId(Json::Value const& value, KynElementId defaultValue = 0);
int32_t ReadInt32(Json::Value const& value, int32_t defaultValue = 0);
int64_t ReadInt64(Json::Value const& value, int64_t defaultValue = 0);
bool ReadFlag(Json::Value const& value, bool defaultValue = false);

// Compact JSON text (no blanks between tokens), no trailing line feed.
Utf8String ToCompactText(Json::Value const& value);

}  // namespace ClxJson
