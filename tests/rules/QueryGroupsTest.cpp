// Query groups end to end: plain and advanced query groups made through the
// requests, the trees the engine draws for them, the elements they report,
// what their changes leave in the database (also when a write fails), and the
// cached rule sets their changes drop.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <string>

#include "Clustrel/dispatch/ClxJsonReaders.h"
#include "Clustrel/host/NvStringUtilities.h"
#include "Clustrel/rules/QueryText.h"
#include "Clustrel/store/ClxManager.h"
#include "Host/Application/HostApplication.h"
#include "rules/QueryGroupsFixture.h"
#include "support/StoreState.h"

namespace {

// Drives query groups through requests and direct ClxManager calls, then compares three views of
// the outcome: the drawn tree, the reported elements and the database. Expected parts come from
// reading aspects, so a wrong query cannot confirm itself. Most tests hang their groups below the
// shared "Site" group, whose children are ordered by priority, with a new query group placed above
// those already there. Tests of refusals and failures dump the whole database before and after and
// expect one error line. Cache tests read once before editing, so that a stale rule set would
// show.
constexpr char const* PartInfo = "ConstructionPartInfo";
// The source path that the expected error lines must name; IsScopeLine checks it together with the
// operation and the reason.
constexpr char const* QueriesFile = "Clustrel/rules/ClxManagerQueries.cpp";

// Sorting comes before unique, which removes only neighbouring duplicates: {4, 9} and {2, 4}
// become {2, 4, 4, 9}, then {2, 4, 9}. The sorted result can be compared with an element list and
// searched by halves.
std::vector<KynElementId> Union(std::vector<KynElementId> a, std::vector<KynElementId> const& b) {
  a.insert(a.end(), b.begin(), b.end());
  std::sort(a.begin(), a.end());
  a.erase(std::unique(a.begin(), a.end()), a.end());
  return a;
}

// The lambda copies the two pointers, not their text, so the strings must outlive it; callers pass
// literals. An aspect without the property yields null, which equals no string.
std::function<bool(Json::Value const&)> Has(char const* property, char const* value) {
  return [=](Json::Value const& aspect) { return aspect[property] == value; };
}

// Adds an empty "Site" group to the reference project, and the parts that the shared two-set query
// should find.
class QueryGroupsTest : public QueryGroupsFixture {
 protected:
  void SetUp() override {
    QueryGroupsFixture::SetUp();
    m_site = Group(m_project.rootFolder, "Site");
    m_steelOnL1 = PartsWhere([](Json::Value const& a) { return a["Material"] == "Steel" && a["Level"] == "L1"; });
    m_north = PartsWhere(Has("Zone", "North"));
    // Were either list empty, comparisons with it could pass without any part having been found,
    // so the test stops here.
    ASSERT_FALSE(m_steelOnL1.empty());
    ASSERT_FALSE(m_north.empty());
  }

  // Steel parts on L1, or parts in the north zone: two query sets.
  static Json::Value SteelOnL1OrNorth() {
    // "Or" on the third query closes the set before it: Steel and L1 form one set, North alone the
    // second. Without it all three would have to hold at once.
    return AdvancedQuery({Entry({Query(PartInfo, "Material", "Steel"), Query(PartInfo, "Level", "L1"),
                                 Query(PartInfo, "Zone", "North", "Or")})});
  }
  // Within a set each query adds a grouping level, so Steel holds L1, which holds the parts; the
  // sets themselves stand side by side. A part matching both is expected under both.
  Json::Value SteelOnL1OrNorthResults() {
    return List({Grouping("Material", "Steel", List({Grouping("Level", "L1", Leaves(m_steelOnL1))})),
                 Grouping("Zone", "North", Leaves(m_north))});
  }

  static Utf8String Text(Json::Value const& value) { return ClxJson::ToCompactText(value); }
  static Utf8String TreeId(KynElementId id) { return ClxManager::AdvancedQueryRuleSetId(id); }

