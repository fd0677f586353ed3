// The group-tree rule set of subtrees with query groups: whole texts byte for
// byte in both shapes and the search variant, the folding of single-query
// entries and the cutting into query sets, the map check, and advanced queries
// of every malformed shape, which give no rule set or the right one.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "Clustrel/rules/AdvancedQueryRuleSetText.h"
#include "Clustrel/store/ClxManager.h"
#include "presentation/LibraryRuleSets.h"
#include "support/ProjectFixture.h"

namespace {

// Feeds advanced queries to the rule set builder and compares the resulting text with texts that
// LibraryRuleSets composes from the same queries. The small builders nest: Query makes one
// condition, Queries a list, Entry an object around a list, and Map the document that validation
// and composition read. Folding moves single-query entries together, connectives then cut an entry
// into query sets, and each set becomes a child node rule. Two flags choose the shape: own for the
// group's own query rather than those of groups below it, and search for the search variant.
constexpr char const* GuidA = "3f2504e0-4f89-11d3-9a0c-0305e82c3301";
constexpr char const* GuidB = "9b1deb4d-3b7d-4bad-9bdd-2b0d7b3dcb6d";

// Builds one well-formed equality condition for the tests to use or break. The value may be of any
// JSON kind. The connective joins a query to the one before it: "And" keeps it in the same query
// set, "Or" starts a new one.
Json::Value Query(char const* cls, char const* property, Json::Value value, char const* logical = "And") {
  Json::Value query(Json::objectValue);
  query["QoClass"]["QoClassName"] = cls;
  query["QoProperty"]["QoPropertyName"] = property;
  query["Operator"] = "Equal";
  query["Value"] = std::move(value);
  query["Condition"]["LogicalValue"] = logical;
  return query;
}

Json::Value Queries(std::vector<Json::Value> queries) {
  Json::Value list(Json::arrayValue);
  for (Json::Value& query : queries) list.append(std::move(query));
  return list;
}

// The argument is not checked, which lets a test pass a number or an object where a list belongs.
Json::Value Entry(Json::Value queries) {
  Json::Value entry(Json::objectValue);
  entry["queries"] = std::move(queries);
  return entry;
}

// Steel parts on L1, or any part in the north zone: two query sets.
Json::Value SteelOnL1OrNorth() {
  // The "Or" on the first query has nothing before it to be cut from. Level joins Material by
  // "And" and Zone starts a set by "Or", giving {Material, Level} and {Zone}.
  return Queries({Query("ConstructionPartInfo", "Material", "Steel", "Or"),
                  Query("ConstructionPartInfo", "Level", "L1"), Query("ConstructionPartInfo", "Zone", "North", "Or")});
}

// Assemblies of either aspect class in zone East.
Json::Value AssembliesInTheEast() {
  Json::Value query = Query("AllClasses", "Zone", "East");
  // append returns a reference to the new array element, so the name is written straight into the
  // list.
  query["QoProperty"]["AllClasses"].append(Json::Value(Json::objectValue))["QoClassName"] =
      "SystemComponentAssemblyInfo";
  query["QoProperty"]["AllClasses"].append(Json::Value(Json::objectValue))["QoClassName"] =
      "ConstructionComponentAssemblyInfo";
  return Queries({query});
}

class AdvancedQueryRuleSetTest : public ProjectFixture {
 protected:
  void SetUp() override {
    ProjectFixture::SetUp();
    m_site = CustomGroup::Get(Db(), AddGroup(m_project.rootFolder, "Site"));
  }

  // {"AdvancedQueryMap": [entries]}, each entry one advanced query of one entry.
  static Json::Value Map(std::vector<std::tuple<KynElementId, Json::Value, Json::Value>> const& groups) {
    Json::Value document(Json::objectValue);
    document["AdvancedQueryMap"] = Json::Value(Json::arrayValue);
    for (auto const& [id, dataId, advancedQuery] : groups) {
      Json::Value entry(Json::objectValue);
      // Ids travel as decimal text here, while the data id is taken as JSON so that a number can
      // be put in its place.
      entry["ObjectId"] = std::to_string(id);
      entry["DataId"] = dataId;
      entry["AdvancedQuery"] = advancedQuery;
      document["AdvancedQueryMap"].append(std::move(entry));
    }
    return document;
  }
  static Json::Value OneEntry(Json::Value const& queries) {
    Json::Value list(Json::arrayValue);
    list.append(Entry(queries));
    return list;
  }

