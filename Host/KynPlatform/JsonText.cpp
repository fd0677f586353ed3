// Compact JSON text for property columns.
#include "Host/KynPlatform/JsonText.h"

#include <memory>

namespace JsonText {

// Converts JSON values to text and back through jsoncpp, with an empty indentation setting that
// keeps the output on one line.
Utf8String Write(Json::Value const& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  return Json::writeString(builder, value);
}

bool Read(char const* text, size_t length, Json::Value& value) {
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  // Parsed into a local and moved out only after success.
  Json::Value parsed;
  std::string errors;
  if (!reader->parse(text, text + length, &parsed, &errors)) return false;
  value = std::move(parsed);
  return true;
}

}  // namespace JsonText
