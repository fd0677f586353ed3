// The rule-set texts byte for byte, the escaping of filter expressions, the
// grouping rules of a query and the query rules made from a parser, and a query
// whose value the old escaping broke, drawn through the engine.
#include <gtest/gtest.h>

#include <cstring>

#include "Clustrel/host/Seekwell.h"
#include "Clustrel/rules/GeneratedClxManager.h"
#include "Clustrel/rules/GeneratedClxRuleSet.h"
#include "Clustrel/rules/RuleSetTemplates.h"
#include "Clustrel/store/ClxManager.h"
#include "presentation/PresentationFixture.h"

namespace {

// Whole texts as the engine must receive them.
constexpr char const* ExpectedGeneratedRuleSet42 = R"txt(<?xml version="1.0" encoding="utf-8"?>
<PresentationRuleSet
RuleSetId="GeneratedClx42"
VersionMajor="1"
VersionMinor="3"
SupportedSchemas="ConstructionPlanning,SorkCore,voDesignData"
xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"
xsi:noNamespaceSchemaLocation="PresentationRuleSetSchema.xsd">
    <!-- ================================================================================================== -->
    <!-- Image overrides-->
    <!-- ================================================================================================== -->
    <ImageIdOverride Condition='ThisNode.IsClassGroupingNode OR ThisNode.IsPropertyGroupingNode' ImageId='"QoLiteralImage://ORGANIZER"'/>
    <ImageIdOverride Condition='ThisNode.IsInstanceNode ANDALSO ThisNode.ClassName = "ConstructionAssembly"' ImageId='"QoRelationshipClassImage://ConstructionPlanning:ConstructionAssembly"'/>
    <ImageIdOverride Condition='ThisNode.IsInstanceNode ANDALSO ThisNode.ClassName = "ConstructionPart"' ImageId='"QoInstanceImage://ConstructionPlanning:ConstructionPart"'/>

    <!-- ================================================================================================== -->
    <!-- Label overrides-->
    <!-- ================================================================================================== -->
    <LabelOverride Condition='ThisNode.IsInstanceNode ANDALSO ThisNode.ClassName = "ConstructionAssembly"' Label='this.UserLabel' Description='this.UserLabel'/>
    <LabelOverride Condition='ThisNode.IsInstanceNode ANDALSO ThisNode.ClassName = "ConstructionPart"' Label='this.UserLabel' Description='this.UserLabel'/>

    <!-- ================================================================================================== -->
    <!-- Grouping overrides-->
    <!-- ================================================================================================== -->
    <GroupingRule SchemaName='voDesignData' ClassName='ConstructionPartInfo'>
        <PropertyGroup PropertyName='Level' CreateGroupForSingleItem='true' ImageId='QoInstanceImage://ConstructionPlanning:AdvancedQueryGroupingFolder'/>
    </GroupingRule>
    <GroupingRule SchemaName='voDesignData' ClassName='ConstructionPartInfo'>
        <PropertyGroup PropertyName='Zone' CreateGroupForSingleItem='true' ImageId='QoInstanceImage://ConstructionPlanning:AdvancedQueryGroupingFolder'/>
    </GroupingRule>
    
    <!-- ================================================================================================== -->
    <!-- Root node rules                                                                                    -->
    <!-- ================================================================================================== -->
    <RootNodeRule>
        <InstancesOfSpecificClasses ClassNames='ConstructionPlanning:ConstructionPart' GroupByClass="false" GroupByLabel="false">
            <RelatedInstance RelationshipName="SorkCore:ElementOwnsUniqueAspect" ClassName="voDesignData:ConstructionPartInfo" RelationshipDirection="Forward" Alias="Info"/>
        </InstancesOfSpecificClasses>
    </RootNodeRule>

    <!-- ================================================================================================== -->
    <!-- Child node rules                                                                                   -->
    <!-- ================================================================================================== -->
    <ChildNodeRule Condition='ParentNode.IsInstanceNode ANDALSO ParentNode.ClassName = "ConstructionAssembly"'>
        <RelatedInstances RelationshipClassNames="SorkCore:ElementOwnsChildElements" RelatedClassNames="ConstructionPlanning:ConstructionAssembly" RequiredDirection="Forward" GroupByClass="false" GroupByLabel="false">
            <RelatedInstance RelationshipName='SorkCore:ElementOwnsUniqueAspect' ClassName='voDesignData:ConstructionComponentAssemblyInfo' RelationshipDirection='Forward' Alias='Info'/>
        </RelatedInstances>
    </ChildNodeRule>

    <ChildNodeRule Condition='ParentNode.IsInstanceNode ANDALSO ParentNode.ClassName = "ConstructionAssembly"'>
        <RelatedInstances RelationshipClassNames="SorkCore:ElementOwnsChildElements" RelatedClassNames="ConstructionPlanning:ConstructionPart" RequiredDirection="Forward" GroupByClass="false" GroupByLabel="false">
            <RelatedInstance RelationshipName='SorkCore:ElementOwnsUniqueAspect' ClassName='voDesignData:ConstructionPartInfo' RelationshipDirection='Forward' Alias='Info'/>
        </RelatedInstances>
    </ChildNodeRule>
</PresentationRuleSet>
    )txt";

