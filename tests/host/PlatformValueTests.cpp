// The host's value helpers: times, GUIDs, number texts, printf formatting and JSON text.
#include <gtest/gtest.h>

#include <exception>
#include <memory>
#include <set>
#include <string>

#include "Clustrel/host/DateTime.h"
#include "Clustrel/host/NvGuid.h"
#include "Clustrel/host/NvStringUtilities.h"
#include "Host/Util/JsonText.h"

namespace {

// Each case runs both ways: the count must print as exactly this text, and the text must read back
// as the same count. A mistake shared by printing and parsing would cancel out in a plain round
// trip, but not against these fixed texts.
TEST(PlatformDateTime, TextRoundTripsAtMicrosecondPrecision) {
  struct Case {
    int64_t micros;
    char const* text;
  };
  // The value -1 shows why the split into seconds and fraction must round down: it is second -1
  // plus 999999 microseconds, the last microsecond of 1969. Rounding towards zero would leave a
  // negative fraction. The last case is the final microsecond that fits a four-digit year.
  Case const cases[] = {
      {0, "1970-01-01T00:00:00.000000Z"},
      {1, "1970-01-01T00:00:00.000001Z"},
      {-1, "1969-12-31T23:59:59.999999Z"},
      {951782400123456, "2000-02-29T00:00:00.123456Z"},   // leap day
      {1797954770123456, "2026-12-22T15:52:50.123456Z"},
      {253402300799999999, "9999-12-31T23:59:59.999999Z"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(DateTime(c.micros).ToString(), c.text);
    DateTime parsed;
    ASSERT_EQ(DateTime::FromString(parsed, c.text), 0);
    EXPECT_EQ(parsed.MicrosecondsSinceEpoch(), c.micros);
  }
  // The clock gives a fraction nobody picked by hand. Compare must answer 0, so not even one
  // microsecond may be lost through the text.
  DateTime const now = DateTime::GetCurrentTimeUtc();
  DateTime back;
  ASSERT_EQ(DateTime::FromString(back, now.ToString().c_str()), 0);
  EXPECT_EQ(DateTime::Compare(now, back), 0) << now.ToString();
}

TEST(PlatformDateTime, ReadsShorterFractionsAndRefusesMalformedTexts) {
  struct Case {
    char const* text;
    int64_t micros;
  };
  // The fraction is scaled by its number of digits, so .5 means 500000 microseconds and not 5.
  // Digits after the sixth are cut off: .123456789 gives 123456. The closing Z may be missing, and
  // the time is still read as UTC.
  Case const read[] = {
      {"2026-12-22T15:52:50Z", 1797954770000000},
      {"2026-12-22T15:52:50.5Z", 1797954770500000},
      {"2026-12-22T15:52:50.123456789Z", 1797954770123456},
      {"2026-12-22T15:52:50.123456", 1797954770123456},
  };
  for (Case const& c : read) {
    SCOPED_TRACE(c.text);
    DateTime parsed;
    ASSERT_EQ(DateTime::FromString(parsed, c.text), 0);
    EXPECT_EQ(parsed.MicrosecondsSinceEpoch(), c.micros);
  }
  // Fields are checked against the calendar and not just for their digits: 2026 is no leap year,
  // so its 29 February is refused, and so is hour 24. A point needs at least one digit after it,
  // and nothing may follow the Z.
  char const* const refused[] = {"",          "2026-12-22",           "2026-13-01T00:00:00Z", "2026-02-29T00:00:00Z",
                                 "2026-12-22T24:00:00Z", "2026-12-22T15:52:50.Z", "2026-12-22T15:52:50Zjunk",
                                 "2026-12-22 15:52:50Z"};
  for (char const* text : refused) {
    SCOPED_TRACE(text);
    // The 42 marks the output, so a parser that stored fields before it had checked the whole text
    // would show up here.
    DateTime untouched(42);
    EXPECT_NE(DateTime::FromString(untouched, text), 0);
    EXPECT_EQ(untouched.MicrosecondsSinceEpoch(), 42);
  }
  DateTime out;
  EXPECT_NE(DateTime::FromString(out, nullptr), 0);
}

// A default-constructed time is invalid, prints as empty text and sorts before valid times, even
// those before 1970 such as -5. A negative count is therefore no sign of an invalid time. Two
// invalid times compare equal, which keeps the order consistent for sorting.
TEST(PlatformDateTime, CompareOrdersInvalidFirst) {
  DateTime const invalid;
  EXPECT_FALSE(invalid.IsValid());
  EXPECT_EQ(invalid.ToString(), "");
  EXPECT_LT(DateTime::Compare(invalid, DateTime(-5)), 0);
  EXPECT_GT(DateTime::Compare(DateTime(-5), invalid), 0);
  EXPECT_EQ(DateTime::Compare(invalid, DateTime()), 0);
  EXPECT_LT(DateTime::Compare(DateTime(1), DateTime(2)), 0);
  EXPECT_GT(DateTime::Compare(DateTime(2), DateTime(1)), 0);
}

// Parsing takes upper case, while printing gives lower case. The first byte must be 0x0f, the
// first two digits of the text, so bytes are kept in text order; a little-endian first field would
// start with 0x3c.
TEST(PlatformGuid, TextFormIsLowerCaseAndRoundTrips) {
  NvGuid const zero;
  EXPECT_TRUE(zero.IsZero());
  EXPECT_EQ(zero.ToString(), "00000000-0000-0000-0000-000000000000");

  NvGuid parsed;
  ASSERT_TRUE(NvGuid::FromString(parsed, "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0"));
  EXPECT_EQ(parsed.ToString(), "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0");
  EXPECT_EQ(parsed.Bytes()[0], 0x0f);

  // Fresh GUIDs are collected as text, so a repeated one would leave the set with fewer than eight
  // entries. The length of 36 is 32 hex digits plus four hyphens.
  std::set<Utf8String> seen;
  for (int i = 0; i < 8; ++i) {
    NvGuid const fresh = NvGuid::Create();
    EXPECT_FALSE(fresh.IsZero());
    Utf8String const text = fresh.ToString();
    EXPECT_EQ(text.size(), 36u);
    NvGuid back;
    ASSERT_TRUE(NvGuid::FromString(back, text.c_str()));
    EXPECT_EQ(back, fresh);
    seen.insert(text);
  }
  EXPECT_EQ(seen.size(), 8u);
  for (char const* bad : {"", "0f1e2d3c4b5a69788796a5b4c3d2e1f0", "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1fz", "x"}) {
    // The output starts as a known GUID that a refusal must not change. The text ending in z is
    // the telling case, because its error comes at the very last digit, after the other bytes
    // could already have been written.
    NvGuid out = parsed;
    EXPECT_FALSE(NvGuid::FromString(out, bad)) << bad;
    EXPECT_EQ(out, parsed);
  }
  EXPECT_FALSE(NvGuid::FromString(parsed, nullptr));
}

TEST(PlatformStrings, FormatUInt64) {
  struct Case {
    uint64_t value;
    int options, width, precision;
    char const* expected;
  };
  constexpr int Hex = NvStringUtilities::FORMAT_Hexadecimal;
  constexpr int Dec = NvStringUtilities::FORMAT_Decimal;
  // Precision is the least number of digits, while width counts the whole text with its 0x. For
  // 31, precision 4 gives 0x001f, and width 8 gives 0x00001f, which is two characters of prefix
  // and six digits. Zero keeps its prefix, unlike with printf's # flag.
  Case const cases[] = {
      {31, Hex, 0, 1, "0x1f"},
      {1, Hex, 0, 1, "0x1"},
      {0, Hex, 0, 1, "0x0"},
      {UINT64_MAX, Hex, 0, 1, "0xffffffffffffffff"},
      {31, Hex, 0, 4, "0x001f"},
      {31, Hex, 8, 1, "0x00001f"},
      {31, Dec, 0, 1, "31"},
      {7, Dec, 3, 1, "007"},
      {UINT64_MAX, Dec, 0, 1, "18446744073709551615"},
  };
  for (Case const& c : cases)
    EXPECT_EQ(NvStringUtilities::FormatUInt64(c.value, c.options, c.width, c.precision), c.expected) << c.expected;
}

TEST(PlatformStrings, ParseUInt64) {
  struct Case {
    char const* text;
    int status;
    uint64_t value;
  };
  // The parser is stricter than strtoull, which would skip the leading space and wrap -1 round to
  // a huge number. Text after the digits is allowed, so a caller that needs the whole text to be a
  // number must check that itself.
  Case const cases[] = {
      {"0", 0, 0},
      {"42", 0, 42},
      {"18446744073709551615", 0, UINT64_MAX},
      {"18446744073709551616", 1, 0},   // overflow
      {"12abc", 0, 12},                 // reads the leading number
      {"abc", 1, 0},
      {"-1", 1, 0},
      {" 1", 1, 0},
      {"", 1, 0},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.text);
    // No case expects 99, so the check of the value proves that a failed parse writes 0 instead of
    // leaving the old number.
    uint64_t value = 99;
    EXPECT_EQ(NvStringUtilities::ParseUInt64(value, c.text) != 0, c.status != 0);
    EXPECT_EQ(value, c.value);
  }
  uint64_t value = 99;
  EXPECT_NE(NvStringUtilities::ParseUInt64(value, nullptr), 0);
}

TEST(PlatformStrings, PrintfReadsNarrowStringsForHs) {
  EXPECT_EQ(Utf8PrintfString("----- [%hs::%hs] - %hs", "ClxSharingManager", "Share", "done"),
            "----- [ClxSharingManager::Share] - done");
  // Flags, width and precision must still work with hs: ab is padded on the right to six
  // characters, cd on the left to five, and xyz is cut to two.
  EXPECT_EQ(Utf8PrintfString("%-6hs|%5hs|%.2hs", "ab", "cd", "xyz"), "ab    |   cd|xy");
  // A blind search for %hs would match the second percent sign here and drop the h from what is
  // plain text.
  EXPECT_EQ(Utf8PrintfString("100%%hs %s", "kept"), "100%hs kept") << "%% stays a literal percent";
  EXPECT_EQ(Utf8PrintfString("%d %llu %hd", -3, 18446744073709551615ULL, short(7)), "-3 18446744073709551615 7");
  // The result has 5002 characters, so the formatter must size its buffer from the text and not
  // cut it at a fixed length.
  std::string const longText(5000, 'x');
  EXPECT_EQ(Utf8PrintfString("<%s>", longText.c_str()), "<" + longText + ">");
  EXPECT_EQ(Utf8PrintfString("%s", ""), "");
}

}  // namespace

