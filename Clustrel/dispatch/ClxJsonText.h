// Reading JSON text that comes from outside the library: a stored query, the
// attributes of a group data document, anything a project file or a shared
// item holds. Such text may be hostile, so its nesting is limited (a deeper
// text would exhaust the stack of every reader that walks the value) and a
// failure is reported, never thrown.
#pragma once

#include <json/json.h>

#include <string_view>

#include "Clustrel/host/KynTypes.h"

namespace ClxJson {

// Values nest at most this deep in a text that is read (each value inside an
// array or object one level below it).
inline constexpr int MaxTextNesting = 1000;

// Reads one JSON value. False, with out null and the reason in *reason when
// given, for text that is no JSON or nests deeper than MaxTextNesting.
bool ParseText(std::string_view text, Json::Value& out, Utf8String* reason = nullptr);

}  // namespace ClxJson