// The closing line break and four blanks belong to the text and are compared too; an editor that
// trims blanks at line ends would break the test.
constexpr char const* ExpectedEmptyRuleSet7 = R"txt(<?xml version="1.0" encoding="utf-8"?>
<PresentationRuleSet RuleSetId="GeneratedClx7" VersionMajor="1" VersionMinor="3" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xsi:noNamespaceSchemaLocation="PresentationRuleSetSchema.xsd"/>
    )txt";

// The rule for the single query Level equals L1. The blanks inside the filter quotes, the double
// blank before RelationshipDirection and the line of blanks after the grouping rule are all
// compared, so they must not be tidied.
constexpr char const* ExpectedLevelRootRule = R"txt(
    <RootNodeRule>
<InstancesOfSpecificClasses ClassNames='ConstructionPlanning:ConstructionPart' GroupByClass="false" GroupByLabel="false" InstanceFilter=" Info.Level = &quot;L1&quot; " HideNodesInHierarchy="false">
<RelatedInstance ClassName="voDesignData:ConstructionPartInfo" RelationshipName="SorkCore:ElementOwnsUniqueAspect"  RelationshipDirection="Forward" Alias="Info"/>
</InstancesOfSpecificClasses>
<GroupingRule SchemaName='voDesignData' ClassName='ConstructionPartInfo'>
        <PropertyGroup PropertyName='Level' CreateGroupForSingleItem='true' ImageId='QoInstanceImage://ConstructionPlanning:AdvancedQueryGroupingFolder'/>
    </GroupingRule>
    
    </RootNodeRule>
)txt";

// The search variant for code value guid-1. The label filter follows the query's own expression
// inside the same attribute, the empty line stands where a normal child rule has its grouping, and
// no line break follows the closing tag.
constexpr char const* ExpectedLevelSearchChildRule = R"txt(
<ChildNodeRule Condition = 'ParentNode.IsInstanceNode ANDALSO ParentNode.ClassName ="CustomGroup" ANDALSO ParentNode.QoInstance.CodeValue = "guid-1" ' >
<InstancesOfSpecificClasses ClassNames = "ConstructionPlanning:ConstructionPart" GroupByClass="false" GroupByLabel="false" InstanceFilter = "Info.Level = &quot;L1&quot; AND ( this.UserLabel like GetSettingValue(&quot;itemLabel&quot;) ) ">
<RelatedInstance ClassName = "voDesignData:ConstructionPartInfo" RelationshipName = "SorkCore:ElementOwnsUniqueAspect" Alias = "Info" />
</InstancesOfSpecificClasses>

</ChildNodeRule>)txt";

// The group itself is the root node but hidden, and the filter picks it by its element id, here
// 42.
constexpr char const* ExpectedHiddenGroupRoot42 = R"txt(
<RootNodeRule>
<InstancesOfSpecificClasses ClassNames='ConstructionPlanning:CustomGroup' InstanceFilter='this.QoInstanceId = 42' GroupByClass="false" GroupByLabel="false" HideNodesInHierarchy="true"/>
</RootNodeRule>
)txt";

// Accepts bare values such as null or 7 as well as objects and arrays, since the default reader
// settings allow any value at the root. The tests below rely on that to feed in stored data of the
// wrong kind. The builder hands over ownership of the reader, hence the unique_ptr.
Json::Value Read(char const* json) {
  Json::Value value;
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  EXPECT_TRUE(reader->parse(json, json + std::strlen(json), &value, &errors)) << json;
  return value;
}

// Cuts the text behind each place it finds, so for a%sb%s the rest becomes b%s, then empty, and
// the count is 2.
size_t Places(char const* text) {
  size_t count = 0;
  for (std::string_view rest(text); rest.find("%s") != std::string_view::npos; ++count)
    rest.remove_prefix(rest.find("%s") + 2);
  return count;
}

