// The one-pass scan of a plain aspect text keeps what the full parse keeps:
// texts, numbers (integers and decimals), booleans, nulls, repeated and missing
// names, spaces anywhere JSON allows them; every text it is not sure of
// (escapes, nested values, long or exponent numbers, malformed texts) is left
// to the full parse, so reading any text answers as the full parse does.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "Host/QoPresentation/AspectProperties.h"

using PresentationEngine::AspectProperties;
using PresentationEngine::ExprValue;

namespace {

// Past 63 bytes, names are told apart by their bytes only.
std::string const LongName(70, 'n');
PresentationEngine::KeptNames const Kept({"Height", "Level", "Weight", "Zone", "LevelName", LongName});

// Exactly the same value: kind, integer or not, the double's bits, the text's bytes.
void ExpectSameValue(ExprValue const& got, ExprValue const& want) {
  ASSERT_EQ(got.GetKind(), want.GetKind());
  switch (want.GetKind()) {
    case ExprValue::Kind::Bool:
      EXPECT_EQ(got.GetBool(), want.GetBool());
      break;
    case ExprValue::Kind::Number: {
      EXPECT_EQ(got.IsInteger(), want.IsInteger());
      if (want.IsInteger()) {
        EXPECT_EQ(got.GetInteger(), want.GetInteger());
      } else {
        double const a = got.GetNumber(), b = want.GetNumber();
        EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << a << " vs " << b;
      }
      break;
    }
    case ExprValue::Kind::Text:
      EXPECT_EQ(got.GetText(), want.GetText());
      break;
    default:
      break;
  }
}

void ExpectSameProperties(AspectProperties const& got, AspectProperties const& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(want[i].first);
    EXPECT_EQ(got[i].first, want[i].first);
    ExpectSameValue(got[i].second, want[i].second);
  }
}

struct Case {
  char const* what;
  std::string text;
  bool plain;  // the scan must read it (else it must leave it)
};

}  // namespace

// An object of count members named Level, valued 0, 1, ...
std::string RepeatedLevels(int count) {
  std::string text = "{";
  for (int i = 0; i < count; ++i) text += (i ? ",\"Level\":" : "\"Level\":") + std::to_string(i);
  return text + "}";
}

