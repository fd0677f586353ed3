// Member reading rules shared by every request handler.
#include "Clustrel/dispatch/ClxJsonReaders.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace ClxJson {

// Turns request members into C++ values whatever JSON type they turn out to have. Callers look a
// member up with Member and hand the result to one of the readers; a missing member arrives there
// as null and takes the reader's fallback. The numeric and flag readers switch on the stored type
// first, because the jsoncpp accessors throw for types they cannot convert. Member also accepts
// null, so lookups into nested objects can be chained.
Json::Value const& Member(Json::Value const& value, char const* name) {
  if (!value.isObject() || name == nullptr) return Json::Value::nullSingleton();
  Json::Value const* found = value.find(name, name + std::strlen(name));
  return found ? *found : Json::Value::nullSingleton();
}

bool HasMember(Json::Value const& value, char const* name) { return value.isObject() && value.isMember(name); }

Utf8String ReadText(Json::Value const& value) {
  if (value.isString()) return Utf8String(value.asString());
  if (value.isBool()) return value.asBool() ? "true" : "false";
  return Utf8String();
}

Utf8String ReadTextOr(Json::Value const& value, char const* defaultValue) {
  if (value.isString()) return Utf8String(value.asString());
  return Utf8String(defaultValue);
}

KynElementId ReadElementId(Json::Value const& value, KynElementId defaultValue) {
  switch (value.type()) {
    // A negative number wraps, so -1 becomes the largest unsigned 64-bit id.
    case Json::intValue: return static_cast<KynElementId>(value.asInt64());
    case Json::uintValue: return value.asUInt64();
    case Json::booleanValue: return value.asBool() ? 1 : 0;
    case Json::stringValue: {
      std::string const text = value.asString();
      unsigned long long id = 0;
      // The prefix chooses the base: "0x1f" and "31" both give 31, while "1f" is read as decimal
      // and stops at the f, giving 1.
      bool const hex = text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
      if (std::sscanf(text.c_str(), hex ? "%llx" : "%llu", &id) != 1) return defaultValue;
      return static_cast<KynElementId>(id);
    }
    default: return defaultValue;
  }
}

int32_t ReadInt32(Json::Value const& value, int32_t defaultValue) {
  switch (value.type()) {
    case Json::intValue: return static_cast<int32_t>(value.asInt64());
    case Json::uintValue: return static_cast<int32_t>(value.asUInt64());
    case Json::booleanValue: return value.asBool() ? 1 : 0;
    case Json::realValue: {
      // Truncated toward zero; values beyond the 32-bit range are clamped
      // rather than left to an undefined conversion.
      double const d = std::trunc(value.asDouble());
      // NaN must be caught before the comparisons: both would be false for it and the cast below
      // would be undefined. Otherwise -2.7 gives -2 and 3e9 gives 2147483647.
      if (std::isnan(d)) return defaultValue;
      if (d >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
      if (d <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
      return static_cast<int32_t>(d);
    }
    case Json::stringValue: {
      int n = 0;
      // Only leading digits count: "12px" gives 12, "px" the default.
      if (std::sscanf(value.asCString(), "%d", &n) != 1) return defaultValue;
      return n;
    }
    default: return defaultValue;
  }
}

int64_t ReadInt64(Json::Value const& value, int64_t defaultValue) {
  switch (value.type()) {
    case Json::intValue: return value.asInt64();
    case Json::uintValue: return static_cast<int64_t>(value.asUInt64());
    case Json::booleanValue: return value.asBool() ? 1 : 0;
    case Json::stringValue: {
      long long n = 0;
      if (std::sscanf(value.asCString(), "%lld", &n) != 1) return defaultValue;
      return n;
    }
    // Unlike ReadInt32, real numbers end here too, so 2.5 gives the default.
    default: return defaultValue;
  }
}

bool ReadFlag(Json::Value const& value, bool defaultValue) {
  switch (value.type()) {
    case Json::nullValue: return defaultValue;
    case Json::intValue: return value.asInt64() != 0;
    case Json::uintValue: return value.asUInt64() != 0;
    case Json::realValue: return value.asDouble() != 0.0;
    // Any non-empty text is true, even "false" or "0".
    case Json::stringValue: return !value.asString().empty();
    case Json::booleanValue: return value.asBool();
    case Json::arrayValue:
    case Json::objectValue: return !value.empty();
  }
  return defaultValue;
}

Utf8String ToCompactText(Json::Value const& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  builder["emitUTF8"] = true;
  return Utf8String(Json::writeString(builder, value));
}

}  // namespace ClxJson
