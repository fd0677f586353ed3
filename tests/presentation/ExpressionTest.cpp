// The expression language of the rule sets: what parses, what is refused, and
// how comparisons, NULL, like patterns and logic evaluate.
#include <gtest/gtest.h>

#include <map>

#include "Host/QoPresentation/Expression.h"

namespace {

using PresentationEngine::CompareOp;
using PresentationEngine::Expression;
using PresentationEngine::ExprObject;
using PresentationEngine::ExprScope;
using PresentationEngine::ExprValue;
using PresentationEngine::ExpressionCPtr;

// The parsed expression, or null when the text is refused.
ExpressionCPtr Parsed(std::string_view text) {
  // Stays null when the text is refused. The status is dropped, so callers learn of a refusal from
  // the null pointer alone and must check it before use.
  ExpressionCPtr expression;
  (void)Expression::Parse(text, expression);
  return expression;
}

// An object whose members are a fixed map; counts how often it is asked.
class MapObject : public ExprObject {
 public:
  std::map<std::string, ExprValue> members;
  // What the object stands for when it is compared as a whole; left unset it is NULL.
  ExprValue scalar;
  // Mutable because GetMember is const and the scope is const in the tests, which still reset the
  // counter between texts.
  mutable int reads = 0;
  // The lookup is exact and the keys are lower case, so this.UserLabel finds "userlabel" only
  // because the expression hands over names already folded. The same holds for bracketed names:
  // this.[AND] must arrive as "and". An unknown name gives NULL, not an error.
  ExprValue GetMember(std::string_view name) const override {
    ++reads;
    auto const found = members.find(std::string(name));
    return found == members.end() ? ExprValue() : found->second;
  }
  // Only the first argument decides, and only when there are exactly two; the schema name is not
  // looked at. Any other call gives NULL.
  ExprValue CallMethod(std::string_view name, std::vector<ExprValue> const& args) const override {
    if (name == "isofclass" && args.size() == 2) return ExprValue::Bool(args[0].ToText() == "CustomGroup");
    return ExprValue();
  }
  ExprValue AsScalar() const override { return scalar; }
};

// The names the test expressions can see: this and parent, two objects whose members and scalars
// the expected values below are worked out from. Changing a value here changes what those cases
// mean, and adding a name can break the cases that rely on unknown names being NULL.
class TestScope : public ExprScope {
 public:
  TestScope() {
    // The member "parent" holds the address of this scope's own parent object, which is filled in
    // only further down. A copied scope would therefore still lead to the parent of the original.
    self.members = {{"userlabel", ExprValue::Text("Beam 1.1")},
                    {"height", ExprValue::Integer(3)},
                    {"weight", ExprValue::Number(480.5)},
                    {"level", ExprValue::Text("2")},
                    {"name", ExprValue::Text("Wall \"A\"")},
                    {"parent", ExprValue::Object(&parent)},
                    {"flag", ExprValue::Bool(true)},
                    {"surface treatment", ExprValue::Text("Painted")},
                    {"a]b", ExprValue::Integer(1)},
                    {"and", ExprValue::Integer(2)}};
    // Unlike the parent's 7, so that this = 11 and this.Parent = 7 can each succeed only with the
    // right object.
    self.scalar = ExprValue::Integer(11);
    parent.members = {{"id", ExprValue::Integer(7)}};
    parent.scalar = ExprValue::Integer(7);
  }
  // Info, ThisNode and the like come out as NULL here, and a member read from NULL is NULL again.
  ExprValue ResolveName(std::string_view name) const override {
    if (name == "this") return ExprValue::Object(&self);
    if (name == "parent") return ExprValue::Object(&parent);
    return ExprValue();
  }
  // The function name arrives in lower case, while the argument keeps the case it was written in.
  // A setting other than itemLabel is NULL, and like against NULL is false.
  ExprValue CallFunction(std::string_view name, std::vector<ExprValue> const& args) const override {
    if (name == "getsettingvalue" && !args.empty() && args[0].ToText() == "itemLabel")
      return ExprValue::Text("%beam 1%");
    return ExprValue();
  }

