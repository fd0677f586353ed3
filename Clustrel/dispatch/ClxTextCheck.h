// Whether a text a request hands over can be kept as a label or name. The
// store keeps texts as C strings, so a NUL byte would cut one short; and bytes
// that are not UTF-8 would come back changed. Requests refuse both.
#pragma once

#include <json/json.h>

#include <initializer_list>
#include <string_view>

#include "Clustrel/host/KynTypes.h"

namespace ClxText {

// Why text cannot be kept: "holds a NUL byte" or "is not valid UTF-8" (an
// overlong form, a lone continuation byte, a surrogate, a code point beyond
// U+10FFFF, a sequence cut short). Empty when it can.
Utf8String Problem(std::string_view text);

// True when every one of members that request holds as a string can be kept.
// Otherwise writes one error line to logger, "----- [where] - refused: "member"
// holds a NUL byte" (where is "ClxQuery.HandleRenameCustomGroup" and the
// like), and returns false.
bool Storable(wchar_t const* logger, char const* where, Json::Value const& request,
              std::initializer_list<char const*> members);

}  // namespace ClxText
