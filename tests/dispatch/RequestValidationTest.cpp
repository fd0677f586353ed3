// Member checks, the reading rules and the verbose validator.
#include <gtest/gtest.h>

#include "Clustrel/dispatch/ClxJsonReaders.h"
#include "Clustrel/dispatch/ClxValidation.h"
#include "Clustrel/requests/ClxQuery.h"
#include "Clustrel/sharing/ClxSharingQuery.h"
#include "Host/KynClientFx/HostLogging.h"

namespace {

// Checks the layers a request passes before its values are used: the test for required members,
// the readers that turn a JSON value into a typed one or fall back to a default, and the
// validators that log a refusal. Inputs are JSON texts parsed by the helper below, which records a
// parse error as a test failure and still returns a value. Log output is read through a capture
// that must exist before the call under test. Name lists are arrays ended by a null pointer, so
// one without it would be read past its end.
Json::Value Parse(std::string const& text) {
  Json::Value value;
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors)) << text;
  return value;
}

// A list without names, which is not the same as passing no list: the verbose validator prints a
// heading for the first and none for the second.
char const* const NoNames[] = {nullptr};
char const* const IdName[] = {"id", nullptr};
char const* const IdLabel[] = {"id", "label", nullptr};

// Null passes only if no names are asked for, and other values that are not objects fail even
// then. A member counts as present when its value is null, and its place in the object does not
// matter.
TEST(HasMembers, AcceptsNullAndObjectsOnly) {
  struct Case {
    char const* json;
    MemberNames names;
    bool expected;
  } const cases[] = {
      {"null", nullptr, true},          {"null", NoNames, true},
      {"null", IdName, false},          {"{}", NoNames, true},
      {"{}", IdName, false},            {"{\"id\": null}", IdName, true},
      {"{\"id\": 1}", IdLabel, false},  {"{\"label\": \"x\", \"id\": 2}", IdLabel, true},
      {"[1]", NoNames, false},          {"\"id\"", nullptr, false},
      {"3", IdName, false},             {"true", NoNames, false},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(c.expected, HasMembers(Parse(c.json), c.names));
  }
}

// Selects the reader, and with it the default, for a row of the table below.
enum class Reader { Text, TextOr, Id, Int32, Int64, Flag };

// Numbers that do not fit are treated differently by each reader. As an id, -1 wraps to
// 18446744073709551615. As an int32, 4294967297, which is 2^32 + 1, keeps its low 32 bits and
// gives 1, while 1e12 is held at 2147483647. Fractions are cut for int32, so -2.9 gives -2, but
// make the id and int64 readers return their default.
TEST(MemberReaders, FollowTheConversionTable) {
  // Defaults: text-or-default "dflt", id 7, int32 -3, int64 -4, flag true
  // unless a case says otherwise (flag default false is marked with Flag0).
  struct Case {
    char const* json;
    Reader reader;
    char const* expected;   // compared as text
  } const cases[] = {
      {"null", Reader::Text, ""},               {"5", Reader::Text, ""},
      {"2.5", Reader::Text, ""},                {"\"abc\"", Reader::Text, "abc"},
      {"true", Reader::Text, "true"},           {"false", Reader::Text, "false"},
      {"[\"a\"]", Reader::Text, ""},            {"{\"a\":1}", Reader::Text, ""},
      {"null", Reader::TextOr, "dflt"},         {"\"abc\"", Reader::TextOr, "abc"},
      {"true", Reader::TextOr, "dflt"},         {"12", Reader::TextOr, "dflt"},
      {"null", Reader::Id, "7"},                {"31", Reader::Id, "31"},
      {"\"31\"", Reader::Id, "31"},             {"\"0x1F\"", Reader::Id, "31"},
      {"\"0X1f\"", Reader::Id, "31"},           {"31.0", Reader::Id, "7"},
      {"\"abc\"", Reader::Id, "7"},             {"true", Reader::Id, "1"},
      {"false", Reader::Id, "0"},               {"[31]", Reader::Id, "7"},
      {"18446744073709551615", Reader::Id, "18446744073709551615"},
      {"-1", Reader::Id, "18446744073709551615"},
      {"null", Reader::Int32, "-3"},            {"42", Reader::Int32, "42"},
      {"4294967297", Reader::Int32, "1"},       {"-2.9", Reader::Int32, "-2"},
      {"2.9", Reader::Int32, "2"},              {"\"17x\"", Reader::Int32, "17"},
      {"\"x17\"", Reader::Int32, "-3"},         {"true", Reader::Int32, "1"},
      {"{}", Reader::Int32, "-3"},              {"1e12", Reader::Int32, "2147483647"},
      {"null", Reader::Int64, "-4"},            {"9000000000", Reader::Int64, "9000000000"},
      {"1.5", Reader::Int64, "-4"},             {"\"-12\"", Reader::Int64, "-12"},
      {"false", Reader::Int64, "0"},            {"[]", Reader::Int64, "-4"},
      {"null", Reader::Flag, "1"},              {"0", Reader::Flag, "0"},
      {"3", Reader::Flag, "1"},                 {"0.0", Reader::Flag, "0"},
      {"0.1", Reader::Flag, "1"},               {"\"\"", Reader::Flag, "0"},
      {"\"false\"", Reader::Flag, "1"},         {"false", Reader::Flag, "0"},
      {"[]", Reader::Flag, "0"},                {"[0]", Reader::Flag, "1"},
      {"{}", Reader::Flag, "0"},
  };
  for (Case const& c : cases) {
    // Names the reader as well, because the same JSON text appears with several of them.
    SCOPED_TRACE(std::string(c.json) + " reader " + std::to_string(int(c.reader)));
    Json::Value const value = Parse(c.json);
    // Results are turned into text, so that one table can serve readers with different return
    // types.
    std::string got;
    switch (c.reader) {
      case Reader::Text: got = ClxJson::ReadText(value); break;
      case Reader::TextOr: got = ClxJson::ReadTextOr(value, "dflt"); break;
      case Reader::Id: got = std::to_string(ClxJson::ReadElementId(value, 7)); break;
      case Reader::Int32: got = std::to_string(ClxJson::ReadInt32(value, -3)); break;
      case Reader::Int64: got = std::to_string(ClxJson::ReadInt64(value, -4)); break;
      // With true as the default, null reads as 1. Text is judged by its length alone, so "false"
      // is true and only the empty text is false; arrays and objects are false when empty.
      case Reader::Flag: got = ClxJson::ReadFlag(value, true) ? "1" : "0"; break;
    }
    EXPECT_EQ(c.expected, got);
  }
}