  KynElementId m_site = 0;
  std::vector<KynElementId> m_steelOnL1, m_north;
};

// Draws the same query from its parent and from itself, with a sibling holding a part the query
// does not find, so that results and members cannot be confused.
TEST_F(QueryGroupsTest, AdvancedQueryWithAnOrShowsBothQuerySetsUnderItsNode) {
  std::vector<KynElementId> const results = Union(m_steelOnL1, m_north);
  // The test accepts everything, which gives all parts that have a design aspect.
  std::vector<KynElementId> const others = PartsWhere([&](Json::Value const&) { return true; });
  // Dereferenced unchecked, so the project must hold a part outside both sets. The binary search
  // is valid because Union returns sorted ids.
  KynElementId const outsider = *std::find_if(others.begin(), others.end(), [&](KynElementId part) {
    return !std::binary_search(results.begin(), results.end(), part);
  });
  KynElementId const alpha = Group(m_site, "Alpha", 3);
  AddMember(alpha, outsider, 1);
  KynElementId const query = AddAdvancedQueryGroup(m_site, "Steel on L1 or North", SteelOnL1OrNorth());
  ASSERT_NE(0u, query);

  // Listed first (one above Alpha's priority), its results under its node.
  EXPECT_EQ(List({Inst(query, SteelOnL1OrNorthResults()), Inst(alpha, Leaves({outsider}))}), Dump(TreeId(m_site)));
  // Its own tree has the results as roots.
  EXPECT_EQ(SteelOnL1OrNorthResults(), Dump(TreeId(query)));

  // The query group's elements are its results, not its siblings' members.
  EXPECT_EQ(results, Elements(query, false));
  // Recursion adds the outsider, a member of Alpha, to the query's results.
  EXPECT_EQ(Union(results, {outsider}), Elements(m_site, true));
  // Site holds no members itself, and those of its child groups count only when recursion is asked
  // for.
  EXPECT_EQ(std::vector<KynElementId>{}, Elements(m_site, false));
}

TEST_F(QueryGroupsTest, SearchTreeListsTheMatchingResultsAndMembersFlat) {
  // Every group node is hidden: first the query group's (priority 1) results,
  // set by set, then the members of Alpha (priority 0).
  ASSERT_NE(0u, AddAdvancedQueryGroup(m_site, "Steel on L1 or North", SteelOnL1OrNorth()));
  KynElementId const alpha = Group(m_site, "Alpha");
  KynElementId const member = m_project.assemblies.at(0).parts.at(0);  // "Part 1.1"
  AddMember(alpha, member, 1);
  // With start position 0, rfind can match only at the beginning, so this is a prefix test that
  // mirrors the "Part 1.%" filter below.
  auto labelled = [&](KynElementId id) {
    return Db().Elements().GetElement(id)->GetUserLabel().rfind("Part 1.", 0) == 0;
  };
  // Kept as a plain sequence and not passed through Union: order matters to the drawn list, and a
  // part found by both sets is expected twice.
  std::vector<KynElementId> expected;
  for (std::vector<KynElementId> const* set : {&m_steelOnL1, &m_north})
    for (KynElementId id : *set)
      if (labelled(id)) expected.push_back(id);
  expected.push_back(member);
  // One entry is the member added by hand; the second proves that the query supplied something
  // too.
  ASSERT_GE(expected.size(), 2u);

  Json::Value settings(Json::objectValue);
  settings["itemLabel"] = "Part 1.%";
  EXPECT_EQ(Leaves(expected), Dump(ClxManager::AdvancedQuerySearchRuleSetId(m_site), settings));
}

TEST_F(QueryGroupsTest, PlainQueryTextIsDrawnAndFindsItsElements) {
  // The value's ampersand and the text's quotes must survive the rule set.
  KynElementId const odd = AddPart("Odd part", Parse(R"({"Zone": "M&E", "Level": "L9"})"));
  KynElementId const plain = AddPlainQueryGroup(m_site, "M&E", Text(Query(PartInfo, "Zone", "M&E")));
  ASSERT_NE(0u, plain);
  EXPECT_EQ(List({Inst(plain, List({Grouping("Zone", "M&E", Leaves({odd}))}))}), Dump(TreeId(m_site)));
  EXPECT_EQ((std::vector<KynElementId>{odd}), Elements(plain, false));

  // Beside an advanced query group both are drawn; neither hides the other's tree.
  KynElementId const advanced = AddAdvancedQueryGroup(m_site, "Steel on L1 or North", SteelOnL1OrNorth());
  EXPECT_EQ(
      List({Inst(advanced, SteelOnL1OrNorthResults()), Inst(plain, List({Grouping("Zone", "M&E", Leaves({odd}))}))}),
      Dump(TreeId(m_site)));
  EXPECT_EQ(Union(Union(m_steelOnL1, m_north), {odd}), Elements(m_site, true));
}

// Parsed query texts are kept for the next reader: a plain query group whose
// text is edited must answer its new query at once, and its old one again when
// the text goes back.
TEST_F(QueryGroupsTest, APlainQueryGroupAnswersTheQueryOfItsTextAsEdited) {
  Json::Value const steel = Query(PartInfo, "Material", "Steel");
  Json::Value const oak = Query(PartInfo, "Material", "Oak");
  KynElementId const plain = AddPlainQueryGroup(m_site, "plain", Text(steel));
  ASSERT_NE(0u, plain);
  // Each step gives the text to store, whether it counts as a query, and the normalised form
  // expected back: a bare query comes out wrapped in an entry inside a list. For plain words the
  // output stays null.
  struct Step {
    Utf8String text;
    bool isQuery;
    Json::Value query;
  };
  Step const steps[] = {
      {Text(steel), true, AdvancedQuery({Entry({steel})})},
      {Text(oak), true, AdvancedQuery({Entry({oak})})},
      {Text(Json::Value(Json::arrayValue).append(steel)), true, AdvancedQuery({Entry({steel})})},
      {"steel parts please", false, Json::Value()},
      {Text(steel), true, AdvancedQuery({Entry({steel})})},
  };
  for (Step const& step : steps) {
    SCOPED_TRACE(step.text);
    KynElementPtr copy = CustomGroup::Get(Db(), plain)->CopyForEdit();
    CustomGroup& edit = static_cast<CustomGroup&>(*copy);
    // Only the value of the code changes; its spec and scope are carried over so the group stays
    // under the same parent.
    KynCode const code = edit.GetCode();
    edit.SetCode(KynCode(code.GetCodeSpecId(), code.GetScope(), step.text));
    ASSERT_TRUE(edit.Update().IsValid());
    // Fetched again after the update, because the edited copy would show the new text even if
    // nothing had been stored.
    RefCountedCPtr<CustomGroup> const group = CustomGroup::Get(Db(), plain);
    Json::Value query;
    EXPECT_EQ(step.isQuery, QueryText::IsPlainQueryGroup(*group, &query));
    EXPECT_EQ(step.query, query);
    // This is the only group below Site, so the parent's answer has to follow the same text.
    EXPECT_EQ(step.isQuery, ClxManager::HasAdvancedQuery(*CustomGroup::Get(Db(), m_site), true));
  }
}

// Four nestings of one query, and one with white space around it, must find the same parts. The
// rest are not queries: they are still accepted as groups, but report no elements.
TEST_F(QueryGroupsTest, QueryTextsOfEveryShapeFindTheSameParts) {
  std::vector<KynElementId> const steel = PartsWhere(Has("Material", "Steel"));
  Json::Value const query = Query(PartInfo, "Material", "Steel");
  Json::Value list(Json::arrayValue);
  list.append(query);
  // The refused texts range from plain words and cut-off JSON to valid JSON of the wrong shape.
  // The last, 200000 open brackets, checks that extreme nesting is answered as "no query" too.
  struct Case {
    Utf8String text;
    bool finds;
  } const cases[] = {
      {Text(query), true},
      {Text(list), true},
      {Text(Entry({query})), true},
      {Text(AdvancedQuery({Entry({query})})), true},
      {"  " + Text(query) + "\n", true},
      {"Material = Steel", false},
      {"{\"QoClass\": ", false},
      {"[]", false},
      {"[1, 2]", false},
      {"{\"queries\": 5}", false},
      {std::string(200000, '['), false},
  };
  for (Case const& c : cases) {
    // Shortened because the longest text would flood the failure message.
    SCOPED_TRACE(c.text.substr(0, 60));
    // A fresh holder for each case, so the recursive check at the end sees this case's group and
    // no earlier one.
    KynElementId const group = Group(m_project.rootFolder, "Holder");
    KynElementId const plain = AddPlainQueryGroup(group, "plain", c.text);
    ASSERT_NE(0u, plain);
    EXPECT_EQ(c.finds ? steel : std::vector<KynElementId>{}, Elements(plain, false));
    EXPECT_EQ(c.finds, ClxManager::HasAdvancedQuery(*CustomGroup::Get(Db(), group), true));
  }
}

// Each value is stored in a part and searched for by both kinds of query group. "&amp; &lt;"
// already looks escaped: unescaping it once too often would search for "& <" and miss the part.
TEST_F(QueryGroupsTest, ValuesWithQuotesAmpersandsAndBracketsFindTheirParts) {
  for (Utf8String const& value :
       std::vector<Utf8String>{Utf8String("M&E"), Utf8String("<a \"b\" 'c'>"), Utf8String("this side"),
                               Utf8String("&amp; &lt;"), Utf8String(std::string(5000, 'x') + "&\"'<>")}) {
    SCOPED_TRACE(value.substr(0, 40));
    Json::Value aspect(Json::objectValue);
    aspect["Zone"] = value;
    // A new part for each value, which must be the single result; a search that matched too
    // loosely would bring others along.
    KynElementId const part = AddPart("Odd part", aspect);
    KynElementId const group = Group(m_project.rootFolder, "Holder");
    KynElementId const advanced =
        AddAdvancedQueryGroup(group, "advanced", AdvancedQuery({Entry({Query(PartInfo, "Zone", value)})}));
    KynElementId const plain = AddPlainQueryGroup(group, "plain", Text(Query(PartInfo, "Zone", value)));
    EXPECT_EQ(std::vector<KynElementId>{part}, Elements(advanced, false));
    EXPECT_EQ(std::vector<KynElementId>{part}, Elements(plain, false));
  }
}

// A walk draws each parent's tree once for all the query groups below it: each
// still reports its own results, and query groups under another parent theirs.
TEST_F(QueryGroupsTest, RecursiveElementsOfSiblingQueryGroupsAreEachOnesResults) {
  KynElementId const middle = Group(m_site, "Middle");
  KynElementId const member = m_project.looseParts.at(0);
  AddMember(middle, member, 1);
  struct Search {
    KynElementId parent;
    char const* property;
    char const* value;
  } const searches[] = {{m_site, "Material", "Steel"}, {m_site, "Zone", "North"},  {m_site, "Material", "Glass"},
                        {middle, "Material", "Timber"}, {middle, "Level", "L2"}};
  // Both lists start with the loose part, because Middle lies below Site and its member counts for
  // either.
  std::vector<KynElementId> expected = {member}, belowMiddle = {member};
  for (Search const& s : searches) {
    SCOPED_TRACE(s.value);
    KynElementId const group =
        AddAdvancedQueryGroup(s.parent, s.value, AdvancedQuery({Entry({Query(PartInfo, s.property, s.value)})}));
    ASSERT_NE(0u, group);
    std::vector<KynElementId> const results = PartsWhere(Has(s.property, s.value));
    EXPECT_EQ(results, Elements(group, false));
    expected = Union(expected, results);
    // The "Material" and "Zone" searches under Site add to the first list only; "Timber" and "L2"
    // add to both.
    if (s.parent == middle) belowMiddle = Union(belowMiddle, results);
  }
  EXPECT_EQ(expected, Elements(m_site, true));
  EXPECT_EQ(belowMiddle, Elements(middle, true));
}

// A query group's elements are read from its parent's tree; an edit must drop
// that one too, not only the topmost group's.
TEST_F(QueryGroupsTest, EditsShowAtOnceBelowNestedGroups) {
  KynElementId const middle = Group(m_site, "Middle");
  KynElementId const advanced =
      AddAdvancedQueryGroup(middle, "by material", AdvancedQuery({Entry({Query(PartInfo, "Material", "Steel")})}));
  KynElementId const plain = AddPlainQueryGroup(middle, "by level", Text(Query(PartInfo, "Level", "L1")));
  // These reads are also preparation: they leave the old results cached before the edits.
  EXPECT_EQ(PartsWhere(Has("Material", "Steel")), Elements(advanced, false));
  EXPECT_EQ(PartsWhere(Has("Level", "L1")), Elements(plain, false));
  Dump(TreeId(m_site));  // cached too

  Json::Value edit(Json::objectValue);
  edit["id"] = Json::UInt64(advanced);
  edit["displayLabel"] = "timber";
  edit["label"] = AdvancedQuery({Entry({Query(PartInfo, "Material", "Timber")})});
  ASSERT_TRUE(Send("Clx.Query.EditAdvancedQuery", edit).success);
  // The same request object serves again with a new id and label, so the plain group is also given
  // the display label "timber".
  edit["id"] = Json::UInt64(plain);
  // Text here, where the advanced edit above passed the JSON array itself.
  edit["label"] = Text(Query(PartInfo, "Level", "L2"));
  ASSERT_TRUE(Send("Clx.Query.EditQuery", edit).success);

  std::vector<KynElementId> const timber = PartsWhere(Has("Material", "Timber"));
  std::vector<KynElementId> const onL2 = PartsWhere(Has("Level", "L2"));
  EXPECT_EQ(timber, Elements(advanced, false));
  EXPECT_EQ(onL2, Elements(plain, false));
  // The plain group was added second and has the higher priority; the edits are expected to leave
  // that order alone.
  EXPECT_EQ(List({Inst(middle, List({Inst(plain, List({Grouping("Level", "L2", Leaves(onL2))})),
                                     Inst(advanced, List({Grouping("Material", "Timber", Leaves(timber))}))}))}),
            Dump(TreeId(m_site)));
}

// The same group, with one member, is offered both operations: the plain one must refuse and
// change nothing, the advanced one must succeed.
TEST_F(QueryGroupsTest, AddByQueryRefusesAGroupWithMembersAnAdvancedQueryDoesNot) {
  AddMember(m_site, m_north.front(), 1);
  std::string const before = DumpDatabase(Sqlite());
  // Clears what the set-up may have logged, so the count below covers the refusal alone.
  m_log->Clear();
  EXPECT_EQ(32768, ClxManager::AddElementsByQuery(*CustomGroup::Get(Db(), m_site), "plain", "q"));
  EXPECT_EQ(before, DumpDatabase(Sqlite()));
  std::vector<Utf8String> const lines = ErrorLines();
  ASSERT_EQ(1u, lines.size());
  EXPECT_TRUE(IsScopeLine(lines[0], QueriesFile, "AddElementsByQuery",
                          "Group has member elements, can't add elements by query."))
      << lines[0];

  EXPECT_EQ(0, ClxManager::AddAdvancedQuery(*CustomGroup::Get(Db(), m_site), "advanced", "", SteelOnL1OrNorth()));
  // One child and not two also shows that the refused call left no group behind.
  EXPECT_EQ(1u, ChildGroups(m_site).size());
}

// The highest priority present is 7, so the plain group gets 8 and the advanced group, added next,
// gets 9.
TEST_F(QueryGroupsTest, NewQueryGroupsComeFirstScopedToTheirParent) {
  Group(m_site, "low", 2);
  Group(m_site, "high", 7);
  // Not a query at all: an advanced query is stored and returned as given, without its shape being
  // checked on the way in.
  Json::Value const stored = Parse(R"({"any": ["shape", {"kept": true}]})");
  for (bool advanced : {false, true}) {
    SCOPED_TRACE(advanced);
    std::vector<KynElementId> const before = ChildGroups(m_site);
    RefCountedCPtr<CustomGroup> const parent = CustomGroup::Get(Db(), m_site);
    // A null label and an empty one are both tried, and both must end as an empty user label.
    EXPECT_EQ(0, advanced ? ClxManager::AddAdvancedQuery(*parent, nullptr, "", stored)
                          : ClxManager::AddElementsByQuery(*parent, "", "the text"));
    std::vector<KynElementId> const after = ChildGroups(m_site);
    ASSERT_EQ(before.size() + 1, after.size());
    // Takes the last id as the new group, so the test depends on child groups being listed with
    // the newest at the end.
    RefCountedCPtr<CustomGroup> const group = CustomGroup::Get(Db(), after.back());
    EXPECT_EQ(advanced ? 9 : 8, group->GetPropertyValueInt32("Priority"));
    EXPECT_EQ(Utf8String(), group->GetUserLabel());
    EXPECT_EQ(parent->GetCode().GetCodeSpecId(), group->GetCode().GetCodeSpecId());
    EXPECT_EQ(ClxManager::FormatScopeId(m_site), group->GetCode().GetScope());
    EXPECT_STREQ("queryClx", ClxManager::GetGroupType(*group));
    EXPECT_EQ("Queried elementes added to CustomGroup", Sqlite().ChangeHistory().back().description);
    if (advanced) {
      NvGuid guid;
      // An advanced group keeps its query in the JSON properties and has a GUID as its code value;
      // a plain group has the query text itself there and no "UserProps".
      EXPECT_TRUE(NvGuid::FromString(guid, group->GetCode().GetValue().c_str())) << group->GetCode().GetValue();
      Json::Value out;
      EXPECT_EQ(0, ClxManager::GetAdvancedQueryRuleSet(*group, out));
      EXPECT_EQ(stored, out);
      EXPECT_EQ(stored, group->GetJsonProperties()["UserProps"]["AdvancedQuery"]["AdvancedQuery"]);
    } else {
      EXPECT_EQ("the text", group->GetCode().GetValue());
      EXPECT_FALSE(group->GetJsonProperties().isMember("UserProps"));
    }
  }
}

// Saves the same query twice more, so a new code value must come from the edit itself and not from
// a difference in content.
TEST_F(QueryGroupsTest, EveryAdvancedEditMakesANewCodeValueAPlainEditIsRefused) {
  KynElementId const id = AddAdvancedQueryGroup(m_site, "first", SteelOnL1OrNorth());
  std::vector<Utf8String> values{CustomGroup::Get(Db(), id)->GetCode().GetValue()};
  for (int edit = 0; edit < 2; ++edit) {
    EXPECT_EQ(0, ClxManager::EditAdvancedQuery(CustomGroup::Get(Db(), id), "edited", "", SteelOnL1OrNorth()));
    RefCountedCPtr<CustomGroup> const group = CustomGroup::Get(Db(), id);
    EXPECT_EQ("edited", group->GetUserLabel());
    EXPECT_EQ(ClxManager::FormatScopeId(m_site), group->GetCode().GetScope());
    // Compared with every value seen so far, not just the latest, so going back to an earlier one
    // fails as well.
    EXPECT_EQ(values.end(), std::find(values.begin(), values.end(), group->GetCode().GetValue()));
    values.push_back(group->GetCode().GetValue());
  }

  // A plain edit would leave a query text beside the stored query: refused.
  RefCountedCPtr<CustomGroup> group = CustomGroup::Get(Db(), id);
  std::string const before = DumpDatabase(Sqlite());
  // EditQuery takes the pointer by reference and could replace it; the next check makes sure that
  // a refusal does not.
  EXPECT_EQ(32768, ClxManager::EditQuery(group, "plain now", "the text"));
  EXPECT_EQ(values.back(), group->GetCode().GetValue()) << "the caller's pointer is left as it was";
  EXPECT_EQ(before, DumpDatabase(Sqlite()));
  Json::Value out;
  // Read through a newly fetched group, to show that the refusal left the stored query intact as
  // well.
  EXPECT_EQ(0, ClxManager::GetAdvancedQueryRuleSet(*CustomGroup::Get(Db(), id), out));
  EXPECT_EQ(SteelOnL1OrNorth(), out);
}

// "own" is the answer for the group alone, "withDescendants" the one for its whole subtree. Only
// the grandchild holds a query, so Site and child differ between the two.
TEST_F(QueryGroupsTest, HasAdvancedQueryLooksDownTheTreeOnlyWhenAsked) {
  KynElementId const child = Group(m_site, "child");
  KynElementId const grandChild = AddAdvancedQueryGroup(child, "query", SteelOnL1OrNorth());
  KynElementId const other = Group(m_project.rootFolder, "other");
  // Made by the plain query request, yet its text is no query, so neither it nor its parent may
  // answer yes.
  KynElementId const notAQuery = AddPlainQueryGroup(other, "words", "steel parts please");
  struct Case {
    KynElementId group;
    bool own, withDescendants;
  } const cases[] = {{m_site, false, true},
                     {child, false, true},
                     {grandChild, true, true},
                     {other, false, false},
                     {notAQuery, false, false}};
  for (Case const& c : cases) {
    SCOPED_TRACE(c.group);
    RefCountedCPtr<CustomGroup> const group = CustomGroup::Get(Db(), c.group);
    EXPECT_EQ(c.own, ClxManager::HasAdvancedQuery(*group, false));
    EXPECT_EQ(c.withDescendants, ClxManager::HasAdvancedQuery(*group, true));
  }
}

TEST_F(QueryGroupsTest, StoredQueryIsReadBackOrRefusedWithOneLine) {
  KynElementId const manual = Group(m_site, "manual");
  m_log->Clear();
  // Filled beforehand so that a failing read that cleared or overwrote the output would be
  // noticed.
  Json::Value out = "kept";
  EXPECT_EQ(32768, ClxManager::GetAdvancedQueryRuleSet(*CustomGroup::Get(Db(), manual), out));
  EXPECT_EQ(Json::Value("kept"), out);
  EXPECT_EQ(
      std::vector<Utf8String>{"----- [ClxManager.GetAdvancedQueryRuleSet] - group entry with passed id does not exist"},
      ErrorLines());
}

// Older projects and imports may hold queries that cannot become rules. Such a
// query group is drawn with nothing under it; its siblings, their members and
// the query groups that can be drawn are drawn as ever, at every depth.
TEST_F(QueryGroupsTest, AStoredQueryThatCannotBeDrawnLeavesTheRestOfTheTreeDrawn) {
  KynElementId const beside = Group(m_site, "Beside");
  AddMember(beside, m_north.front(), 1);
  KynElementId const middle = Group(m_site, "Middle");
  KynElementId const good = AddAdvancedQueryGroup(m_site, "Steel on L1 or North", SteelOnL1OrNorth());
  // The groups are first made with a query that can be drawn; the broken ones are written into
  // their rows afterwards, without passing through the requests.
  Json::Value const steel = AdvancedQuery({Entry({Query(PartInfo, "Material", "Steel")})});
  KynElementId const brokenAdvanced = AddAdvancedQueryGroup(m_site, "unknown operator", steel);
  KynElementId const brokenPlain = AddPlainQueryGroup(m_site, "no property", Text(steel));
  KynElementId const brokenDeep = AddAdvancedQueryGroup(middle, "no queries", steel);
  ASSERT_NE(0u, brokenDeep);

  Json::Value unknownOperator = steel;
  unknownOperator[0]["queries"][0]["Operator"] = "Between";
  auto storeQuery = [&](KynElementId group, Json::Value const& query) {
    // The whole property object is read, changed in one place and written back, so whatever else
    // the group stores is kept. Each StoreRaw reopens the project, which is why groups are passed
    // by id and fetched anew.
    Json::Value properties = CustomGroup::Get(Db(), group)->GetJsonProperties();
    properties["UserProps"]["AdvancedQuery"]["AdvancedQuery"] = query;
    StoreRaw(group, "JsonProperties", Text(properties));
  };
  storeQuery(brokenAdvanced, unknownOperator);
  storeQuery(brokenDeep, Parse(R"([{"queries": []}])"));
  // Names a class but no property, so it parses as JSON and still cannot become a rule.
  StoreRaw(brokenPlain, "CodeValue", R"({"QoClass": {"QoClassName": "ConstructionPartInfo"}})");

  Json::Value const empty(Json::arrayValue);
  // The query groups below Site have priorities 3, 2 and 1, newest first, ahead of the manual
  // groups with priority 0. Each broken one keeps its node, with no children.
  EXPECT_EQ(List({Inst(brokenPlain, empty), Inst(brokenAdvanced, empty), Inst(good, SteelOnL1OrNorthResults()),
                  Inst(beside, Leaves({m_north.front()})), Inst(middle, List({Inst(brokenDeep, empty)}))}),
            Dump(TreeId(m_site)));
  // The member of Beside is already among the north parts and the broken queries add nothing, so
  // the total equals the good query's results.
  EXPECT_EQ(Union(m_steelOnL1, m_north), Elements(m_site, true));
  EXPECT_TRUE(Elements(brokenAdvanced, false).empty());
  // The search tree too lists what can be found.
  Json::Value settings(Json::objectValue);
  settings["itemLabel"] = "%";
  EXPECT_FALSE(Dump(ClxManager::AdvancedQuerySearchRuleSetId(m_site), settings).empty());
}

// Folder > top > middle > low > query: the query's own rule set and that of
// every group above it are dropped.
TEST_F(QueryGroupsTest, InvalidationDropsTheGroupsRuleSetAndEveryOneAbove) {
  KynElementId const folder = AddFolder(m_project.rootFolder, "Plans");
  KynElementId const top = Group(folder, "top");
  KynElementId const middle = Group(top, "middle");
  KynElementId const low = Group(middle, "low");
  KynElementId const query = AddAdvancedQueryGroup(low, "query", SteelOnL1OrNorth());
  KynElementId const manual = Group(folder, "manual");
  // Empties the recorder, runs one invalidation and returns a copy of the ids dropped by it, in
  // order. The search flag picks which rule set is dropped for the group itself.
  auto dropped = [&](KynElementId id, bool search) {
    m_recorder->dropped.clear();
    EXPECT_EQ(0, ClxManager::InvalidateCacheOfRuleSetEntries(CustomGroup::Get(Db(), id), search));
    return m_recorder->dropped;
  };
  auto tree = [](KynElementId id) { return ClxManager::AdvancedQueryRuleSetId(id); };

  // Listed from the group upwards, ending at top: the folder above is no custom group and has no
  // entry.
  EXPECT_EQ((std::vector<Utf8String>{tree(query), tree(low), tree(middle), tree(top)}), dropped(query, false));
  // Only the starting group changes to its search rule set; those above it are still dropped by
  // their tree ids.
  EXPECT_EQ((std::vector<Utf8String>{ClxManager::AdvancedQuerySearchRuleSetId(low), tree(middle), tree(top)}),
            dropped(low, true));
  // With no query in or below the group, a single shared id is dropped in place of the chain.
  EXPECT_EQ(std::vector<Utf8String>{"CustomGroup"}, dropped(manual, false));

  // With presentation off the call still answers 0 but drops nothing. TearDown restores the
  // earlier state, so the switch need not be undone here.
  HostApplication::Current().SetPresentationActive(false);
  EXPECT_EQ(std::vector<Utf8String>{}, dropped(query, false));
}

// Each changing operation with one write refused by the database: the answer
// 32768, one line with its reason, and the database as it was.
TEST_F(QueryGroupsTest, FailedWritesLeaveTheDatabaseAsItWas) {
  constexpr KynDbStatus Refused = 0x10009;
  KynElementId const advanced = AddAdvancedQueryGroup(m_site, "advanced", SteelOnL1OrNorth());
  KynElementId const plain = AddPlainQueryGroup(m_site, "plain", "q");
  // Predicts the id of the next element, so a fault can be tied to a row that does not exist yet:
  // a stored sequence of 41 gives 42. It is called from inside arrange, so it reads the sequence
  // as it stands when its case starts.
  auto nextId = [&] {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(Sqlite().GetConnection(), "SELECT seq FROM sqlite_sequence WHERE name = 'Element'", -1,
                       &statement, nullptr);
    KynElementId next = 0;
    if (sqlite3_step(statement) == SQLITE_ROW) next = sqlite3_column_int64(statement, 0) + 1;
    sqlite3_finalize(statement);
    return next;
  };
  Json::Value const query = SteelOnL1OrNorth();
  RefCountedCPtr<CustomGroup> const site = CustomGroup::Get(Db(), m_site);
  // The reason serves twice: as the expected log text and as the trace that names the failing
  // case.
  struct Case {
    char const* operation;
    std::function<void()> arrange;
    std::function<int()> run;
    Utf8String reason;
  } const cases[] = {
      {"AddElementsByQuery", [&] { Sqlite().FailWrites({.code = Refused, .only = WriteSite::Insert}); },
       [&] { return ClxManager::AddElementsByQuery(*site, "x", "q"); },
       Utf8PrintfString("Failed to insert new CustomGroup.KynDbStatus: %d", Refused)},
      {"AddAdvancedQuery", [&] { Sqlite().FailWrites({.code = Refused, .only = WriteSite::Insert}); },
       [&] { return ClxManager::AddAdvancedQuery(*site, "x", "", query); },
       Utf8PrintfString("Failed to insert new CustomGroup.KynDbStatus: %d", Refused)},
      {"AddAdvancedQuery", [&] { Sqlite().FailWrites({.failures = WriteFault::EveryOne, .code = Refused, .only = WriteSite::Update, .element = nextId()}); },
       [&] { return ClxManager::AddAdvancedQuery(*site, "x", "", query); },
       Utf8PrintfString("Failed to save the advanced query. KynDbStatus: %d", Refused)},
      {"EditQuery", [&] { Sqlite().FailWrites({.failures = WriteFault::EveryOne, .code = Refused, .only = WriteSite::Update, .element = plain}); },
       [&] {
         RefCountedCPtr<CustomGroup> group = CustomGroup::Get(Db(), plain);
         // A second reference keeps the original object alive, so the address comparison after the
         // call is meaningful.
         RefCountedCPtr<CustomGroup> const held = group;
         int const status = ClxManager::EditQuery(group, "x", "other");
         EXPECT_EQ(held.get(), group.get()) << "the caller keeps its group";
         return status;
       },
       Utf8PrintfString("Failed to change CustomGroup query. KynDbStatus: %d", Refused)},
      {"EditAdvancedQuery", [&] { Sqlite().FailWrites({.failures = WriteFault::EveryOne, .code = Refused, .only = WriteSite::Update, .element = advanced}); },
       [&] { return ClxManager::EditAdvancedQuery(CustomGroup::Get(Db(), advanced), "x", "", query); },
       Utf8PrintfString("Failed to save the advanced query. KynDbStatus: %d", Refused)},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.reason);
    std::string const before = DumpDatabase(Sqlite());
    // Counted as well as dumped, because a change that was committed and then reversed could leave
    // equal contents but a longer history.
    size_t const history = Sqlite().ChangeHistory().size();
    m_log->Clear();
    c.arrange();
    EXPECT_EQ(32768, c.run());
    // Faults are lifted before the checks, so these and the next case meet a database that accepts
    // writes again.
    Sqlite().ClearFaults();
    EXPECT_EQ(before, DumpDatabase(Sqlite()));
    // An unfinished change would still be open here even though the dump looks right, and the next
    // case could then commit it.
    EXPECT_FALSE(Sqlite().HasPendingChanges());
    EXPECT_EQ(history, Sqlite().ChangeHistory().size());
    EXPECT_EQ("ok", Sqlite().IntegrityCheck());
    std::vector<Utf8String> const lines = ErrorLines();
    // Stops before the first line is read if there is none; a second line would mean that the same
    // failure was reported twice.
    ASSERT_EQ(1u, lines.size());
    EXPECT_TRUE(IsScopeLine(lines[0], QueriesFile, c.operation, c.reason)) << lines[0];
  }
}

}  // namespace