// substr clamps the length, so a text shorter than the start compares unequal instead of failing.
bool StartsWith(std::string_view text, std::string_view start) { return text.substr(0, start.size()) == start; }
// The size check must come first: without it the subtraction would wrap around for a short text
// and substr would throw.
bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// Pins the shape of the templates that the rule builders join together. Values are assigned to
// places by position alone, so a place added to or dropped from a template would shift the values
// behind it; the counts here make such a change visible.
TEST(RuleSetTemplatesTest, EveryTemplateBeginsAndEndsAsTheFormatSaysWithItsPlaces) {
  struct Case {
    char const* name;
    char const* text;
    char const* begins;
    char const* ends;
    // How many values Fill needs for this template.
    size_t places;
  };
  using namespace RuleSetTemplates;
  Case const cases[] = {
      {"empty rule set", EmptyRuleSet, "<?xml", "/>\n    ", 1},
      {"generated rule set", GeneratedRuleSet, "<?xml", "</PresentationRuleSet>\n    ", 4},
      {"property grouping rule", PropertyGroupingRule, "<GroupingRule", "</GroupingRule>\n    ", 2},
      {"group-tree rule set", GroupTreeRuleSet, "<?xml", "</PresentationRuleSet>\n    ", 4},
      {"priority sorting rule", PrioritySortingRule, "<SortingRule", "/>", 0},
      {"hidden group root", HiddenGroupRoot, "\n<RootNodeRule>", "</RootNodeRule>\n", 1},
      {"group children", GroupChildren, "\n<ChildNodeRule", "</ChildNodeRule>\n", 0},
      {"group children for search", GroupChildrenForSearch, "\n<ChildNodeRule", "</ChildNodeRule>\n", 0},
      {"assembly children", AssemblyChildren, "\n<ChildNodeRule", "</ChildNodeRule>\n", 0},
      {"query root node rule", QueryRootNodeRule, "\n    <RootNodeRule>", "</RootNodeRule>\n", 5},
      {"query child node rule", QueryChildNodeRule, "\n<ChildNodeRule", "</ChildNodeRule>", 6},
      {"label filter", LabelFilter, " AND", ") ", 0},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(StartsWith(c.text, c.begins));
    EXPECT_TRUE(EndsWith(c.text, c.ends));
    EXPECT_EQ(c.places, Places(c.text));
    // No other percent sign: a value is never mistaken for a place.
    size_t percents = 0;
    // Counts percent signs of any kind, while Places counts just the %s pairs. Equal numbers mean
    // that no percent sign stands alone.
    for (char const* p = c.text; *p; ++p) percents += *p == '%';
    EXPECT_EQ(c.places, percents);
  }
  // The 231 characters include the unfilled %s as two, plus the last line break and the four
  // blanks after it. Filled with GeneratedClx7, which has 13 characters, the text grows to 242.
  EXPECT_EQ(231u, std::string_view(EmptyRuleSet).size());
  // The 68 characters include the blank at either end, and six for each of the two &quot;
  // entities, as the filter appears in the expected search rule above.
  EXPECT_EQ(68u, std::string_view(LabelFilter).size());
  // Differs from the root rule, which does end with a line break; code that joins child rules
  // cannot count on one.
  EXPECT_FALSE(EndsWith(QueryChildNodeRule, "\n"));
  EXPECT_EQ(ExpectedHiddenGroupRoot42, Fill(HiddenGroupRoot, {"42"}));
}

TEST(RuleSetTemplatesTest, FillPlacesValuesAsTheyAreInOrder) {
  // Values may hold printf directives, NUL bytes and %s themselves.
  std::string const withNul("a\0b", 3);
  // The second value is itself %s and must stay as text: if filled-in values were scanned again,
  // the third value would land there. The NUL has to survive as well, which is why the string
  // above is built with an explicit length of 3.
  EXPECT_EQ(Utf8String("<%d|%s|") + withNul + ">", RuleSetTemplates::Fill("<%s|%s|%s>", {"%d", "%s", withNul}));
  // A place without a value becomes empty, so too few values give a shorter text and no error.
  EXPECT_EQ("<x|>", RuleSetTemplates::Fill("<%s|%s>", {"x"}));
  // Surplus values are dropped silently.
  EXPECT_EQ("<x>", RuleSetTemplates::Fill("<%s>", {"x", "unused"}));
}

// The search must continue behind the text just put in. Otherwise the first case would never end,
// because &amp; again contains the ampersand being replaced. In aaa the match at the start becomes
// b and the single a left over no longer matches, giving ba.
TEST(RuleSetTemplatesTest, ReplaceAllReplacesEachOccurrenceOnceLeftToRight) {
  struct Case {
    char const* text;
    char const* from;
    char const* to;
    char const* expected;
  };
  Case const cases[] = {
      {"a&b&&c", "&", "&amp;", "a&amp;b&amp;&amp;c"},   // what is put in holds from: not escaped twice
      {"\"x\"", "\"", "\"\"", "\"\"x\"\""},
      {"aaa", "aa", "b", "ba"},                       // occurrences do not overlap
      {"voDesignData:Part", "voDesignData:", "", "Part"},
      {"nothing here", "&", "&amp;", "nothing here"},
      {"", "&", "&amp;", ""},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.text);
    // The replacement works in place, so each case gets its own copy.
    Utf8String text = c.text;
    RuleSetTemplates::ReplaceAll(text, c.from, c.to);
    EXPECT_EQ(c.expected, text);
  }
}

