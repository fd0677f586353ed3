// Compact JSON text for property columns, and the host's reader of JSON from outside.
#include "Host/Util/JsonText.h"

#include <exception>
#include <memory>

namespace JsonText {

Utf8String Write(Json::Value const& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  return Json::writeString(builder, value);
}

HostStatus Read(char const* text, size_t length, Json::Value& value, bool strict) {
  Json::CharReaderBuilder builder;
  builder["stackLimit"] = MaxNesting;
  if (strict) {
    builder["allowComments"] = false;
    builder["failIfExtra"] = true;
    builder["allowSingleQuotes"] = false;
    builder["allowSpecialFloats"] = false;
    builder["allowTrailingCommas"] = false;
    builder["allowDroppedNullPlaceholders"] = false;
    builder["allowNumericKeys"] = false;
  }
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value parsed;
  std::string errors;
  bool ok = false;
  try {
    ok = reader->parse(text, text + length, &parsed, &errors);
  } catch (std::exception const&) {
    // The reader throws when the nesting passes its stack limit.
    errors = "nested deeper than " + std::to_string(MaxNesting) + " levels";
  }
  if (!ok) return HostStatus::Error(HostError::BadInput, std::move(errors));
  value = std::move(parsed);
  return HostStatus::Ok();
}

bool Read(std::string_view text, rapidjson::Document& document) {
  // The iterative parser keeps its stack on the heap, and a document of the
  // pool allocator is freed without walking it: no nesting can overflow here.
  // Full precision: a stored 0.9144000000000001 reads back as that very double.
  document.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseFullPrecisionFlag>(text.data(), text.size());
  return !document.HasParseError();
}

}  // namespace JsonText