  Utf8String Text(CustomGroup const& group, bool own, bool search, Json::Value const& document) {
    // The placeholder tells an untouched text from a composed one, as this helper does not look at
    // any status.
    Utf8String text = "<none/>";
    AdvancedQueryRuleSetText::Compose(group, own, search, document["AdvancedQueryMap"], text);
    return text;
  }

  RefCountedCPtr<CustomGroup> m_site;
};

TEST_F(AdvancedQueryRuleSetTest, WholeTextsOfBothShapesAndTheSearchVariant) {
  KynElementId const site = m_site->GetElementId();
  // The two entries name the ids after the site's without storing groups there; the expected text
  // is given only the site id, the data ids and the queries.
  Json::Value const belowDocument =
      Map({{site + 1, GuidA, OneEntry(SteelOnL1OrNorth())}, {site + 2, GuidB, OneEntry(AssembliesInTheEast())}});
  for (bool search : {false, true}) {
    SCOPED_TRACE(search);
    EXPECT_EQ(LibraryRuleSets::QueriesBelowRuleSetText(
                  site, {{GuidA, SteelOnL1OrNorth()}, {GuidB, AssembliesInTheEast()}}, search),
              Text(*m_site, false, search, belowDocument));
    PresentationRuleSetPtr const ruleset = ClxManager::BuildAdvancedQueryRuleSet(*m_site, false, search, belowDocument);
    ASSERT_TRUE(ruleset);
    EXPECT_EQ(search ? ClxManager::AdvancedQuerySearchRuleSetId(site) : ClxManager::AdvancedQueryRuleSetId(site),
              ruleset->GetRuleSetId());
  }

  Json::Value const ownDocument = Map({{site, GuidA, OneEntry(SteelOnL1OrNorth())}});
  EXPECT_EQ(LibraryRuleSets::OwnQueryRuleSetText(site, SteelOnL1OrNorth()), Text(*m_site, true, false, ownDocument));
  EXPECT_TRUE(ClxManager::BuildAdvancedQueryRuleSet(*m_site, true, false, ownDocument));
  // The search variant of an own query differs only in its id.
  Utf8String searched = Text(*m_site, true, true, ownDocument);
  Utf8String const id = ClxManager::AdvancedQueryRuleSetId(site),
                   searchId = ClxManager::AdvancedQuerySearchRuleSetId(site);
  // Only the first place is changed back, so a search id anywhere else would make the comparison
  // below fail.
  searched.replace(searched.find(searchId), searchId.size(), id);
  EXPECT_EQ(Text(*m_site, true, false, ownDocument), searched);
}

TEST_F(AdvancedQueryRuleSetTest, AnOrCutsTheQuerySetsAndTheFirstConnectiveIsNeverRead) {
  // Not const, because ChildRulesFromQueries writes a FromClx member into the queries it is
  // handed; the loop further down checks it.
  Json::Value merged = OneEntry(SteelOnL1OrNorth());
  Utf8String child;
  ASSERT_EQ(0, ClxManager::ChildRulesFromQueries(merged, GuidA, false, child));
  EXPECT_EQ(LibraryRuleSets::QueryChildRules(GuidA, SteelOnL1OrNorth(), false), child);
  size_t rules = 0;
  // Stepping one character past each hit counts every opening tag; the closing tags start with
  // "</" and do not match.
  for (size_t at = child.find("<ChildNodeRule"); at != Utf8String::npos; at = child.find("<ChildNodeRule", at + 1))
    ++rules;
  EXPECT_EQ(2u, rules) << "{Material, Level} and {Zone}";
  // The queries handed to the parser were marked as coming from here.
  for (Json::Value const& query : merged[0]["queries"]) EXPECT_EQ(Json::Value(true), query["FromClx"]);

  // Three single-query entries become one entry; their connectives then cut it.
  Json::Value advanced(Json::arrayValue);
  // Each entry now holds one query and its own connective: Or, And, Or. Folding keeps them in
  // order, so the sets are the same as for the list written in one piece.
  for (Json::Value const& query : SteelOnL1OrNorth()) advanced.append(Entry(Queries({query})));
  Json::Value folded(Json::arrayValue);
  ClxManager::MergeSingleConditionEntries(folded, advanced);
  ASSERT_EQ(1u, folded.size());
  EXPECT_EQ(SteelOnL1OrNorth(), folded[0]["queries"]);
  Utf8String root;
  ASSERT_EQ(0, ClxManager::RootRulesFromQueries(folded, GuidA, root));
  EXPECT_EQ(LibraryRuleSets::QueryRootRules(SteelOnL1OrNorth()), root);
}

TEST_F(AdvancedQueryRuleSetTest, SingleQueryEntriesFoldIntoTheFirstOfThem) {
  // a and c stand alone and can fold; b1 and b2 share an entry, which must stay whole. In "A, B,
  // C" the query c moves up into the entry of a, ahead of B; in "B, A, C" B keeps its first place.
  Json::Value const a = Query("ConstructionPartInfo", "Material", "Steel");
  Json::Value const b1 = Query("ConstructionPartInfo", "Level", "L1");
  Json::Value const b2 = Query("ConstructionPartInfo", "Level", "L2", "Or");
  Json::Value const c = Query("ConstructionPartInfo", "Zone", "North");
  struct Case {
    char const* name;
    Json::Value advanced;
    Json::Value expected;
  } const cases[] = {
      {"A, B, C", Queries({Entry(Queries({a})), Entry(Queries({b1, b2})), Entry(Queries({c}))}),
       Queries({Entry(Queries({a, c})), Entry(Queries({b1, b2}))})},
      {"B, A, C", Queries({Entry(Queries({b1, b2})), Entry(Queries({a})), Entry(Queries({c}))}),
       Queries({Entry(Queries({b1, b2})), Entry(Queries({a, c}))})},
      {"odd entries stay",
       Queries({Json::Value("x"), Entry(Queries({a})), Json::Value(Json::objectValue), Entry(Queries({c})),
                Entry(Json::Value(5))}),
       Queries({Json::Value("x"), Entry(Queries({a, c})), Json::Value(Json::objectValue), Entry(Json::Value(5))})},
      {"no array", Json::Value("x"), Json::Value(Json::arrayValue)},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts as an empty array, which is also what remains when the input is no array.
    Json::Value merged(Json::arrayValue);
    ClxManager::MergeSingleConditionEntries(merged, c.advanced);
    EXPECT_EQ(c.expected, merged);
  }
}

TEST_F(AdvancedQueryRuleSetTest, MapsAreCheckedBeforeAnythingIsComposed) {
  KynElementId const site = m_site->GetElementId();
  Json::Value const good = OneEntry(SteelOnL1OrNorth());
  auto document = [](char const* mapJson) {
    Json::Value doc(Json::objectValue);
    doc["AdvancedQueryMap"] = Parse(mapJson);
    return doc;
  };
  Json::Value twoEntries = Map({{site, GuidA, good}, {site + 1, GuidB, good}});
  Json::Value hexOwn = Map({{site, GuidA, good}});
  // The same group id in another notation is accepted, so the owner cannot be matched by comparing
  // decimal texts.
  hexOwn["AdvancedQueryMap"][0]["ObjectId"] = ClxManager::FormatScopeId(site);
  Json::Value numberDataId = Map({{site + 1, 17, good}});
  // The two-entry map is refused when own is true and accepted when it is false: an own query
  // takes one entry, and that entry must name the group itself. Status 0 means accepted, 32768
  // refused.
  struct Case {
    char const* name;
    bool own;
    Json::Value doc;
    int status;
  } const cases[] = {
      {"not an object", false, Json::Value("map"), 32768},
      {"no member", false, Json::Value(Json::objectValue), 32768},
      {"null map", false, document("null"), 32768},
      {"empty map", false, document("[]"), 32768},
      {"object map", false, document(R"({"a": {"AdvancedQuery": [{"queries": []}], "ObjectId": "1", "DataId": "x"}})"),
       32768},
      {"number map", false, document("7"), 32768},
      {"entry no object", false, document(R"(["x"])"), 32768},
      {"entry without DataId", false, document(R"([{"AdvancedQuery": [{"queries": []}], "ObjectId": "1"}])"), 32768},
      {"entry without ObjectId", false, document(R"([{"AdvancedQuery": [{"queries": []}], "DataId": "x"}])"), 32768},
      {"entry without query", false, document(R"([{"ObjectId": "1", "DataId": "x"}])"), 32768},
      {"query not a list", false, document(R"([{"AdvancedQuery": {"queries": []}, "ObjectId": "1", "DataId": "x"}])"),
       32768},
      {"empty query", false, document(R"([{"AdvancedQuery": [], "ObjectId": "1", "DataId": "x"}])"), 32768},
      {"first entry without queries", false,
       document(R"([{"AdvancedQuery": [{"q": []}], "ObjectId": "1", "DataId": "x"}])"), 32768},
      {"first entry no object", false, document(R"([{"AdvancedQuery": ["queries"], "ObjectId": "1", "DataId": "x"}])"),
       32768},
      {"own with two entries", true, twoEntries, 32768},
      {"own of another group", true, Map({{site + 1, GuidA, good}}), 32768},
      {"own by hexadecimal id", true, hexOwn, 0},
      {"below with two entries", false, twoEntries, 0},
      {"number as data id", false, numberDataId, 0},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.status, ClxManager::ValidateAdvancedQueryMap(*m_site, c.own, c.doc));
    // The builder must agree with the check: a refused map gives no rule set, an accepted one
    // does.
    EXPECT_EQ(c.status == 0, ClxManager::BuildAdvancedQueryRuleSet(*m_site, c.own, false, c.doc).IsValid());
  }
  // A group that was never stored has id 0 and no tree.
  RefCountedPtr<CustomGroup> unsaved = CustomGroup::Create(*m_site, 0, KynCode::CreateEmpty());
  ASSERT_TRUE(unsaved);
  EXPECT_EQ(32768, ClxManager::ValidateAdvancedQueryMap(*unsaved, false, Map({{site + 1, GuidA, good}})));
}

