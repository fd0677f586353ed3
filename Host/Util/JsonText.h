// The host's JSON text: compact text for property columns, and the one reader
// of JSON that comes from outside the process (project files, the item store,
// request lines). Such text may be hostile, so its nesting is limited (a
// deeper text would exhaust the stack of every reader that walks the value)
// and a failure is reported, never thrown.
#pragma once

#include <json/json.h>
#include <rapidjson/document.h>

#include <string>
#include <string_view>

#include "Clustrel/host/KynTypes.h"
#include "Host/Util/HostStatus.h"

namespace JsonText {

// Values nest at most this deep in a text that is read (each value inside an
// array or object one level below it).
inline constexpr int MaxNesting = 1000;

Utf8String Write(Json::Value const& value);

// A BadInput failure with the reader's reason (and value untouched) when text is
// not JSON or nests deeper than MaxNesting. Strict reading takes standard JSON
// only: no comments, nothing after the value.
HostStatus Read(char const* text, size_t length, Json::Value& value, bool strict = false);

// A rapidjson document, read without recursion and with reals exact; false
// when text is not JSON.
bool Read(std::string_view text, rapidjson::Document& document);

}  // namespace JsonText