// Builds a property array as a generated group stores it, in the given order. The label holds a
// text that would turn up in the byte comparison if the builder ever wrote it out.
Json::Value Properties(std::vector<std::pair<char const*, char const*>> const& chosen) {
  Json::Value properties(Json::arrayValue);
  for (auto const& [cls, name] : chosen) {
    Json::Value property(Json::objectValue);
    property["className"] = cls;
    property["name"] = name;
    property["label"] = "stored, never read";
    properties.append(property);
  }
  return properties;
}

TEST(GeneratedRuleSetTextTest, TwoPropertiesGiveTwoGroupingRulesInTheirOrder) {
  Utf8String const text =
      GeneratedClxRuleSet::Text("GeneratedClx42", Properties({{"ConstructionPartInfo", "Level"},
                                                              {"ConstructionPartInfo", "Zone"}}));
  EXPECT_EQ(ExpectedGeneratedRuleSet42, text);
  // Equal bytes do not prove that the engine can read the text, so it is parsed too.
  EXPECT_TRUE(PresentationRuleSet::ReadFromXmlString(text));
}

// An object with a fitting className is still not an array and counts as no choice. The fallback
// keeps the requested id, so the engine can load a rule set under that name even when the stored
// data is unusable.
TEST(GeneratedRuleSetTextTest, AnythingButAPropertyArrayGivesTheEmptyRuleSet) {
  for (char const* stored : {"[]", "null", "{}", "{\"className\": \"ConstructionPartInfo\"}", "\"Level\"", "7"}) {
    SCOPED_TRACE(stored);
    Utf8String const text = GeneratedClxRuleSet::Text("GeneratedClx7", Read(stored));
    EXPECT_EQ(ExpectedEmptyRuleSet7, text);
    PresentationRuleSetPtr const ruleset = PresentationRuleSet::ReadFromXmlString(text);
    ASSERT_TRUE(ruleset);
    EXPECT_EQ("GeneratedClx7", ruleset->GetRuleSetId());
  }
}

// ConstructionPartInfo lists parts, and the two assembly infos list assemblies. For other class
// names the listed class stays empty while the aspect name is still copied as written. Later
// properties add grouping rules but have no say in this choice.
TEST(GeneratedRuleSetTextTest, TheFirstPropertysClassChoosesTheListedElements) {
  struct Case {
    Json::Value properties;
    char const* rootClass;   // in ClassNames='ConstructionPlanning:...'
    char const* aspect;      // in ClassName="voDesignData:..."
  };
  // The match is case-sensitive, so constructionpartinfo finds no class. When the first element is
  // the number 5 both names are empty, although a valid property follows it.
  Case const cases[] = {
      {Properties({{"ConstructionPartInfo", "Level"}}), "ConstructionPart", "ConstructionPartInfo"},
      {Properties({{"SystemComponentAssemblyInfo", "SystemType"}, {"ConstructionPartInfo", "Level"}}),
       "ConstructionAssembly", "SystemComponentAssemblyInfo"},
      {Properties({{"ConstructionComponentAssemblyInfo", "ComponentType"}}), "ConstructionAssembly",
       "ConstructionComponentAssemblyInfo"},
      {Properties({{"constructionpartinfo", "Level"}}), "", "constructionpartinfo"},
      {Read(R"([{"name": "Level"}])"), "", ""},
      {Read(R"([5, {"className": "ConstructionPartInfo", "name": "Zone"}])"), "", ""},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.properties.toStyledString());
    Utf8String const text = GeneratedClxRuleSet::Text("GeneratedClx1", c.properties);
    // The kind of quote singles out the root rule: there ClassNames has single quotes and the
    // aspect's ClassName double quotes, while the child rules have them the other way round. The
    // closing quote and blank keep ConstructionPart from matching a longer name.
    EXPECT_NE(Utf8String::npos, text.find(Utf8String("ClassNames='ConstructionPlanning:") + c.rootClass + "' "));
    EXPECT_NE(Utf8String::npos, text.find(Utf8String("ClassName=\"voDesignData:") + c.aspect + "\" "));
    // One grouping rule per element, whatever it holds.
    size_t rules = 0;
    // The blank after the tag name keeps the closing tags and the longer names out of the count.
    for (size_t at = text.find("<GroupingRule "); at != Utf8String::npos; at = text.find("<GroupingRule ", at + 1))
      ++rules;
    // The element 5 gets a grouping rule as well, so that array gives two rules.
    EXPECT_EQ(c.properties.size(), rules);
  }
}

// The prefixes differ, so the normal and the search tree of one element never share an id. The
// largest 64-bit value shows that the number is written unsigned; as a signed one it would come
// out as -1. An id of zero gives an empty string from both ClxManager functions.
TEST(RuleSetIdTest, PrefixAndDecimalIdOrNothingForZero) {
  EXPECT_EQ("GeneratedClx42", GeneratedClxManager::RuleSetId(42));
  EXPECT_EQ("AdvancedQueryClx42", ClxManager::AdvancedQueryRuleSetId(42));
  EXPECT_EQ("AdvancedQueryClxSearch42", ClxManager::AdvancedQuerySearchRuleSetId(42));
  EXPECT_EQ("AdvancedQueryClx18446744073709551615", ClxManager::AdvancedQueryRuleSetId(UINT64_MAX));
  EXPECT_EQ("", ClxManager::AdvancedQueryRuleSetId(0));
  EXPECT_EQ("", ClxManager::AdvancedQuerySearchRuleSetId(0));
}

