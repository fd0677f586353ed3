// The advanced-search parser: expressions and infos formed from query sets,
// refusals of malformed queries, and values that stay literals whatever they hold.
#include <gtest/gtest.h>

#include "Clustrel/host/Seekwell.h"
#include "Host/QoPresentation/Expression.h"

namespace {

// The parsed expression, or null when the engine refuses the text.
PresentationEngine::ExpressionCPtr Parsed(std::string_view text) {
  // The pointer starts null and the result of Parse is dropped, so null is a caller's only sign of
  // refusal and has to be tested before use.
  PresentationEngine::ExpressionCPtr expression;
  (void)PresentationEngine::Expression::Parse(text, expression);
  return expression;
}

// An unreadable text marks the test as failed, with the reader's message, but the function still
// returns whatever value it has: it is not void, so it can use EXPECT_TRUE but not ASSERT_TRUE.
Json::Value Parse(char const* text) {
  Json::Value value;
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  std::string const s(text);
  EXPECT_TRUE(reader->parse(s.data(), s.data() + s.size(), &value, &errors)) << errors << " in " << text;
  return value;
}

// A null value leaves the "Value" key out, which the IsNull case relies on. An explicit JSON null
// cannot be built here, so the malformed table writes that one as raw JSON.
Json::Value Query(char const* cls, char const* property, char const* op, Json::Value value,
                  char const* logical = "And") {
  Json::Value query(Json::objectValue);
  query["QoClass"]["QoClassName"] = cls;
  query["QoProperty"]["QoPropertyName"] = property;
  query["Operator"] = op;
  if (!value.isNull()) query["Value"] = value;
  query["Condition"]["LogicalValue"] = logical;
  return query;
}

struct Formed {
  // -1 is unlike the 0 that the tests take for success, so a status nobody wrote cannot pass for a
  // valid one.
  int status = -1;
  Utf8String expression;
  std::vector<Seekwell::QueryInfo> infos;
};

// One full run: a new parser takes the queries in the order given and forms the expression once.
// AddJsonQuery is called for malformed queries too, since a refusal is read only from the status
// of FormQoExpression.
Formed Form(std::vector<Json::Value> const& queries) {
  Seekwell::AdvancedSearchQueryParser parser;
  for (Json::Value const& query : queries) parser.AddJsonQuery(query);
  Formed formed;
  Seekwell::PresentationRulesQueryInfos infos;
  formed.status = parser.FormQoExpression(formed.expression, infos);
  formed.infos = infos.GetAllInfos();
  return formed;
}

TEST(SeekwellParserTest, EachOperatorFormsItsComparison) {
  struct Case {
    char const* op;
    Json::Value value;
    char const* expected;
  };
  Case const cases[] = {
      {"Equal", "L1", R"(this.Level = "L1")"},
      {"NotEqual", "L1", R"(this.Level <> "L1")"},
      {"Less", 2.5, "this.Level < 2.5"},
      {"Greater", Json::Int64(3), "this.Level > 3"},
      {"LessOrEqual", Json::UInt64(18446744073709551615ULL), "this.Level <= 18446744073709551615"},
      {"GreaterOrEqual", -1e21, "this.Level >= -1e+21"},
      {"Like", "L%", R"(this.Level like "L%")"},
      {"Contains", "a%b_c\\", R"(this.Level like "%a\%b\_c\\%")"},
      {"StartsWith", "L", R"(this.Level like "L%")"},
      {"Contains", 12, R"(this.Level like "%12%")"},
      {"Equal", true, "this.Level = TRUE"},
      {"IsNull", Json::Value(), "this.Level = NULL"},
      {"IsNotNull", "ignored", "this.Level <> NULL"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.op);
    Formed const formed = Form({Query("ConstructionPartInfo", "Level", c.op, c.value)});
    ASSERT_EQ(Seekwell::QUERY_VALIDATION_Valid, formed.status);
    EXPECT_EQ(c.expected, formed.expression);
    EXPECT_TRUE(Parsed(formed.expression)) << "the engine cannot read it";
  }
}

// A query's connective stands between it and the query before it. Here "Or" of Level has nothing
// before it and vanishes, "And" of Zone joins the first two, and "Or" of Height joins the third.
TEST(SeekwellParserTest, QueriesJoinByTheirConnectiveAndTheFirstConnectiveIsIgnored) {
  Formed const formed = Form({Query("ConstructionPartInfo", "Level", "Equal", "L1", "Or"),
                              Query("ConstructionPartInfo", "Zone", "Equal", "North", "And"),
                              Query("ConstructionPartInfo", "Height", "Greater", 3, "Or")});
  ASSERT_EQ(0, formed.status);
  EXPECT_EQ(R"((this.Level = "L1") AND (this.Zone = "North") OR (this.Height > 3))", formed.expression);
}

TEST(SeekwellParserTest, InfosListEachClassOnceInTheOrderFirstNamed) {
  Json::Value all = Query("AllClasses", "Level", "Equal", "L2");
  // With the class name "AllClasses" the classes come from this list. One name has its schema
  // prefix and one does not, and ConstructionPartInfo was already named by the first query, so the
  // four names given yield three infos.
  all["QoProperty"]["AllClasses"] = Parse(R"([{"QoClassName": "SystemComponentAssemblyInfo"},
                                              {"QoClassName": "voDesignData:ConstructionPartInfo"}])");
  Formed const formed = Form({Query("voDesignData:ConstructionPartInfo", "Zone", "Equal", "North"), all,
                              Query("ConstructionComponentAssemblyInfo", "Status", "Equal", "Planned")});
  ASSERT_EQ(0, formed.status);
  ASSERT_EQ(3u, formed.infos.size());
  EXPECT_EQ("ConstructionPlanning:ConstructionPart", formed.infos[0].GetInstanceClassNames());
  EXPECT_EQ("voDesignData:ConstructionPartInfo", formed.infos[0].GetRelatedClassName());
  EXPECT_EQ("ConstructionPlanning:ConstructionAssembly", formed.infos[1].GetInstanceClassNames());
  EXPECT_EQ("voDesignData:SystemComponentAssemblyInfo", formed.infos[1].GetRelatedClassName());
  EXPECT_EQ("voDesignData:ConstructionComponentAssemblyInfo", formed.infos[2].GetRelatedClassName());
  for (Seekwell::QueryInfo const& info : formed.infos)
    EXPECT_EQ("SorkCore:ElementOwnsUniqueAspect", info.GetRelationshipName());
}

