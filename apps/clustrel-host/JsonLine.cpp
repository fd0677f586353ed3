// The app's JSON line reader and writer.
#include "apps/clustrel-host/JsonLine.h"

#include <string>
#include <string_view>

#include "Host/Util/JsonText.h"

namespace JsonLine {

namespace {

// Members written first, in this order; all others follow in name order.
char const* const LeadingMembers[] = {"id",         "notification", "type",          "status",    "body",
                                      "project",    "rootFolder",   "groupModel",    "physicalModel",
                                      "class",      "parentId",     "label",         "parts",
                                      "assemblies", "looseParts",   "annotations",   "error"};

bool IsLeading(std::string_view name) {
  for (char const* leading : LeadingMembers)
    if (name == leading) return true;
  return false;
}

void WriteValue(Json::Value const& value, Utf8String& out) {
  switch (value.type()) {
    case Json::nullValue:
      out += "null";
      return;
    case Json::intValue:
      out += Json::valueToString(value.asLargestInt());
      return;
    case Json::uintValue:
      out += Json::valueToString(value.asLargestUInt());
      return;
    case Json::realValue:
      out += Json::valueToString(value.asDouble());
      return;
    case Json::stringValue:
      out += Json::valueToQuotedString(value.asCString());
      return;
    case Json::booleanValue:
      out += value.asBool() ? "true" : "false";
      return;
    case Json::arrayValue: {
      out += '[';
      for (Json::ArrayIndex i = 0; i < value.size(); ++i) {
        if (i) out += ',';
        WriteValue(value[i], out);
      }
      out += ']';
      return;
    }
    case Json::objectValue: {
      // The leading members in their order, then the others in the object's own
      // (name) order: no list of names is made or sorted for each object.
      out += '{';
      bool first = true;
      auto member = [&](char const* name, Json::Value const& item) {
        if (!first) out += ',';
        first = false;
        out += Json::valueToQuotedString(name);
        out += ':';
        WriteValue(item, out);
      };
      for (char const* leading : LeadingMembers)
        if (Json::Value const* item = value.find(leading, leading + std::char_traits<char>::length(leading)))
          member(leading, *item);
      for (auto it = value.begin(); it != value.end(); ++it) {
        char const* end = nullptr;
        char const* const name = it.memberName(&end);
        if (!IsLeading(std::string_view(name, size_t(end - name)))) member(name, *it);
      }
      out += '}';
      return;
    }
  }
}

}  // namespace

Utf8String Write(Json::Value const& value) {
  Utf8String out;
  WriteValue(value, out);
  return out;
}

HostStatus Parse(std::string const& text, Json::Value& value) {
  HostStatus const read = JsonText::Read(text.data(), text.size(), value, true);
  if (read.IsOk()) return read;
  value = Json::Value();
  std::string error = read.Message();
  // jsoncpp lists every error as "* Line L, Column C\n  text\n"; the first is enough.
  size_t const second = error.find("* Line", 1);
  if (second != std::string::npos) error.resize(second);
  std::string tidy;
  for (char c : error) {
    if (c == '\n' || c == '\t') c = ' ';
    if (c == ' ' && (tidy.empty() || tidy.back() == ' ')) continue;
    tidy += c;
  }
  if (tidy.rfind("* ", 0) == 0) tidy.erase(0, 2);
  while (!tidy.empty() && tidy.back() == ' ') tidy.pop_back();
  return HostStatus::Error(HostError::BadInput, tidy);
}

}  // namespace JsonLine
