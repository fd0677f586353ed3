// Compact JSON text for property columns, and the host's reader of JSON from outside.
#include "Host/Util/JsonText.h"

#include <exception>
#include <memory>

namespace JsonText {

namespace {

// Built once: making a builder fills its settings anew, a cost on every short
// text. Readers and writers are made from them without changing them, so
// threads may share them.
Json::StreamWriterBuilder const& CompactWriter() {
  static Json::StreamWriterBuilder const builder = [] {
    Json::StreamWriterBuilder made;
    made["indentation"] = "";
    return made;
  }();
  return builder;
}

Json::CharReaderBuilder const& Reader(bool strict) {
  auto make = [](bool strictly) {
    Json::CharReaderBuilder made;
    made["stackLimit"] = MaxNesting;
    if (strictly) {
      made["allowComments"] = false;
      made["failIfExtra"] = true;
      made["allowSingleQuotes"] = false;
      made["allowSpecialFloats"] = false;
      made["allowTrailingCommas"] = false;
      made["allowDroppedNullPlaceholders"] = false;
      made["allowNumericKeys"] = false;
    }
    return made;
  };
  static Json::CharReaderBuilder const lenient = make(false), strictReader = make(true);
  return strict ? strictReader : lenient;
}

// One reader of each kind per thread: making one copies the builder's settings,
// a cost on every short text (an element's properties read from its row). A
// reader starts each parse afresh, whatever the last one left.
Json::CharReader& ThreadReader(bool strict) {
  thread_local std::unique_ptr<Json::CharReader> const lenient(Reader(false).newCharReader());
  thread_local std::unique_ptr<Json::CharReader> const strictReader(Reader(true).newCharReader());
  return strict ? *strictReader : *lenient;
}

}  // namespace

Utf8String Write(Json::Value const& value) { return Json::writeString(CompactWriter(), value); }

HostStatus Read(char const* text, size_t length, Json::Value& value, bool strict) {
  Json::CharReader& reader = ThreadReader(strict);
  Json::Value parsed;
  std::string errors;
  bool ok = false;
  try {
    ok = reader.parse(text, text + length, &parsed, &errors);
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