TEST(SeekwellParserTest, MalformedQueriesAreRefusedWithEmptyResults) {
  struct Case {
    char const* query;
    int expected;
  };
  // A name of the wrong JSON type, such as 7, counts as missing, while one that is there but
  // empty, or holds a line feed or a quote, is a bad name. The raw strings keep \n for the JSON
  // reader, so that property name really holds a line feed. An empty "AllClasses" list is a
  // missing class, an absent operator an unknown one.
  Case const cases[] = {
      {R"([1, 2])", Seekwell::QUERY_VALIDATION_NotAnObject},
      {R"("text")", Seekwell::QUERY_VALIDATION_NotAnObject},
      {R"({"QoProperty": {"QoPropertyName": "Level"}, "Operator": "Equal", "Value": "L1"})",
       Seekwell::QUERY_VALIDATION_MissingClass},
      {R"({"QoClass": {}, "QoProperty": {"QoPropertyName": "Level"}, "Operator": "Equal", "Value": "L1"})",
       Seekwell::QUERY_VALIDATION_MissingClass},
      {R"({"QoClass": {"QoClassName": 7}, "QoProperty": {"QoPropertyName": "Level"}, "Operator": "Equal", "Value": 1})",
       Seekwell::QUERY_VALIDATION_MissingClass},
      {R"({"QoClass": {"QoClassName": "ConstructionPartInfo"}, "Operator": "Equal", "Value": "L1"})",
       Seekwell::QUERY_VALIDATION_MissingProperty},
      {R"({"QoClass": {"QoClassName": "ConstructionPartInfo"}, "QoProperty": "Level", "Operator": "Equal", "Value": 1})",
       Seekwell::QUERY_VALIDATION_MissingProperty},
      {R"({"QoClass": {"QoClassName": "ConstructionPartInfo"}, "QoProperty": {"QoPropertyName": ""},
           "Operator": "Equal", "Value": "L1"})",
       Seekwell::QUERY_VALIDATION_BadName},
      {R"({"QoClass": {"QoClassName": "ConstructionPartInfo"}, "QoProperty": {"QoPropertyName": "a\nb"},
           "Operator": "Equal", "Value": "L1"})",
       Seekwell::QUERY_VALIDATION_BadName},
      {R"({"QoClass": {"QoClassName": "Part\"Info"}, "QoProperty": {"QoPropertyName": "Level"}, "Operator": "Equal", "Value": 1})",
       Seekwell::QUERY_VALIDATION_BadName},
      {R"({"QoClass": {"QoClassName": "TextAnnotation"}, "QoProperty": {"QoPropertyName": "Level"}, "Operator": "Equal", "Value": 1})",
       Seekwell::QUERY_VALIDATION_UnknownClass},
      {R"({"QoClass": {"QoClassName": "AllClasses"}, "QoProperty": {"QoPropertyName": "Level", "AllClasses": []},
           "Operator": "Equal", "Value": "L1"})",
       Seekwell::QUERY_VALIDATION_MissingClass},
      {R"({"QoClass": {"QoClassName": "ConstructionPartInfo"}, "QoProperty": {"QoPropertyName": "Level"}, "Operator": "Between", "Value": 1})",
       Seekwell::QUERY_VALIDATION_UnknownOperator},
      {R"({"QoClass": {"QoClassName": "ConstructionPartInfo"}, "QoProperty": {"QoPropertyName": "Level"}, "Value": 1})",
       Seekwell::QUERY_VALIDATION_UnknownOperator},
      {R"({"QoClass": {"QoClassName": "ConstructionPartInfo"}, "QoProperty": {"QoPropertyName": "Level"}, "Operator": "Equal"})",
       Seekwell::QUERY_VALIDATION_BadValue},
      {R"({"QoClass": {"QoClassName": "ConstructionPartInfo"}, "QoProperty": {"QoPropertyName": "Level"}, "Operator": "Equal",
           "Value": {"nested": 1}})",
       Seekwell::QUERY_VALIDATION_BadValue},
      {R"({"QoClass": {"QoClassName": "ConstructionPartInfo"}, "QoProperty": {"QoPropertyName": "Level"}, "Operator": "Contains",
           "Value": null})",
       Seekwell::QUERY_VALIDATION_BadValue},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.query);
    // The bad query comes second, so what the good one formed must not leak out.
    Formed const formed = Form({Query("ConstructionPartInfo", "Zone", "Equal", "North"), Parse(c.query)});
    EXPECT_EQ(c.expected, formed.status);
    EXPECT_TRUE(formed.expression.empty());
    EXPECT_TRUE(formed.infos.empty());
  }
  EXPECT_EQ(Seekwell::QUERY_VALIDATION_NoQueries, Form({}).status);
}