// Stored queries come from the user interface as they are: whatever they
// hold, the result is a rule set that shows them or none, never a crash.
TEST_F(AdvancedQueryRuleSetTest, MalformedQueriesGiveNoRuleSetOrTheRightOne) {
  KynElementId const site = m_site->GetElementId();
  // Each variant starts from a query that builds and loses or spoils one member, so the missing
  // rule set can be put down to that member.
  Json::Value noClass = Query("ConstructionPartInfo", "Zone", "North");
  noClass.removeMember("QoClass");
  Json::Value noProperty = Query("ConstructionPartInfo", "Zone", "North");
  noProperty.removeMember("QoProperty");
  Json::Value noClassName = Query("ConstructionPartInfo", "Zone", "North");
  noClassName["QoClass"] = Json::Value(Json::objectValue);
  Json::Value classText = Query("ConstructionPartInfo", "Zone", "North");
  // Indexing a text by member name makes JsonCpp raise an error, so the kind has to be known
  // before the class name is read.
  classText["QoClass"] = "ConstructionPartInfo";
  Json::Value deepValue = Query("ConstructionPartInfo", "Zone", Json::Value(Json::objectValue));
  deepValue["Value"]["a"]["b"] = 1;
  // The 100000 characters serve twice: as a class name they give no rule set, as a value they must
  // come out whole.
  std::string const longText(100000, 'q');
  std::vector<Json::Value> many;
  // The "Or" on each query cuts before it, except on the first where it is not read: 499 cuts give
  // 500 query sets.
  for (int i = 0; i < 500; ++i) many.push_back(Query("ConstructionPartInfo", "Zone", std::to_string(i), "Or"));

  // Whether an odd property name can be read is the search parser's affair;
  // what it accepts must still be the right rule set.
  enum Outcome { None, Built, ParsersCall };
  struct Case {
    char const* name;
    Json::Value advanced;
    Outcome outcome;
  } const cases[] = {
      {"no queries member", Queries({Parse(R"({"query": []})")}), None},
      {"query without class", OneEntry(Queries({noClass})), None},
      {"query without property", OneEntry(Queries({noProperty})), None},
      {"class without its name", OneEntry(Queries({noClassName})), None},
      {"class as text", OneEntry(Queries({classText})), None},
      {"query a number", OneEntry(Queries({Json::Value(5)})), None},
      {"query a text", OneEntry(Queries({Json::Value("Zone = North")})), None},
      {"query null", OneEntry(Queries({Json::Value()})), None},
      {"queries an object", Queries({Entry(Parse(R"({"a": 1})"))}), None},
      {"no queries in a later entry", Queries({Entry(SteelOnL1OrNorth()), Parse("{}")}), None},
      {"empty queries", OneEntry(Json::Value(Json::arrayValue)), None},
      {"odd class name", OneEntry(Queries({Query("Construction Part<Info>", "Zone", "North")})), None},
      {"odd property name", OneEntry(Queries({Query("ConstructionPartInfo", "Zone\") OR (1", "North")})), ParsersCall},
      {"unknown class", OneEntry(Queries({Query("WallInfo", "Zone", "North")})), None},
      {"value an object", OneEntry(Queries({deepValue})), None},
      {"long class name", OneEntry(Queries({Query(longText.c_str(), "Zone", "North")})), None},
      {"quotes", OneEntry(Queries({Query("ConstructionPartInfo", "Zone", "\"North\" OR \"\"=\"")})), Built},
      {"apostrophes", OneEntry(Queries({Query("ConstructionPartInfo", "Zone", "' /> <x a='")})), Built},
      {"ampersands", OneEntry(Queries({Query("ConstructionPartInfo", "Zone", "M&E &amp; &#10;")})), Built},
      {"angle brackets", OneEntry(Queries({Query("ConstructionPartInfo", "Zone", "]]> </ChildNodeRule> <!--")})),
       Built},
      {"long value", OneEntry(Queries({Query("ConstructionPartInfo", "Zone", longText)})), Built},
      {"many query sets", OneEntry(Queries(many)), Built},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool own : {false, true}) {
      SCOPED_TRACE(own);
      // An own query must name the group itself; with another id the map would be refused whatever
      // its queries hold.
      Json::Value const document = Map({{own ? site : site + 1, GuidA, c.advanced}});
      bool built = false;
      for (bool search : {false, true}) {
        PresentationRuleSetPtr const ruleset = ClxManager::BuildAdvancedQueryRuleSet(*m_site, own, search, document);
        if (c.outcome != ParsersCall) {
          EXPECT_EQ(c.outcome == Built, ruleset.IsValid()) << search;
        }
        // Overwritten on each pass, so after the loop it tells the result of the search variant.
        built = ruleset.IsValid();
      }
      if (!built) continue;
      Json::Value const queries = c.advanced[0]["queries"];
      Utf8String const expected = own ? LibraryRuleSets::OwnQueryRuleSetText(site, queries)
                                      : LibraryRuleSets::QueriesBelowRuleSetText(site, {{GuidA, queries}}, false);
      EXPECT_EQ(expected, Text(*m_site, own, false, document));
    }
  }
}

TEST_F(AdvancedQueryRuleSetTest, CodeValuesStandInTheConditionAsLiterals) {
  // A quote is doubled for the string literal of the condition and each of the two is then written
  // as an XML entity, so a"b first turns into a""b. Line breaks and tabs become character
  // references, because an XML parser turns raw ones in an attribute into spaces.
  struct Case {
    Utf8String value, written;
  } const cases[] = {
      {GuidA, GuidA},
      {"a\"b", "a&quot;&quot;b"},
      {"<&'>", "&lt;&amp;&apos;&gt;"},
      {"one\ntwo\tthree\r", "one&#10;two&#9;three&#13;"},
      {"{\"QoClass\": 1}", "{&quot;&quot;QoClass&quot;&quot;: 1}"},
  };
  for (Case const& c : cases) EXPECT_EQ(c.written, AdvancedQueryRuleSetText::CodeValueInCondition(c.value)) << c.value;
}

}  // namespace