// The rules give the aspect the alias Info, so an expression written against this has to read from
// Info instead. The result goes into a double-quoted attribute, which is why double quotes become
// entities and single quotes may stay.
TEST(EscapeFilterExpressionTest, ExpressionsBecomeAttributeTextReadingInfo) {
  struct Case {
    char const* expression;
    char const* escaped;
  };
  // A text that is never closed runs to the end of the expression, so the word this in it is left
  // alone. Blanks around a dot do not hide that the name after it is a member, and a doubled quote
  // does not end the text it stands in.
  Case const cases[] = {
      {R"(this.Height > 2 ANDALSO this.Name <> NULL)", R"(Info.Height &gt; 2 ANDALSO Info.Name &lt;&gt; NULL)"},
      {R"(this.Level = "L1")", R"(Info.Level = &quot;L1&quot;)"},
      // An ampersand is escaped first, so the entities written after it stay whole.
      {R"(this.Zone = "M&E")", R"(Info.Zone = &quot;M&amp;E&quot;)"},
      {R"(this.Note = "&quot;")", R"(Info.Note = &quot;&amp;quot;&quot;)"},
      // Only the name this itself is replaced: not inside texts, not in longer names, not as a member.
      {R"(this.Note = "this side")", R"(Info.Note = &quot;this side&quot;)"},
      {R"(this.Note = 'this side' OR this.Note = 'it''s this')",
       R"(Info.Note = 'this side' OR Info.Note = 'it''s this')"},
      {R"(this.Note = "say ""this"" twice" AND this.B = 1)",
       R"(Info.Note = &quot;say &quot;&quot;this&quot;&quot; twice&quot; AND Info.B = 1)"},
      {R"(this.thisValue = 1 AND thisValue = this_x)", R"(Info.thisValue = 1 AND thisValue = this_x)"},
      {R"(this.[this side] = 2 AND this.[b] = this.c)", R"(Info.[this side] = 2 AND Info.[b] = Info.c)"},
      {R"(ThisNode.IsInstanceNode AND Info.this = 1 AND parent . this = 2)",
       R"(ThisNode.IsInstanceNode AND Info.this = 1 AND parent . this = 2)"},
      {R"((this.A = 1) OR (this.B < 2))", R"((Info.A = 1) OR (Info.B &lt; 2))"},
      {R"(this.Material like "%st\%eel%")", R"(Info.Material like &quot;%st\%eel%&quot;)"},
      {R"(this.Note = "open this)", R"(Info.Note = &quot;open this)"},
      {"", ""},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.expression);
    // Filled beforehand to show that the function replaces the content of out and does not append
    // to it, even for an empty expression.
    Utf8String out = "previous";
    EXPECT_EQ(0, ClxManager::EscapeFilterExpression(c.expression, out));
    EXPECT_EQ(c.escaped, out);
  }
  // A long value made of nothing but what is escaped.
  Utf8String const value(200000, '"');
  Utf8String out;
  EXPECT_EQ(0, ClxManager::EscapeFilterExpression("this.A = " + value + "&<>", out));
  // The prefix has 9 characters, the 200000 quotes become 6 each, and the last three signs become
  // 5, 4 and 4: 1200022 in total. The 13 characters checked next are those last three entities.
  EXPECT_EQ(Utf8String("Info.A = ").size() + value.size() * 6 + 5 + 4 + 4, out.size());
  EXPECT_EQ("&amp;&lt;&gt;", out.substr(out.size() - 13));
}

// Builds one query in its JSON form. The logical operator defaults to And, and the value may be of
// any JSON type because it is passed on unchanged.
Json::Value Query(char const* cls, char const* property, char const* op, Json::Value value,
                  char const* logical = "And") {
  Json::Value query(Json::objectValue);
  query["QoClass"]["QoClassName"] = cls;
  query["QoProperty"]["QoPropertyName"] = property;
  query["Operator"] = op;
  query["Value"] = std::move(value);
  query["Condition"]["LogicalValue"] = logical;
  return query;
}

// AllClasses stands in the place of the class name, and the real classes are listed under
// QoProperty. With no classes given the list is never created, since the first append is what
// makes it an array.
Json::Value AllClassesQuery(std::vector<char const*> const& classes, char const* property, Json::Value value) {
  Json::Value query = Query("AllClasses", property, "Equal", std::move(value));
  for (char const* cls : classes) {
    Json::Value listed(Json::objectValue);
    listed["QoClassName"] = cls;
    query["QoProperty"]["AllClasses"].append(listed);
  }
  return query;
}