TEST(MemberReaders, MissingMembersAndNonObjectsReadAsNull) {
  Json::Value const array = Parse("[1, 2]");
  // Asking an array or a text for a member gives null here, where the JSON library's own lookup by
  // name accepts only null and objects.
  EXPECT_TRUE(ClxJson::Member(array, "id").isNull());
  EXPECT_TRUE(ClxJson::Member(Parse("\"text\""), "id").isNull());
  // The null of the missing member then leads the reader to its default, 9.
  EXPECT_EQ(9u, ClxJson::ReadElementId(ClxJson::Member(Parse("{\"x\": 1}"), "id"), 9));
  EXPECT_EQ(5u, ClxJson::ReadElementId(ClxJson::Member(Parse("{\"id\": 5}"), "id"), 9));
}

TEST(ToLower, FoldsAsciiAndOtherLetters) {
  // In the table the literals are split before BER because a hexadecimal escape takes in every hex
  // digit that follows, and B and E are such digits.
  struct Case {
    char const* in;
    char const* out;
  } const cases[] = {
      {"TRUE", "true"},
      {"Mixed Case 123", "mixed case 123"},
      {"\xC3\x84RGER \xC3\x9C" "BER", "\xC3\xA4rger \xC3\xBC" "ber"},        // Ärger Über
      {"\xCE\x91\xCE\x92\xCE\x93", "\xCE\xB1\xCE\xB2\xCE\xB3"},              // ΑΒΓ
      {"", ""},
  };
  for (Case const& c : cases) {
    // Each row needs its own copy, since the function changes its argument and also returns the
    // result.
    Utf8String text(c.in);
    EXPECT_EQ(c.out, ToLower(text));
    EXPECT_EQ(c.out, text);   // in place
  }
}

TEST(RequestIsValid, RefusalWritesOneLineToTheHandlersLogger) {
  HostLogging::Capture capture;
  EXPECT_TRUE(ClxQuery::RequestIsValid(Parse("{\"id\": 1}"), IdName));
  EXPECT_TRUE(capture.Lines().empty());

  EXPECT_FALSE(ClxQuery::RequestIsValid(Parse("{\"x\": 1}"), IdName));
  // A text payload is appended to the log line, whereas the object before it and the array after
  // it add nothing.
  EXPECT_FALSE(ClxQuery::RequestIsValid(Parse("\"payload\""), IdName));
  EXPECT_FALSE(ClxSharingQuery::RequestIsValid(Parse("[]"), IdName));
  std::vector<HostLogging::Line> const lines = capture.Lines();
  // Stops the test here if a line is missing, since the checks below index the list.
  ASSERT_EQ(3u, lines.size());
  EXPECT_EQ("ERROR Tarnwell.ClxQuery: ----- [ClxQuery.RequestIsValid] - received unkown message: ", lines[0].Format());
  EXPECT_EQ("----- [ClxQuery.RequestIsValid] - received unkown message: payload", lines[1].text);
  EXPECT_EQ("ERROR Tollan.Clustrel: ----- [ClxSharingQuery.RequestIsValid] - received unkown message: ",
            lines[2].Format());
}