// An aspect with one property, for evaluating formed expressions.
class OneProperty : public PresentationEngine::ExprObject, public PresentationEngine::ExprScope {
 public:
  explicit OneProperty(PresentationEngine::ExprValue value) : m_value(std::move(value)) {}
  PresentationEngine::ExprValue GetMember(std::string_view name) const override {
    // The formed text says Zone, yet the comparison is with zone: the engine asks for members by
    // their lower-case names. A value under "Zone" would never be found.
    return name == "zone" ? m_value : PresentationEngine::ExprValue();
  }
  PresentationEngine::ExprValue ResolveName(std::string_view name) const override {
    // The scope and the aspect are one object, so this leads straight back to GetMember. The value
    // is made from the object's address, so the object has to outlive the evaluation.
    return name == "this" ? PresentationEngine::ExprValue::Object(this) : PresentationEngine::ExprValue();
  }
  PresentationEngine::ExprValue CallFunction(std::string_view,
                                             std::vector<PresentationEngine::ExprValue> const&) const override {
    return {};
  }

 private:
  PresentationEngine::ExprValue m_value;
};

bool Matches(Utf8String const& expression, Utf8String const& zone) {
  auto const parsed = Parsed(expression);
  // A refused expression also returns false, so without this check it would pass every
  // EXPECT_FALSE made on the result.
  EXPECT_TRUE(parsed) << expression;
  return parsed && parsed->IsTrue(OneProperty(PresentationEngine::ExprValue::Text(zone)));
}

