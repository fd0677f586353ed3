// What every one of the library's 45 request types must do with bad input:
// which members it requires, how it reads each member, and the answer a refused
// request gets. The table is written from the request tables and member-reading
// rules of the library's documentation, not from its code, so that the sweep
// checks the code against them.
#pragma once

#include <json/json.h>

#include <optional>
#include <string>
#include <vector>

// How a handler reads a member.
enum class MemberReader {
  Id,          // element id: unsigned integer, decimal or 0x text; anything else 0
  Text,        // a string as it is, a boolean as "true"/"false", anything else ""
  Flag,        // non-zero, non-empty, true
  Int32,       // integer, real truncated, decimal text, boolean 0/1; anything else 0
  Recursion,   // text (lower-cased) that only "false" turns off; not a string: "true"
  Presence,    // only whether the member is there counts
  IdList,      // the values of an array, or the member values of an object
  QueryText,   // a plain query: text, or JSON kept as its compact text
  Value,       // handed on as JSON, read by the store
  ItemKey,     // the sharing requests' item ids
  ItemFlag,    // the sharing requests' "FromWexbus"
  ItemText,    // the sharing requests' names and data ids
};

// The answer of a request the handler refuses.
enum class Refusal {
  NullBody,     // 32768, no body, one "received unkown message" line
  ReturnBody,   // 32768, {"return": 32768}, one "received unkown message" line
  Silent,       // 32768, no body, no line: the member is only tested for presence
  Sharing,      // 32768, no body, the handler's "Validation failed:)" line, no headers sent
  NotChecked,   // the request is not checked: anything answers as the null request does
};

struct MemberRule {
  char const* name;
  MemberReader reader;
};

struct MessageRule {
  char const* type;
  Refusal refusal;
  // After a refusal past the check: the body is {"return": 32768} too (else null).
  bool returnsStatusInBody;
  std::vector<MemberRule> required;
  std::vector<MemberRule> optional;
  // A request that would pass the check; ${NAME} stands for an id of the fixture.
  char const* baseline;
  // Sharing requests: the handler's name in its lines, and whether it validates
  // verbosely when the request carries "debug".
  char const* sharingHandler = nullptr;
  bool verboseWithDebug = false;
};

std::vector<MessageRule> const& BadInputRules();
MessageRule const* FindBadInputRule(std::string const& type);

// What the member's reading rule makes of value, as a value of the member's
// own type; none where the rule leaves it to the store or the sharing client.
std::optional<Json::Value> ReadAs(MemberReader reader, Json::Value const& value);

// The JSON types a member is not meant to have, one value each.
std::vector<std::pair<std::string, Json::Value>> WrongTypedValues(MemberReader reader);

// A value nested depth levels deep: arrays, or objects under "a".
Json::Value DeeplyNested(int depth, bool objects);
