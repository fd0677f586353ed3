// The aspect JSON the importer writes: first name wins, text escaped, every
// value read back as the same value of the same JSON type.
#include <gtest/gtest.h>
#include <json/json.h>

#include <cmath>
#include <limits>
#include <sstream>

#include "Host/Ifc/IfcAspectProperties.h"

namespace {

// A failed parse is recorded without ending the test and prints the offending text; the caller
// goes on with whatever the value then holds.
Json::Value ReadBack(std::string const& text) {
  Json::Value value;
  std::istringstream in(text);
  std::string errors;
  EXPECT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &value, &errors)) << errors << "\n" << text;
  return value;
}

TEST(IfcAspectPropertiesTest, FirstValueOfANameIsKept) {
  IfcAspectProperties properties;
  EXPECT_TRUE(properties.Add("FireRating", std::string("F90")));
  // Both refusals, a repeated name and an empty one, must also leave the text compared below
  // unchanged.
  EXPECT_FALSE(properties.Add("FireRating", std::string("F30")));
  EXPECT_FALSE(properties.Add("", std::string("nameless")));
  EXPECT_EQ(properties.ToJsonText(), R"({"FireRating":"F90"})");
}

TEST(IfcAspectPropertiesTest, ValuesReadBackExactly) {
  // The name serves as the JSON key too, so keys are tested for escaping as well. 3.0 must be
  // written so that it still parses as a real, and -9007199254740993 is -(2^53 + 1), which a
  // double cannot hold. The unicode literal is split before "e" because the hex escape would
  // otherwise take that letter as another digit.
  struct Case {
    char const* name;
    IfcValue value;
  } const cases[] = {
      {"quote \" and backslash \\", std::string("say \"hi\" \\ C:\\Temp")},
      {"control", std::string("line\nbreak\ttab\x01")},
      {"unicode \xC3\xBC", std::string("Gr\xC3\xB6\xC3\x9F" "e \xF0\x9F\x98\x80")},
      {"tenth", 0.1},
      {"whole real", 3.0},
      {"tiny", 1.25e-300},
      {"huge", -1.7976931348623157e308},
      {"negative zero", -0.0},
      {"integer", int64_t(-9007199254740993)},
      {"yes", true},
      {"no", false},
  };
  IfcAspectProperties properties;
  for (Case const& c : cases) properties.Add(c.name, c.value);
  Json::Value const read = ReadBack(properties.ToJsonText());
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(read.isMember(c.name));
    Json::Value const& v = read[c.name];
    if (auto const* text = std::get_if<std::string>(&c.value)) {
      EXPECT_EQ(v.asString(), *text);
    } else if (auto const* real = std::get_if<double>(&c.value)) {
      EXPECT_EQ(v.type(), Json::realValue) << "a real must stay a real";
      EXPECT_EQ(v.asDouble(), *real);
      // -0.0 == 0.0 holds, so only the sign bit shows whether the minus survived.
      EXPECT_EQ(std::signbit(v.asDouble()), std::signbit(*real));
    } else if (auto const* integer = std::get_if<int64_t>(&c.value)) {
      EXPECT_EQ(v.type(), Json::intValue);
      EXPECT_EQ(v.asInt64(), *integer);
    } else {
      EXPECT_EQ(v, Json::Value(std::get<bool>(c.value)));
    }
  }
}

// JSON has no spelling for infinity or NaN; null keeps the name present and the text parseable.
TEST(IfcAspectPropertiesTest, NonFiniteRealsBecomeNull) {
  IfcAspectProperties properties;
  properties.Add("inf", std::numeric_limits<double>::infinity());
  properties.Add("nan", std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(properties.ToJsonText(), R"({"inf":null,"nan":null})");
}

}  // namespace