char const* const Required[] = {"name", "parentKey", nullptr};
char const* const Optional[] = {"label", nullptr};

// Without a "debug" member an unlisted member such as "extra" is accepted, and a missing required
// one is refused without a log line.
TEST(ValidateMembers, QuietWithoutDebugMember) {
  HostLogging::Capture capture;
  EXPECT_TRUE(ValidateMembers("Obj", Parse("{\"name\": 1, \"parentKey\": 2, \"extra\": 3}"), Required, Optional));
  EXPECT_FALSE(ValidateMembers("Obj", Parse("{\"name\": 1}"), Required, Optional));
  EXPECT_TRUE(capture.Lines().empty());
}

// With "debug" present, unlisted members are refused too, and "debug" itself is one unless a list
// names it. Missing members are reported first, then unexpected ones, then both lists, the members
// found and the dump. The members found come in name order, not in the order of the input.
TEST(ValidateMembers, VerboseFailureDumpsTheObject) {
  HostLogging::Capture capture;
  EXPECT_FALSE(ValidateMembers("HandleX", Parse("{\"debug\": true, \"name\": \"a b\", \"zz\": 1}"), Required, Optional));
  std::vector<Utf8String> const expected = {
      "JSON ERROR - required member \"parentKey\" not found on \"HandleX\" object",
      "JSON ERROR - member \"debug\" not expected on \"HandleX\" object",
      "JSON ERROR - member \"zz\" not expected on \"HandleX\" object",
      "JSON ERROR - \"HandleX\" object is not valid",
      "  === Required Members ===",
      "    name",
      "    parentKey",
      "  === Optional Members ===",
      "    label",
      "  === Actual Members ===",
      "    debug",
      "    name",
      "    zz",
      "  === Dump of \"HandleX\" object ===",
      "{\"debug\":true,\"name\":\"a b\",\"zz\":1}\n",
  };
  EXPECT_EQ(expected, capture.Texts());
  // Headings and dump lines share the severity and logger of the errors, so a level filter keeps
  // the report in one piece.
  for (HostLogging::Line const& line : capture.Lines()) {
    EXPECT_EQ(NativeSeverity::LOG_ERROR, line.severity);
    EXPECT_EQ("NvJsonCpp", line.logger);
  }
}

TEST(ValidateMembers, VerboseSuccessAndListHeadings) {
  // Listing "debug" as optional is what lets an object be valid and verbose at once.
  char const* const withDebug[] = {"debug", nullptr};
  HostLogging::Capture capture;
  // The value of "debug" is 0 here, so its presence alone turns the output on.
  EXPECT_TRUE(ValidateMembers("Obj", Parse("{\"debug\": 0, \"name\": 1, \"parentKey\": 2}"), Required, withDebug));
  std::vector<HostLogging::Line> const lines = capture.Lines();
  ASSERT_EQ(2u, lines.size());
  EXPECT_EQ(NativeSeverity::LOG_DEBUG, lines[0].severity);
  EXPECT_EQ("\"Obj\" object is valid, dump below...", lines[0].text);
  EXPECT_EQ("{\"debug\":0,\"name\":1,\"parentKey\":2}\n", lines[1].text);

  // Null lists print no heading at all; empty lists print the "No ..." heading.
  capture.Clear();
  // No member is required, but "debug" is on no list, so the object is still refused.
  EXPECT_FALSE(ValidateMembers("Obj", Parse("{\"debug\": 1}"), nullptr, nullptr));
  std::vector<Utf8String> const nullLists = {
      "JSON ERROR - member \"debug\" not expected on \"Obj\" object",
      "JSON ERROR - \"Obj\" object is not valid",
      "  === Actual Members ===",
      "    debug",
      "  === Dump of \"Obj\" object ===",
      "{\"debug\":1}\n",
  };
  EXPECT_EQ(nullLists, capture.Texts());

  capture.Clear();
  EXPECT_FALSE(ValidateMembers("Obj", Parse("{\"debug\": 1}"), NoNames, NoNames));
  std::vector<Utf8String> texts = capture.Texts();
  EXPECT_NE(texts.end(), std::find(texts.begin(), texts.end(), Utf8String("  === No required members ===")));
  EXPECT_NE(texts.end(), std::find(texts.begin(), texts.end(), Utf8String("  === No optional members ===")));

  capture.Clear();
  // A value that is not an object is reported even though it cannot hold a "debug" member, and the
  // report ends after that one line.
  EXPECT_FALSE(ValidateMembers("Obj", Parse("[1]"), Required, Optional));
  EXPECT_EQ(std::vector<Utf8String>{"JSON ERROR - \"Obj\" value is not of type object"}, capture.Texts());
}

}  // namespace