  MapObject self, parent;
};

TEST(ExpressionTest, EvaluatesComparisonsLogicAndNull) {
  struct Case {
    char const* text;
    bool expected;
  };
  // NULL differs from 0, so Missing <> 0 holds, yet it has no place below or above a number:
  // Missing < 1 is false. Level is the text "2": against the number 2 it is equal, but against the
  // text "10" it is not less, since the byte '2' comes after '1'. NOT binds tighter than OR: with
  // Flag true and Height 3, NOT Flag OR Height = 3 is false OR true, hence true, and the brackets
  // turn it false.
  Case const cases[] = {
      {R"(this.UserLabel = "Beam 1.1")", true},
      {R"(this.userlabel = "beam 1.1")", false},  // names ignore case, texts do not
      {"this.Height > 2 ANDALSO this.Weight <= 480.5", true},
      {"this.Height >= 3.5", false},
      {"this.Height = 3.0", true},
      {"this.Height <> 3", false},
      {"this.Height != 4", true},
      {"this.Level = 2", true},  // a text that reads as a number meets a number as one
      {R"(this.Level = "2")", true},
      {R"(this.Level < "10")", false},  // two texts compare byte by byte
      {"this.Weight > -1e3", true},
      {"this.Missing = NULL", true},
      {"this.Missing <> NULL", false},
      {"this.UserLabel <> NULL", true},
      {"this.Missing = 0", false},
      {"this.Missing <> 0", true},
      {"this.Missing < 1", false},
      {"NULL = NULL", true},
      {R"(this.Name = "Wall ""A""")", true},
      {"this.Name = 'Wall \"A\"'", true},
      {"this.Parent.Id = parent.Id", true},
      {"this.Parent = 7", true},  // an object compares as what it stands for
      {"this = 11", true},
      {"this.Flag", true},
      {"this.Flag = TRUE", true},
      {"NOT this.Flag OR this.Height = 3", true},
      {"NOT (this.Flag OR this.Height = 3)", false},
      {"this.Height = 1 OR this.Height = 2 AND this.Height = 3", false},  // AND binds tighter
      {"(this.Height = 1 OR this.Height = 3) AND this.Flag", true},
      {"this.Height = 3 orelse this.Missing.Deeper = 1", true},
      {"this.Missing.Deeper = NULL", true},
      {R"(this.UserLabel like GetSettingValue("itemLabel"))", true},
      {R"(this.UserLabel like GetSettingValue("other"))", false},
      {R"(this.IsOfClass("CustomGroup", "ConstructionPlanning"))", true},
      {R"(ThisNode.IsInstanceNode AndAlso this.Height = 3)", false},  // unknown names are NULL
      {R"(this.[Surface treatment] = "Painted")", true},
      {"this.[a]]b] = 1 AND this.[AND] = 2", true},
      {"12", true},
      {"0", false},
      {R"("text")", false},
  };
  TestScope const scope;
  for (Case const& c : cases) {
    SCOPED_TRACE(c.text);
    auto const expression = Parsed(c.text);
    // A null expression must not reach IsTrue. The assertion leaves the whole test, so the cases
    // after a refused text do not run.
    ASSERT_TRUE(expression);
    EXPECT_EQ(c.expected, expression->IsTrue(scope));
  }
}

TEST(ExpressionTest, AndAlsoAndOrElseStopAtTheFirstDecidingSide) {
  TestScope const scope;
  // Height is 3, so the left side is false for ANDALSO and true for ORELSE, which settles both.
  // Reading Weight as well would make the count 2.
  for (char const* text : {"this.Height = 1 ANDALSO this.Weight = 2", "this.Height = 3 ORELSE this.Weight = 2"}) {
    SCOPED_TRACE(text);
    // The scope is shared by both texts, so reads of the first would otherwise add to the second.
    scope.self.reads = 0;
    Parsed(text)->Evaluate(scope);
    EXPECT_EQ(1, scope.self.reads);
  }
}

TEST(ExpressionTest, RefusesTextsThatAreNotExpressions) {
  // A minus belongs to a number only: -1e3 is accepted elsewhere, while "- this" is refused. Text
  // left over after a complete expression is refused too, as in "this.Height = 3 this.Weight".
  char const* const bad[] = {
      "",
      "   ",
      "this.",
      "this.Height =",
      "= 3",
      "(this.Height = 3",
      "this.Height = 3)",
      R"("unterminated)",
      "this.Height = = 3",
      "AND",
      "this.Height = 3 AND",
      "NOT",
      "f(1,",
      "f(1 2)",
      "this.Height @ 3",
      "this..x",
      "this.Height = 3 this.Weight",
      "- this",
      "a.b(",
      "this.x = 1 OR OR this.y = 2",
  };
  for (char const* text : bad) {
    SCOPED_TRACE(text);
    ExpressionCPtr expression;
    HostStatus const status = Expression::Parse(text, expression);
    EXPECT_FALSE(expression);
    // A refusal has to say why; a null expression alone is not enough.
    EXPECT_FALSE(status.Message().empty());
  }
}

TEST(ExpressionTest, LikeMatchesPatternsLetterCaseAside) {
  struct Case {
    char const* text;
    char const* pattern;
    bool expected;
  };
  // C++ halves the backslashes first: the pattern "50\\%" is 50\%, where the backslash makes the
  // percent sign literal, so it matches "50%" and not "500". An unescaped % also matches nothing
  // at all, whereas _ needs exactly one character.
  Case const cases[] = {
      {"Beam 1.1", "%beam%", true},
      {"Beam 1.1", "Beam 1._", true},
      {"Beam 1.1", "Beam _", false},
      {"Beam 1.1", "%", true},
      {"", "%", true},
      {"", "_", false},
      {"abc", "a%c", true},
      {"abc", "a%b", false},
      {"aXbXc", "%x%x%", true},
      {"50%", "50\\%", true},
      {"500", "50\\%", false},
      {"a_b", "a\\_b", true},
      {"axb", "a\\_b", false},
      {"back\\slash", "back\\\\slash", true},
      {"\xC3\xA9t\xC3\xA9", "_t_", true},  // _ is one character, not one byte
      {"Ma\xC3\xAFs", "%\xC3\xAF%", true},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " like " + c.pattern);
    EXPECT_EQ(c.expected, PresentationEngine::MatchesLike(c.text, c.pattern));
    // The operator must agree with the bare matcher on each pair.
    EXPECT_EQ(c.expected,
              PresentationEngine::CompareValues(ExprValue::Text(c.text), CompareOp::Like, ExprValue::Text(c.pattern)));
  }
  // NULL is not treated as an empty text, which % would match.
  EXPECT_FALSE(PresentationEngine::CompareValues(ExprValue(), CompareOp::Like, ExprValue::Text("%")));
}

TEST(ExpressionTest, OrderPutsNullFirstThenNumbersThenTexts) {
  // Sorting goes by kind first, so the text "10" stays behind the number 10 and is not read as a
  // number, unlike in a comparison with =. Among texts "10" precedes "9" by its first byte.
  std::vector<ExprValue> const ascending = {
      ExprValue(),           ExprValue::Integer(-2), ExprValue::Number(0.5), ExprValue::Integer(10),
      ExprValue::Text("10"), ExprValue::Text("9"),   ExprValue::Text("a")};
  for (size_t i = 0; i + 1 < ascending.size(); ++i) {
    SCOPED_TRACE(i);
    // Both directions are checked, as a sort needs an order that reverses when its operands are
    // swapped.
    EXPECT_LT(PresentationEngine::OrderValues(ascending[i], ascending[i + 1]), 0);
    EXPECT_GT(PresentationEngine::OrderValues(ascending[i + 1], ascending[i]), 0);
  }
  // Integers and decimals share one scale, so 2 and 2.0 tie.
  EXPECT_EQ(0, PresentationEngine::OrderValues(ExprValue::Integer(2), ExprValue::Number(2.0)));
}

TEST(ExpressionTest, TextsAreOrderedByTheirBytesOwnedOrBorrowed) {
  struct Case {
    char const* left;
    char const* right;
    int order;
  };
  // Bytes count as unsigned: "z" is 0x7A and sorts before 0xC3, which a signed char would make
  // negative and put first. A text that is the beginning of another comes before it, as "L" before
  // "L1".
  Case const cases[] = {{"L1", "L1", 0},  {"", "", 0},        {"L", "L1", -1},          {"L10", "L9", -1},
                        {"Z", "a", -1},   {"z", "\xc3\xa9", -1}, {"North", "North ", -1}, {"b", "a", 1}};
  for (Case const& c : cases) {
    SCOPED_TRACE(std::string(c.left) + " vs " + c.right);
    // The result must be exactly -1, 0 or 1 here, not merely of the right sign.
    EXPECT_EQ(c.order, PresentationEngine::OrderValues(ExprValue::Text(c.left), ExprValue::TextView(c.right)));
    EXPECT_EQ(-c.order, PresentationEngine::OrderValues(ExprValue::TextView(c.right), ExprValue::Text(c.left)));
  }
}

TEST(ExpressionTest, CollectsTheMembersItReads) {
  std::set<Utf8String> names;
  Parsed(R"(Info.Height > 2 ANDALSO ThisNode.QoInstance.IsOfClass("A", "B"))")->CollectMemberNames(names);
  // Members keep their written case, while the method name is folded. The leading names Info and
  // ThisNode are not collected, but QoInstance in the middle of a path is, and so is what stands
  // right of ANDALSO.
  EXPECT_EQ((std::set<Utf8String>{"Height", "QoInstance", "isofclass"}), names);
}

}  // namespace

namespace {

Utf8String Repeat(char const* part, int times) {
  Utf8String out;
  for (int i = 0; i < times; ++i) out += part;
  return out;
}

TEST(ExpressionTest, RefusesNestingThatWouldExhaustTheStackButReadsOrdinaryDepths) {
  TestScope const scope;
  auto parens = [](int depth) { return Repeat("(", depth) + "this.Height = 3" + Repeat(")", depth); };
  // A chain of n terms has n - 1 ANDs, hence the one less.
  auto chain = [](int terms) { return "this.Height = 3" + Repeat(" AND this.Height = 3", terms - 1); };
  ASSERT_TRUE(Parsed(parens(150)));
  EXPECT_TRUE(Parsed(parens(150))->IsTrue(scope));
  ASSERT_TRUE(Parsed(chain(1000)));
  EXPECT_TRUE(Parsed(chain(1000))->IsTrue(scope));
  // Each text grows through a different construct: brackets, AND, NOT, member paths and calls. A
  // limit on brackets alone would let the others through. The tests leave open where between the
  // accepted and refused sizes the limit lies.
  EXPECT_FALSE(Parsed(parens(100000)));
  EXPECT_FALSE(Parsed(chain(100000)));
  EXPECT_FALSE(Parsed(Repeat("NOT ", 100000) + "this.Flag"));
  EXPECT_FALSE(Parsed("this" + Repeat(".x", 100000)));
  EXPECT_FALSE(Parsed(Repeat("f(", 100000) + "1" + Repeat(")", 100000)));
}

}  // namespace

namespace {

TEST(ExpressionTest, FiltersTellWhichRowsCanPass) {
  using Kind = PresentationEngine::FilterHint::Kind;
  struct Case {
    char const* text;
    Kind kind;
    int64_t id;
  };
  // A hint must never exclude a row that the filter would pass. Further conditions joined by AND
  // only narrow the rows, so the hint survives them; with OR, row 43 passes as well as 42, so
  // there is none. Either operand order works, but the quoted "42" gives no hint, nor does
  // comparing two values of the same row.
  Case const cases[] = {
      {"this.QoInstanceId = 42", Kind::IdEquals, 42},
      {"42 = this.Id", Kind::IdEquals, 42},
      {R"(this.Parent.Id = parent.QoInstanceId ANDALSO this.CodeValue = NULL ANDALSO this.UserLabel <> "Hidden")",
       Kind::ChildOfParent, 0},
      {"this.CodeValue <> NULL AND parent.Id = this.ParentId", Kind::ChildOfParent, 0},
      {"this.QoInstanceId = 42 OR this.QoInstanceId = 43", Kind::None, 0},
      {"NOT this.QoInstanceId = 42", Kind::None, 0},
      {"this.QoInstanceId <> 42", Kind::None, 0},
      {R"(this.QoInstanceId = "42")", Kind::None, 0},
      {"this.Parent.Id = this.QoInstanceId", Kind::None, 0},
      {"Info.QoInstanceId = 42", Kind::None, 0},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.text);
    PresentationEngine::FilterHint const hint = Parsed(c.text)->Hint();
    EXPECT_EQ(c.kind, hint.kind);
    // The id is 0 unless the kind is IdEquals; for ChildOfParent the parent is not known from the
    // text.
    EXPECT_EQ(c.id, hint.id);
  }
}

}  // namespace

namespace {

// A condition judged to read only the node's kind and class is evaluated once
// per class of node and its answer reused: any other read must keep it out.
TEST(ExpressionTest, TellsWhichExpressionsReadOnlyTheNodesKindAndClass) {
  struct Case {
    char const* text;
    bool only;
  };
  // The whole path counts, not its last name: ThisNode.QoInstance.ClassName is kept out although
  // ThisNode.ClassName qualifies. One other read spoils the entire expression, and so does a
  // function call, even one that names no node. A constant reads nothing and qualifies.
  Case const cases[] = {
      {R"(ThisNode.IsInstanceNode ANDALSO ThisNode.ClassName = "ConstructionPart")", true},
      {"ThisNode.IsClassGroupingNode OR ThisNode.IsPropertyGroupingNode", true},
      {"NOT thisnode.isgroupingnode AND NOT ThisNode.IsLabelGroupingNode", true},
      {R"("ConstructionPart" = ThisNode.ClassName)", true},
      {"TRUE", true},
      {R"(ThisNode.Label = "Beam 1.1")", false},
      {R"(ThisNode.PropertyName = "Level")", false},
      {"ThisNode.GroupingValue = 3", false},
      {R"(ThisNode.QoInstance.ClassName = "ConstructionPart")", false},
      {R"(ThisNode.IsInstanceNode ANDALSO this.UserLabel = "Beam 1.1")", false},
      {R"(ParentNode.ClassName = "ConstructionPart")", false},
      {R"(ThisNode.ClassName = GetSettingValue("itemClass"))", false},
      {R"(ThisNode.QoInstance.IsOfClass("ConstructionPart", "ConstructionPlanning"))", false},
      {"this.ClassName", false},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.text);
    ExpressionCPtr const expression = Parsed(c.text);
    ASSERT_TRUE(expression);
    EXPECT_EQ(c.only, expression->ReadsOnlyNodeKindAndClass());
  }
}

}  // namespace
