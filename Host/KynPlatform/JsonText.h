// Compact JSON text for property columns, and reading it back.
#pragma once

#include <json/json.h>

#include "Clustrel/host/KynTypes.h"

namespace JsonText {

Utf8String Write(Json::Value const& value);
// False (and value untouched) when text is not JSON.
bool Read(char const* text, size_t length, Json::Value& value);

}  // namespace JsonText