// Made from the template itself, so the tests using it check classes, properties and order; the
// exact wording is pinned by the expected texts at the top.
Utf8String GroupingRule(char const* cls, char const* property) {
  return RuleSetTemplates::Fill(RuleSetTemplates::PropertyGroupingRule, {cls, property});
}

TEST(QueryGroupingRulesTest, OneRulePerClassOfTheQuery) {
  // For a query with a single class the earlier content of out is overwritten.
  Utf8String out = "replaced";
  EXPECT_EQ(0, ClxManager::QueryGroupingRules(Query("ConstructionPartInfo", "Level", "Equal", "L1"), out));
  EXPECT_EQ(GroupingRule("ConstructionPartInfo", "Level"), out);

  // For AllClasses the rules are appended in list order, so earlier content survives. A caller
  // that reuses the string must clear it first, as is done further down.
  out = "kept:";
  Json::Value const all = AllClassesQuery({"SystemComponentAssemblyInfo", "ConstructionPartInfo"}, "Zone", "North");
  EXPECT_EQ(0, ClxManager::QueryGroupingRules(all, out));
  EXPECT_EQ("kept:" + GroupingRule("SystemComponentAssemblyInfo", "Zone") +
                GroupingRule("ConstructionPartInfo", "Zone"),
            out);

  // An AllClasses query without a usable list has no grouping rules, and no error.
  out.clear();
  Json::Value const unlisted = Read(R"({"QoClass": {"QoClassName": "AllClasses"},
                                        "QoProperty": {"QoPropertyName": "Zone", "AllClasses": "x"}})");
  // The list is a string here, which counts as having no classes; the call still returns 0.
  EXPECT_EQ(0, ClxManager::QueryGroupingRules(unlisted, out));
  EXPECT_EQ("", out);
}

// The cases leave out one part after the other: no object at all, a missing member, a member of
// the wrong type, and an object without the name inside it. All of them return 32768, and out may
// only be written once both names are known to be present.
TEST(QueryGroupingRulesTest, AQueryWithoutClassOrPropertyIsRefusedAndOutStays) {
  for (char const* query : {"null", "[]", "\"text\"", "{}", R"({"QoClass": {"QoClassName": "A"}})",
                            R"({"QoProperty": {"QoPropertyName": "P"}})",
                            R"({"QoClass": "ConstructionPartInfo", "QoProperty": {"QoPropertyName": "P"}})",
                            R"({"QoClass": {"QoClassName": "A"}, "QoProperty": ["QoPropertyName"]})",
                            R"({"QoClass": {"Name": "A"}, "QoProperty": {"QoPropertyName": "P"}})",
                            R"({"QoClass": {"QoClassName": "A"}, "QoProperty": {"Name": "P"}})"}) {
    SCOPED_TRACE(query);
    Utf8String out = "unchanged";
    EXPECT_EQ(32768, ClxManager::QueryGroupingRules(Read(query), out));
    EXPECT_EQ("unchanged", out);
  }
  // A member present with any value counts.
  Utf8String out;
  // Presence is what is tested, not the type. The number 3 and the null are accepted and end up as
  // empty names in the rule.
  EXPECT_EQ(0, ClxManager::QueryGroupingRules(
                   Read(R"({"QoClass": {"QoClassName": 3}, "QoProperty": {"QoPropertyName": null}})"), out));
  EXPECT_EQ(GroupingRule("", ""), out);
}

// Gives each call a fresh parser, so no state carries over between the root and child rules under
// test. The result of adding a query is not looked at here; a refused query shows up later, when a
// rule is made from the parser.
Seekwell::AdvancedSearchQueryParser Parser(std::vector<Json::Value> const& queries) {
  Seekwell::AdvancedSearchQueryParser parser;
  for (Json::Value const& query : queries) parser.AddJsonQuery(query);
  return parser;
}

TEST(QueryRuleFromParserTest, OneQueryGivesOneRuleByteForByte) {
  Json::Value const query = Query("ConstructionPartInfo", "Level", "Equal", "L1");
  Utf8String grouping;
  ASSERT_EQ(0, ClxManager::QueryGroupingRules(query, grouping));

  Utf8String root = "";
  // A root rule has no parent to be tied to, so the code value passed here must not appear in the
  // text.
  EXPECT_EQ(0, ClxManager::RootRuleFromParser(Parser({query}), "ignored", grouping, root));
  EXPECT_EQ(ExpectedLevelRootRule, root);

  // The search tree: tied to the code value, the label filter appended, no grouping.
  Utf8String child;
  // The fourth argument selects the search form. The grouping is passed in all the same, to show
  // that this form leaves it out.
  EXPECT_EQ(0, ClxManager::ChildRuleFromParser(Parser({query}), "guid-1", grouping, true, child));
  EXPECT_EQ(ExpectedLevelSearchChildRule, child);

  Utf8String normal;
  EXPECT_EQ(0, ClxManager::ChildRuleFromParser(Parser({query}), "guid-1", grouping, false, normal));
  // The quote right behind the expression proves that no label filter was appended, and the next
  // check that the grouping comes last before the closing tag.
  EXPECT_NE(Utf8String::npos, normal.find("InstanceFilter = \"Info.Level = &quot;L1&quot;\""));
  EXPECT_NE(Utf8String::npos, normal.find(grouping + "\n</ChildNodeRule>"));
}