TEST(SeekwellParserTest, ValuesStayLiteralsWhateverTheyHold) {
  // Pasted between quotes without escaping, the third value would give this.Zone = "" OR this.Zone
  // <> "", which is true for every zone that is not empty. The EXPECT_FALSE on "x" plus the value
  // would catch it.
  char const* const hostile[] = {
      R"(M&E)", R"(say "hi")", R"(" OR this.Zone <> ")", R"(a < b > c)", R"(it's)", R"(50%_off\)", "this side", "",
  };
  for (char const* value : hostile) {
    SCOPED_TRACE(value);
    auto formed = [&](char const* op) { return Form({Query("ConstructionPartInfo", "Zone", op, value)}).expression; };
    Utf8String const text(value);
    EXPECT_TRUE(Matches(formed("Equal"), text));
    EXPECT_FALSE(Matches(formed("Equal"), "x" + text));
    EXPECT_TRUE(Matches(formed("Contains"), "x" + text + "x"));
    EXPECT_TRUE(Matches(formed("StartsWith"), text + "tail"));
    // Every text starts with the empty text, so for the empty value "x" would rightly match.
    if (!text.empty()) {
      EXPECT_FALSE(Matches(formed("StartsWith"), "x" + text));
    }
    // NotEqual with the same value is false: the value did not break out of its quotes.
    EXPECT_FALSE(Matches(Form({Query("ConstructionPartInfo", "Zone", "NotEqual", value)}).expression, value));
  }
  // Wildcards of the value are literal in Contains.
  EXPECT_FALSE(Matches(Form({Query("ConstructionPartInfo", "Zone", "Contains", "50%_off")}).expression, "50abcdoff"));
  Utf8String const longValue(200000, 'q');
  Formed const formed = Form({Query("ConstructionPartInfo", "Zone", "Equal", longValue)});
  ASSERT_EQ(0, formed.status);
  EXPECT_TRUE(Matches(formed.expression, longValue));
}

// Imported properties have names such as "Surface treatment": such a name is
// one bracketed member, whatever it holds.
TEST(SeekwellParserTest, PropertyNamesThatAreNotIdentifiersStayOneMember) {
  struct Case {
    char const* name;
    char const* expected;
  };
  // Inside the brackets a closing bracket is doubled. Without that the third name would end its
  // member early and read as [Zone] = "x" OR [Zone] = "x", two comparisons instead of one.
  Case const cases[] = {
      {"Surface treatment", R"(this.[Surface treatment] = "x")"},
      {"a]b", R"(this.[a]]b] = "x")"},
      {"Zone] = \"x\" OR [Zone", R"(this.[Zone]] = "x" OR [Zone] = "x")"},
      {"Level = 1 OR this.Zone", R"(this.[Level = 1 OR this.Zone] = "x")"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    Formed const formed = Form({Query("ConstructionPartInfo", c.name, "Equal", "x")});
    ASSERT_EQ(0, formed.status);
    EXPECT_EQ(c.expected, formed.expression);
    auto const parsed = Parsed(formed.expression);
    ASSERT_TRUE(parsed);
    std::set<Utf8String> names;
    parsed->CollectMemberNames(names);
    // The set must hold exactly the name as given: the engine turns ]] back into ] and keeps the
    // case, and a name that had split would show up as other entries.
    EXPECT_EQ((std::set<Utf8String>{c.name}), names);
  }
}

TEST(SeekwellParserTest, ACopiedParserKeepsItsQueries) {
  Seekwell::AdvancedSearchQueryParser parser;
  parser.AddJsonQuery(Query("ConstructionPartInfo", "Zone", "Equal", "North"));
  // The copy is taken between the two additions. If it shared its queries with the original, the
  // Level query added afterwards would show up in the copy's expression.
  Seekwell::AdvancedSearchQueryParser copy(parser);
  parser.AddJsonQuery(Query("ConstructionPartInfo", "Level", "Equal", "L1"));
  Utf8String expression;
  Seekwell::PresentationRulesQueryInfos infos;
  ASSERT_EQ(0, copy.FormQoExpression(expression, infos));
  EXPECT_EQ(R"(this.Zone = "North")", expression);
}

}  // namespace