TEST(AspectPropertiesTest, ReadingAnswersAsTheFullParseAndTheScanTakesOnlyPlainTexts) {
  using namespace std::string_literals;
  Case const cases[] = {
      {"the host's own shape",
       R"({"Name":"Beam 1.1","Level":"L1","Zone":"North","Status":"Planned","Material":"Steel","Weight":12.5,"Height":3})",
       true},
      {"spaces wherever JSON allows them", " \n{ \"Level\" : \"L2\" ,\t\"Zone\":\"South\" }\r\n", true},
      {"empty object", "{}", true},
      {"empty object with a space", "{ }", true},
      {"no kept name", R"({"Name":"x","Other":1})", true},
      {"null", R"({"Level":null,"Zone":"East"})", true},
      {"booleans", R"({"Level":true,"Zone":false})", true},
      {"empty text", R"({"Level":""})", true},
      {"integers", R"({"Level":0,"Zone":-0,"Weight":-5,"Height":123456789012345})", true},
      {"decimals", R"({"Level":2.75,"Zone":-0.5,"Weight":0.1,"Height":1.0})", true},
      {"decimal of fifteen digits", R"({"Level":3.14159265358979,"Zone":0.00000000000001})", true},
      {"negative zero decimal", R"({"Level":-0.0})", true},
      {"repeated name", R"({"Level":"L1","Zone":"N","Level":"L2"})", true},
      {"sixteen kept members", RepeatedLevels(16), true},
      {"seventeen kept members", RepeatedLevels(17), false},
      {"bytes past ASCII", "{\"Level\":\"\xc3\xa9t\xc3\xa9\",\"Zone\":\"\xe2\x82\xac\"}", true},
      {"kept name in a value only", R"({"Name":"Level","Other":"Zone"})", true},
      {"name differing in case", R"({"level":"L1","LEVEL":"L2"})", true},
      {"names as long as kept ones", R"({"Leval":"x","Zona":"y","Level":"L1","LevelNam_":1})", true},
      {"long names", "{\"" + std::string(65, 'n') + "\":1,\"" + LongName + "\":2,\"" + std::string(71, 'n') + "\":3}",
       true},
      {"sixteen-digit integer", R"({"Level":1234567890123456})", false},
      {"integer past int64", R"({"Level":12345678901234567890})", false},
      {"integer past uint64", R"({"Level":123456789012345678901234567890})", false},
      {"sixteen-digit decimal", R"({"Level":0.1234567890123456})", false},
      {"exponent", R"({"Level":1e3,"Zone":2.5E-3})", false},
      {"exponent past double", R"({"Level":1e400})", false},
      {"escaped quote in a kept text", R"({"Level":"a\"b"})", false},
      {"escape in a text not kept", R"({"Name":"x\\y","Level":"L1"})", false},
      {"unicode escapes", R"({"Level":"\u00e9t\u00e9","Zone":"\ud83d\ude00"})", false},
      {"lone surrogate escape", R"({"Level":"\ud83d"})", false},
      {"escaped name", R"({"L\u0065vel":"L3"})", false},
      {"nested object not kept", R"({"Extra":{"Level":"inner"},"Level":"L1"})", false},
      {"nested object kept", R"({"Level":{"a":1},"Zone":"N"})", false},
      {"array kept", R"({"Level":[1,2],"Zone":"N"})", false},
      {"array not kept", R"({"Tags":["a","b"],"Zone":"N"})", false},
      {"not an object: array", "[1]", false},
      {"not an object: text", "\"Level\"", false},
      {"not an object: number", "5", false},
      {"nothing", "", false},
      {"spaces only", "  ", false},
      {"trailing comma", R"({"Level":"L1",})", false},
      {"something after the object", R"({"Level":"L1"} x)", false},
      {"two objects", R"({"Level":"L1"}{})", false},
      {"missing colon", R"({"Level" "L1"})", false},
      {"missing comma", R"({"Level":"L1" "Zone":"N"})", false},
      {"unterminated text", R"({"Level":"L1)", false},
      {"unterminated object", R"({"Level":"L1")", false},
      {"leading zero", R"({"Level":01})", false},
      {"decimal point without digits", R"({"Level":1.})", false},
      {"point first", R"({"Level":.5})", false},
      {"plus sign", R"({"Level":+1})", false},
      {"minus alone", R"({"Level":-})", false},
      {"cut literal", R"({"Level":tru})", false},
      {"literal run on", R"({"Level":truex})", false},
      {"true misspelt", R"({"Level":trux})", false},
      {"false misspelt", R"({"Level":fals0})", false},
      {"null misspelt", R"({"Level":nulx})", false},
      {"capital literal", R"({"Level":True})", false},
      {"name not a text", R"({Level:"L1"})", false},
      {"single quotes", R"({'Level':'L1'})", false},
      {"raw tab in a text", "{\"Level\":\"a\tb\"}", false},
      {"byte order mark", "\xef\xbb\xbf{\"Level\":\"L1\"}", false},
      {"zero byte after the object", "{\"Level\":\"L1\"}\0x"s, false},
      {"comment", "{\"Level\":\"L1\" /* c */}", false},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    AspectProperties parsed, read, scanned = {{"before", ExprValue::Integer(7)}};
    bool const parsedOk = PresentationEngine::ParseAspect(c.text, Kept, parsed);
    bool const readOk = PresentationEngine::ReadAspectProperties(c.text, Kept, read);
    EXPECT_EQ(readOk, parsedOk);
    ExpectSameProperties(read, parsed);

    bool const scannedOk = PresentationEngine::ScanPlainAspect(c.text, Kept, scanned);
    EXPECT_EQ(scannedOk, c.plain);
    // The scan appends to what was there, or leaves it as it was.
    ASSERT_GE(scanned.size(), 1u);
    EXPECT_EQ(scanned.front().first, "before");
    scanned.erase(scanned.begin());
    if (scannedOk) {
      EXPECT_TRUE(parsedOk);
      ExpectSameProperties(scanned, parsed);
    } else {
      EXPECT_TRUE(scanned.empty());
    }
  }
}

// Decimals and integers of every length the scan takes, with the point
// anywhere: each the very double (or integer) the full parse reads.
TEST(AspectPropertiesTest, ScannedNumbersAreTheFullParsesNumbers) {
  std::mt19937_64 random(16);
  for (int n = 0; n < 20000; ++n) {
    int const digits = 1 + int(random() % 15);
    std::string number = random() % 2 ? "-" : "";
    std::string mantissa;
    for (int i = 0; i < digits; ++i) mantissa += char('0' + random() % 10);
    if (digits > 1 && mantissa[0] == '0') mantissa[0] = char('1' + random() % 9);
    int const point = int(random() % digits);  // 0: an integer
    if (point == 0) {
      number += mantissa;
    } else {
      // Digits before the point (a single 0 when there are none) and after it.
      std::string const whole = mantissa.substr(0, size_t(digits - point));
      number += (whole.empty() ? "0" : whole) + "." + mantissa.substr(size_t(digits - point));
      if (whole.empty() && digits == 15) continue;  // sixteen digits with the 0
    }
    std::string const text = "{\"Weight\":" + number + "}";
    SCOPED_TRACE(text);
    AspectProperties parsed, scanned;
    ASSERT_TRUE(PresentationEngine::ParseAspect(text, Kept, parsed));
    ASSERT_TRUE(PresentationEngine::ScanPlainAspect(text, Kept, scanned));
    ExpectSameProperties(scanned, parsed);
  }
}
