// The line writer: members a reader looks for first, in their order, then the
// rest in name order, at every depth; checked against sorting each object's
// names, the way lines were first written.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "apps/clustrel-host/JsonLine.h"

namespace {

// Checks the JSON writer against a simpler second way of writing and against one literal line.
// SortedWrite sorts an object's names by Rank and recurses into members and array elements,
// leaving scalars to JsonLine::Write itself. The first test compares both outputs over a table of
// values; the second fixes the exact text of one answer. The order of this array is the expected
// order of the members.
char const* const Leading[] = {"id",    "notification", "type",   "status", "body",       "project",
                               "rootFolder", "groupModel", "physicalModel", "class",  "parentId", "label",
                               "parts", "assemblies",   "looseParts", "annotations", "error"};

// The rank is the position in Leading: "id" gives 0 and "error" 16. Other names all get 17, so
// they tie and come after the leading ones.
size_t Rank(std::string const& name) {
  for (size_t i = 0; i < std::size(Leading); ++i)
    if (name == Leading[i]) return i;
  return std::size(Leading);
}

// Each object's names listed and stably sorted by rank.
std::string SortedWrite(Json::Value const& value) {
  if (value.isObject()) {
    std::vector<std::string> names = value.getMemberNames();
    // JsonCpp returns the names already in name order, and a stable sort keeps that order among
    // names of equal rank. A plain sort could shuffle the names that tie at 17.
    std::stable_sort(names.begin(), names.end(),
                     [](std::string const& a, std::string const& b) { return Rank(a) < Rank(b); });
    std::string out = "{";
    for (std::string const& name : names) {
      // A size above 1 means a member already follows the opening brace, so the first one gets no
      // comma.
      if (out.size() > 1) out += ',';
      out += Json::valueToQuotedString(name.c_str()) + ":" + SortedWrite(value[name]);
    }
    return out + "}";
  }
  if (value.isArray()) {
    std::string out = "[";
    for (Json::ArrayIndex i = 0; i < value.size(); ++i) out += (i ? "," : "") + SortedWrite(value[i]);
    return out + "]";
  }
  return JsonLine::Write(value);   // a scalar
}

Json::Value Read(std::string const& text) {
  Json::Value value;
  EXPECT_TRUE(JsonLine::Parse(text, value).IsOk()) << text;
  return value;
}

TEST(JsonLine, ObjectsWriteTheirLeadingMembersFirstAsSortingTheirNamesDid) {
  struct Case {
    char const* what;
    Json::Value value;
  };
  Json::Value allLeadingBackwards(Json::objectValue);
  // The test happens before the decrement, so i runs from 16 down to 0 and the loop ends without
  // using a wrapped unsigned index.
  for (size_t i = std::size(Leading); i-- > 0;) allLeadingBackwards[Leading[i]] = Json::Int(i);
  allLeadingBackwards["zeta"] = "last";
  allLeadingBackwards["Alpha"] = "upper case sorts first";
  Json::Value withNul(Json::objectValue);
  // The length 4 keeps the NUL and the "x"; built from the bare literal, the string would stop at
  // "id" and collide with the next member.
  withNul[std::string("id\0x", 4)] = 1;   // not "id": its name only starts like it
  withNul["id"] = 2;
  withNul["name"] = "plain";
  std::vector<Case> const cases = {
      {"empty object", Read("{}")},
      {"no leading member", Read(R"({"b":1,"a":2,"c":{"z":1,"y":2}})")},
      {"an answer", Read(R"({"body":{"id":7,"label":"Walls","children":[]},"status":"success","type":"T","id":3})")},
      {"a notification", Read(R"({"body":{"ids":["1"]},"notification":"Clx.OnChanged"})")},
      {"names like leading ones", Read(R"({"ids":1,"i":2,"types":3,"Type":4,"type ":5,"error":6,"errors":7})")},
      {"non-ASCII and escaped names", Read(R"({"\u00e9t\u00e9":1,"a\"b":2,"a\\b":3,"\n":4,"status":5})")},
      {"nested in arrays",
       Read(R"([{"parts":[{"label":"p","id":1,"x":0}],"assemblies":[],"error":"e"},[{"class":"C","parentId":2}],3])")},
      {"every leading member, written backwards", allLeadingBackwards},
      {"a name with a NUL", withNul},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(SortedWrite(c.value), std::string(JsonLine::Write(c.value).c_str()));
  }
}

TEST(JsonLine, LeadingMembersComeInTheirOrderThenTheRestByName) {
  // Inside "body", "label" must precede "a" although "a" comes first by name, which shows that the
  // leading order also holds in nested objects.
  Json::Value const answer = Read(R"({"z":0,"body":{"z":2,"label":"L","a":1},"status":"success","type":"T","id":1})");
  EXPECT_EQ(R"({"id":1,"type":"T","status":"success","body":{"label":"L","a":1,"z":2},"z":0})",
            std::string(JsonLine::Write(answer).c_str()));
}

}  // namespace
