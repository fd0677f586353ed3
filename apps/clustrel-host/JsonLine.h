// One JSON value per line: the app's strict reader and its compact writer, which
// puts the members a reader looks for first ("id", "type", "status", ...) ahead
// of the rest, so that lines read well and simple scripts can pick ids out.
#pragma once

#include <json/json.h>

#include <string>

#include "Clustrel/host/KynTypes.h"
#include "Host/Util/HostStatus.h"

namespace JsonLine {

// Compact JSON text without a line feed.
Utf8String Write(Json::Value const& value);

// Strict JSON: no comments, nothing after the value. BadInput with a one-line
// reason otherwise, value null then.
HostStatus Parse(std::string const& text, Json::Value& value);

}  // namespace JsonLine
