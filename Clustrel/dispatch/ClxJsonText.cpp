// The library's one reader of JSON text from outside.
#include "Clustrel/dispatch/ClxJsonText.h"

#include <exception>
#include <memory>

namespace ClxJson {

bool ParseText(std::string_view text, Json::Value& out, Utf8String* reason) {
  // Built once (filling a builder's settings costs more than reading a short
  // text); readers are made from it without changing it, so threads may share it.
  static Json::CharReaderBuilder const builder = [] {
    Json::CharReaderBuilder made;
    made["collectComments"] = false;
    made["stackLimit"] = MaxTextNesting;
    return made;
  }();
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