// A single class always gets its rule in these cases. With several, root and normal child rules
// are made for SystemComponentAssemblyInfo alone, and the search form takes
// ConstructionComponentAssemblyInfo too. ConstructionPartInfo gives none as soon as another class
// is listed. Ending up with no rule is still a success and returns 0.
TEST(QueryRuleFromParserTest, WithSeveralClassesOnlyTheChosenInfosGiveRules) {
  struct Case {
    std::vector<char const*> classes;
    // Related classes of the rules, joined by blanks.
    char const* root;
    char const* child;
    char const* searchChild;
  };
  Case const cases[] = {
      {{"ConstructionPartInfo"}, "ConstructionPartInfo", "ConstructionPartInfo", "ConstructionPartInfo"},
      {{"ConstructionComponentAssemblyInfo", "ConstructionPartInfo"}, "", "", "ConstructionComponentAssemblyInfo"},
      {{"ConstructionPartInfo", "SystemComponentAssemblyInfo"}, "SystemComponentAssemblyInfo",
       "SystemComponentAssemblyInfo", "SystemComponentAssemblyInfo"},
      {{"SystemComponentAssemblyInfo", "ConstructionComponentAssemblyInfo", "ConstructionPartInfo"},
       "SystemComponentAssemblyInfo", "SystemComponentAssemblyInfo",
       "SystemComponentAssemblyInfo ConstructionComponentAssemblyInfo"},
  };
  // Collects the aspect classes from the rule text. The schema name must start within 20
  // characters of ClassName: it is 11 away in the root rule and 13 in the child rule, which has
  // blanks around the equals sign. Listed element classes are passed over, as the next schema name
  // lies further off.
  auto related = [](Utf8String const& rules) {
    Utf8String found;
    for (size_t at = rules.find("ClassName"); at != Utf8String::npos; at = rules.find("ClassName", at + 1)) {
      size_t const start = rules.find("voDesignData:", at);
      if (start == Utf8String::npos || start > at + 20) continue;
      size_t const end = rules.find('"', start);
      // voDesignData: is 13 characters long, so the class name starts that far behind the match.
      found += (found.empty() ? "" : " ") + rules.substr(start + 13, end - start - 13);
    }
    return found;
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.root);
    Json::Value const query = AllClassesQuery(c.classes, "Level", "L1");
    Utf8String root, child, searchChild;
    EXPECT_EQ(0, ClxManager::RootRuleFromParser(Parser({query}), "", "", root));
    EXPECT_EQ(0, ClxManager::ChildRuleFromParser(Parser({query}), "g", "", false, child));
    EXPECT_EQ(0, ClxManager::ChildRuleFromParser(Parser({query}), "g", "", true, searchChild));
    EXPECT_EQ(c.root, related(root));
    EXPECT_EQ(c.child, related(child));
    EXPECT_EQ(c.searchChild, related(searchChild));
  }
}

// Grouping text may still hold the placeholder AllClasses, alone or behind the schema name. Each
// rule puts in the class of its own info, so the same grouping text can serve several rules.
TEST(QueryRuleFromParserTest, AllClassesInTheGroupingNamesTheInfosClass) {
  Json::Value const query = Query("SystemComponentAssemblyInfo", "Level", "Equal", "L1");
  Utf8String const grouping = GroupingRule("AllClasses", "Level") + GroupingRule("voDesignData:AllClasses", "Zone");
  Utf8String root, child;
  EXPECT_EQ(0, ClxManager::RootRuleFromParser(Parser({query}), "", grouping, root));
  EXPECT_EQ(0, ClxManager::ChildRuleFromParser(Parser({query}), "g", grouping, false, child));
  Utf8String const expected = GroupingRule("SystemComponentAssemblyInfo", "Level") +
                              GroupingRule("voDesignData:SystemComponentAssemblyInfo", "Zone");
  EXPECT_NE(Utf8String::npos, root.find(expected));
  EXPECT_NE(Utf8String::npos, child.find(expected));
  EXPECT_EQ(Utf8String::npos, root.find("AllClasses"));
}