namespace {

// Depth 2 gives [[]], and depth 0 gives empty text. The depth must not be negative, as it is
// converted to an unsigned length.
std::string NestedArrays(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// The host's one reader of JSON from outside: nesting up to its limit, a
// reason for what it refuses, and strict reading for request lines.
TEST(PlatformJsonText, ReadsOutsideJsonWithinItsLimitsAndSaysWhyNot) {
  struct Case {
    char const* name;
    std::string text;
    // Strict reading refuses anything but white space after the value, so the same object with a
    // trailing note is read leniently and refused strictly. The nesting limit holds in both modes.
    bool strict;
    bool read;
    char const* reason;   // part of the error when refused
  } const cases[] = {
      {"at the limit", NestedArrays(JsonText::MaxNesting), false, true, ""},
      {"one deeper", NestedArrays(JsonText::MaxNesting + 1), false, false, "nested deeper than 1000 levels"},
      {"20000 deep", NestedArrays(20000), true, false, "nested deeper than 1000 levels"},
      {"brackets in strings do not nest", "[\"" + std::string(5000, '[') + "\"]", true, true, ""},
      {"a comment, leniently", "{\"a\": 1} // note", false, true, ""},
      {"a comment, strictly", "{\"a\": 1} // note", true, false, "Extra non-whitespace"},
      {"no JSON", "{\"a\":", false, false, "Syntax error"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    // The accepted texts are arrays or objects, so a value that is still a string was never filled
    // in. After a refusal the string must still be there.
    Json::Value value("untouched");
    HostStatus const read = JsonText::Read(c.text.data(), c.text.size(), value, c.strict);
    std::string const& error = read.Message();
    EXPECT_EQ(c.read, read.IsOk());
    if (c.read) {
      EXPECT_FALSE(value.isString());
    } else {
      EXPECT_EQ(Json::Value("untouched"), value);
      EXPECT_NE(std::string::npos, error.find(c.reason)) << error;
    }
  }
}

// Reads one after another on one thread answer as a reader made for each text
// would: a refused text, an over-deep one or an unfinished one leaves nothing
// behind for the next.
TEST(PlatformJsonText, EachReadAnswersAsAFreshReaderWould) {
  struct Case {
    std::string text;
    bool strict;
  } const cases[] = {
      {"{\"a\": [1, 2, {\"b\": null}]}", false},
      {NestedArrays(JsonText::MaxNesting + 1), false},
      {"{\"after\": \"deep\"}", false},
      {"{\"a\": [1, 2", true},
      {"[true, \"after unfinished\"]", true},
      {"{\"a\": 1} // note", true},
      {"{\"a\": 1} // note", false},
      {NestedArrays(20000), true},
      {"{\"c\": -0.5, \"d\": \"x\"}", true},
      {"", false},
      {"7", false},
  };
  // The order of the cases matters. The over-deep arrays and the unfinished object are each
  // followed by a text that must read normally, and strict and lenient cases are mixed, so
  // settings or state carried over from one read would change the next answer.
  for (Case const& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    // This reader, built anew for each case, is the yardstick. Its settings have to match those of
    // JsonText::Read in both modes, so a change to the reader's strictness must be repeated here.
    Json::CharReaderBuilder builder;
    builder["stackLimit"] = JsonText::MaxNesting;
    if (c.strict) {
      builder["allowComments"] = false;
      builder["failIfExtra"] = true;
      builder["allowSingleQuotes"] = false;
      builder["allowSpecialFloats"] = false;
      builder["allowTrailingCommas"] = false;
      builder["allowDroppedNullPlaceholders"] = false;
      builder["allowNumericKeys"] = false;
    }
    std::unique_ptr<Json::CharReader> const fresh(builder.newCharReader());
    Json::Value expected;
    bool expectedRead = false;
    // JsonCpp throws when the nesting passes stackLimit. That counts as a refusal here, while
    // JsonText::Read has to report it as a failed status and let no exception out.
    try {
      expectedRead = fresh->parse(c.text.data(), c.text.data() + c.text.size(), &expected, nullptr);
    } catch (std::exception const&) {
    }
    Json::Value value("untouched");
    EXPECT_EQ(expectedRead, JsonText::Read(c.text.data(), c.text.size(), value, c.strict).IsOk());
    // A failed parse may leave expected partly filled, so after a refusal the value is compared
    // with its starting string instead.
    EXPECT_EQ(expectedRead ? expected : Json::Value("untouched"), value);
  }
}

// The presentation engine's reader of aspect properties walks no recursion,
// however deep the text nests.
TEST(PlatformJsonText, DocumentsReadWithoutRecursion) {
  // This overload has no limit of 1000 levels: a million nested arrays must be read, which would
  // exhaust the stack of a recursive parser. Malformed text is still refused.
  rapidjson::Document document;
  EXPECT_TRUE(JsonText::Read("{\"a\": " + NestedArrays(1000000) + "}", document));
  EXPECT_TRUE(document.IsObject());
  EXPECT_FALSE(JsonText::Read("{\"a\": [}", document));
}

}  // namespace
