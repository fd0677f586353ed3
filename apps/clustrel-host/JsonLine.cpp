// The app's JSON line reader and writer.
#include "apps/clustrel-host/JsonLine.h"

#include <algorithm>
#include <vector>

#include "Host/Util/JsonText.h"

namespace JsonLine {

namespace {

// Members written first, in this order; all others follow in name order.
char const* const LeadingMembers[] = {"id",         "notification", "type",          "status",    "body",
                                      "project",    "rootFolder",   "groupModel",    "physicalModel",
                                      "class",      "parentId",     "label",         "parts",
                                      "assemblies", "looseParts",   "annotations",   "error"};

size_t Rank(std::string const& name) {
  for (size_t i = 0; i < std::size(LeadingMembers); ++i)
    if (name == LeadingMembers[i]) return i;
  return std::size(LeadingMembers);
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
      std::vector<std::string> names = value.getMemberNames();
      std::stable_sort(names.begin(), names.end(),
                       [](std::string const& a, std::string const& b) { return Rank(a) < Rank(b); });
      out += '{';
      bool first = true;
      for (std::string const& name : names) {
        if (!first) out += ',';
        first = false;
        out += Json::valueToQuotedString(name.c_str());
        out += ':';
        WriteValue(value[name], out);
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