// The sets are an empty one, one with an array instead of a query object, one with an unknown
// class, and one whose second query is refused. The last shows that a valid first query does not
// rescue the set. On failure both functions leave the output as it was.
TEST(QueryRuleFromParserTest, AQuerySetTheParserRefusesGivesNoRule) {
  std::vector<std::vector<Json::Value>> const sets = {
      {},
      {Read("[1]")},
      {Query("NoSuchInfo", "Level", "Equal", "L1")},
      {Query("ConstructionPartInfo", "Level", "Equal", "L1"), Query("ConstructionPartInfo", "Zone", "Between", "A")},
  };
  for (std::vector<Json::Value> const& set : sets) {
    SCOPED_TRACE(set.size());
    Utf8String root = "kept", child = "kept";
    EXPECT_EQ(32768, ClxManager::RootRuleFromParser(Parser(set), "", "", root));
    EXPECT_EQ(32768, ClxManager::ChildRuleFromParser(Parser(set), "g", "", true, child));
    EXPECT_EQ("kept", root);
    EXPECT_EQ("kept", child);
  }
}

TEST(QueryRuleFromParserTest, AHostilePropertyNameStaysInsideTheFilter) {
  // The parser takes any property name in brackets; it must not leave the attribute.
  std::vector<Json::Value> const set = {Query("ConstructionPartInfo", "Level\"/><x a=\"", "Equal", "L1")};
  Utf8String root;
  // The name is accepted and not refused, so the escaping of the finished expression is what keeps
  // it inside the attribute.
  ASSERT_EQ(0, ClxManager::RootRuleFromParser(Parser(set), "", "", root));
  EXPECT_EQ(std::string::npos, root.find("<x"));
  EXPECT_NE(std::string::npos, root.find("&lt;x a=&quot;"));
}

// Values the old escaping broke: an ampersand made the rule set unreadable, and
// "this" inside a text or a longer name was rewritten, so nothing was found.
class QueryRuleDrawTest : public PresentationFixture {
 protected:
  // Inserts the element first because the aspect is attached by its id, then saves both together.
  // Failures are reported with EXPECT, since the function has to return the id.
  KynElementId AddPart(Json::Value const& aspect) {
    CoreClassIds const& core = Sqlite().CoreClasses();
    KynElement::Data data;
    data.classId = core.part;
    data.modelId = m_project.physicalModel;
    data.userLabel = "Odd part";
    KynDbStatus status = 0;
    KynElementId const id = Sqlite().InsertElementData(data, &status);
    EXPECT_EQ(0, status);
    EXPECT_EQ(0, Sqlite().InsertAspect(id, ClassId("voDesignData", "ConstructionPartInfo"), aspect));
    EXPECT_EQ(0, Db().SaveChanges("odd part"));
    return id;
  }

  // The query's results as the root nodes of a group tree.
  Json::Value Draw(Json::Value const& query) {
    // Grouping and code value stay empty, so the found elements appear directly as root nodes.
    Utf8String root;
    EXPECT_EQ(0, ClxManager::RootRuleFromParser(Parser({query}), "", "", root));
    // The four places take the rule set id, an empty text, the root rules and the child rules. The
    // id inside the text equals the key it is stored under, which is also the name Dump asks for.
    // A further call replaces the earlier text.
    m_texts->texts["Drawn"] = RuleSetTemplates::Fill(RuleSetTemplates::GroupTreeRuleSet,
                                                     {"Drawn", "", root, RuleSetTemplates::AssemblyChildren});
    return Dump("Drawn");
  }
};

TEST_F(QueryRuleDrawTest, ValuesWithAmpersandsOrTheWordThisFindTheirElements) {
  KynElementId const odd = AddPart(Parse(R"({"Zone": "M&E", "Name": "this side", "thisValue": 5, "Level": "L9"})"));
  // The lists are compared as a whole, so a query that also matched one of the fixture's own parts
  // would fail as well.
  Json::Value const onlyOdd = List({Inst(odd)});
  EXPECT_EQ(onlyOdd, Draw(Query("ConstructionPartInfo", "Zone", "Equal", "M&E")));
  EXPECT_EQ(onlyOdd, Draw(Query("ConstructionPartInfo", "Name", "Equal", "this side")));
  // The property name begins with this but is longer, so it must reach the engine as
  // Info.thisValue. The value is a number here, not a text.
  EXPECT_EQ(onlyOdd, Draw(Query("ConstructionPartInfo", "thisValue", "Equal", 5)));
  // Contains goes through the same escaping: the fragment &E has to match inside M&E.
  EXPECT_EQ(onlyOdd, Draw(Query("ConstructionPartInfo", "Zone", "Contains", "&E")));
  // Quotes and angle brackets in values stay literals too.
  KynElementId const quoted = AddPart(Parse(R"({"Zone": "<a \"b\" 'c'>"})"));
  // The value holds both kinds of quote, so neither the filter's own text quotes nor the
  // attribute's may end early.
  EXPECT_EQ(List({Inst(quoted)}), Draw(Query("ConstructionPartInfo", "Zone", "Equal", "<a \"b\" 'c'>")));
}

}  // namespace
