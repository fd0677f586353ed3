// The library's one reader of JSON text from outside.
#include "Clustrel/dispatch/ClxJsonText.h"

#include <exception>
#include <memory>

namespace ClxJson {

bool ParseText(std::string_view text, Json::Value& out, Utf8String* reason) {
  Json::CharReaderBuilder builder;
  builder["collectComments"] = false;
  builder["stackLimit"] = MaxTextNesting;
  std::unique_ptr<Json::CharReader> const reader(builder.newCharReader());
  Json::String errors;
  out = Json::Value();
  bool parsed = false;
  try {
    parsed = reader->parse(text.data(), text.data() + text.size(), &out, &errors);
  } catch (std::exception const&) {
    // The reader throws when the nesting passes its stack limit.
    errors = "nested deeper than " + std::to_string(MaxTextNesting) + " levels";
  }
  if (parsed) return true;
  out = Json::Value();
  if (reason) *reason = errors;
  return false;
}

}  // namespace ClxJson
