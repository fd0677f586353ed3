// What query groups find and generated trees draw, value by value: exact reals,
// exact property names (also with blanks at their ends or apostrophes), empty texts apart
// from missing values, letters of any case and script, numbers written as text
// and the text form of reals. Each case stores a few parts with the values in
// question and compares the answer with what their aspects hold.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "Clustrel/rules/GeneratedClxManager.h"
#include "rules/QueryGroupsFixture.h"

namespace {

// The helpers store parts directly in the database, then ask for answers through the same requests
// and rule-set dumps that groups use, and each test compares these with tables of expected
// results. One test runs single-condition advanced queries, one reads the grouping labels above
// each part, and one checks the order of top-level labels. Nothing here removes a case's parts or
// groups, so later cases in a loop run beside everything stored earlier. The comparisons therefore
// pick out the ids AddParts returned for the case, or deliberately count the whole project.
constexpr char const* PartInfo = "ConstructionPartInfo";

// Parts are written through Sqlite(), while generated groups are made with Send, so the request
// handling is exercised along with the tree that Dump returns.
class QueryAnswersTest : public QueryGroupsFixture {
 protected:
  // Parts whose aspects are these JSON texts, stored as written, their
  // properties declared in the schema as an import declares them.
  std::vector<KynElementId> AddParts(std::vector<char const*> const& aspects) {
    KynClassId const partInfo = Db().Schemas().GetClassId("voDesignData", PartInfo);
    std::vector<KynElementId> ids;
    for (char const* json : aspects) {
      // The names come from the aspect itself, so a case needs no schema setup of its own. Every
      // property is declared as "string", even when its JSON value is a number or boolean. Names
      // recur across aspects and cases, so the call is also made for properties already declared.
      for (std::string const& name : Parse(json).getMemberNames())
        Sqlite().EnsureProperty(partInfo, name.c_str(), name.c_str(), "string");
      KynElement::Data data;
      // The element is a plain part; its values go into a separate aspect of the partInfo class,
      // inserted below under the element's id.
      data.classId = Sqlite().CoreClasses().part;
      data.modelId = m_project.physicalModel;
      data.userLabel = "Case part";
      KynDbStatus status = 0;
      KynElementId const id = Sqlite().InsertElementData(data, &status);
      EXPECT_EQ(0, status);
      EXPECT_EQ(0, Sqlite().InsertAspectJson(id, partInfo, json)) << json;
      ids.push_back(id);
    }
    EXPECT_EQ(0, Db().SaveChanges("case parts"));
    // The ids come in the order of the aspects, so ids[i] belongs to aspects[i]. Both table tests
    // rely on this to match parts with their expectations.
    return ids;
  }

  // The tree a new generated group by these properties draws.
  Json::Value GeneratedTree(std::vector<std::pair<char const*, char const*>> const& properties) {
    Json::Value create(Json::objectValue);
    create["id"] = Json::UInt64(m_project.rootFolder);
    create["label"] = "Generated";
    create["className"] = "CustomGroupFolder";
    create["type"] = "generatedClx";
    // A reply without an id reads as 0. The check below reports that but does not end the helper,
    // so later failures in the same case may only follow from this one.
    KynElementId const group = Send("Clx.Query.CreateCustomGroup", create).body["id"].asUInt64();
    EXPECT_NE(0u, group);
    Json::Value set(Json::objectValue);
    set["id"] = Json::UInt64(group);
    for (auto const& [cls, name] : properties) {
      // The first append turns the missing member into an array. The order of the entries sets the
      // order of the tree's levels: the first property groups at the top, the second inside it.
      Json::Value& entry = set["properties"].append(Json::Value(Json::objectValue));
      entry["className"] = cls;
      entry["name"] = name;
    }
    EXPECT_TRUE(Send("Clx.Query.SetGroupProperties", set).success);
    return Dump(GeneratedClxManager::RuleSetId(group));
  }

  // For every part of the generated tree, the labels above it.
  std::map<KynElementId, std::vector<std::string>> GeneratedPaths(
      std::vector<std::pair<char const*, char const*>> const& properties) {
    std::map<KynElementId, std::vector<std::string>> paths;
    // One stack serves the whole walk. Each grouping node pushes its label before its children and
    // pops it after them, so at any part the stack holds just the labels from the top down.
    std::vector<std::string> path;
    // A std::function rather than a plain lambda, because the body has to call itself by name.
    std::function<void(Json::Value const&)> walk = [&](Json::Value const& nodes) {
      for (Json::Value const& node : nodes) {
        if (node["key"].isMember("grouping")) {
          path.push_back(node["label"].asString());
          walk(node["children"]);
          path.pop_back();
        } else {
          // Nodes without a "grouping" key are taken as instances and their children are not
          // walked. A part met twice keeps the path of the later meeting, and one outside any
          // grouping gets an empty path.
          paths[node["key"]["instanceId"].asUInt64()] = path;
        }
      }
    };
    walk(GeneratedTree(properties));
    return paths;
  }

  // The labels of the grouping nodes at the top of the tree by one property, in order.
  std::vector<std::string> TopLabels(char const* property) {
    std::vector<std::string> labels;
    for (Json::Value const& node : GeneratedTree({{PartInfo, property}})) labels.push_back(node["label"].asString());
    return labels;
  }

  // The parts of the project without the property (exact name) in their aspect.
  std::vector<KynElementId> PartsLacking(char const* property) const {
    // The name is compared exactly, so "Breite links" does not count as "Breite Links". Parts of
    // earlier cases are included when they lack the property.
    return PartsWhere([&](Json::Value const& aspect) { return !aspect.isMember(property); });
  }
};

// Advanced queries on one property: which of the case's parts they find (and,
// for the operators that match a missing property, every part without it).
TEST_F(QueryAnswersTest, QueriesFindExactlyThePartsWhoseValuesMatch) {
  struct Case {
    char const* why;
    std::vector<char const*> aspects;
    char const* property;
    char const* op;
    // Left null for operators that take no operand, such as IsNull and IsNotNull.
    Json::Value value;
    std::vector<size_t> found;  // indexes into aspects
    bool lackingToo = false;    // parts without the property match as well
  };
  // Doubles near 4000 lie about 4.5e-13 apart, so in the LessOrEqual case the three aspects read
  // as one step above 4000, two steps above and 4000 itself; the bound equals the first, which
  // gives {0, 2}. In the NotEqual case "wide" is found and "3" is not, and every part without
  // Width joins in.
  std::vector<Case> const cases = {
      {"a real read exactly",
       {R"({"WaistThickness": 0.9144000000000001})", R"({"WaistThickness": 0.9143999999999999})"},
       "WaistThickness", "Equal", 0.9144000000000001, {0}},
      {"its neighbour read exactly",
       {R"({"WaistThickness": 0.9144000000000001})", R"({"WaistThickness": 0.9143999999999999})"},
       "WaistThickness", "Equal", 0.9143999999999999, {1}},
      {"a real with a blank in the name",
       {R"({"Default Sill Height": 0.9149999999999999})", R"({"Default Sill Height": 0.915})"},
       "Default Sill Height", "Equal", 0.9149999999999999, {0}},
      {"at most a real one ulp above a round number",
       {R"({"Top": 4000.0000000000005})", R"({"Top": 4000.000000000001})", R"({"Top": 4000})"},
       "Top", "LessOrEqual", 4000.0000000000005, {0, 2}},
      {"the name as written: upper-case L",
       {R"({"Breite links": 0.08, "Breite Links": 0.0})"}, "Breite Links", "Equal", 0, {0}},
      {"the name as written: lower-case l", {R"({"Breite links": 0.08, "Breite Links": 0.0})"}, "Breite links",
       "Equal", 0.08, {0}},
      {"the other name's value is not this one's", {R"({"Breite links": 0.08, "Breite Links": 0.0})"},
       "Breite Links", "Equal", 0.08, {}},
      {"a trailing blank in the name", {R"({"Brutto-Volumen der Wand ": 1.5})", R"({"Brutto-Volumen der Wand": 1.5})"},
       "Brutto-Volumen der Wand ", "IsNotNull", Json::Value(), {0}},
      {"IsNull: missing only, not empty", {R"({"Finish": ""})", R"({"Finish": "Oak"})", R"({})"}, "Finish", "IsNull",
       Json::Value(), {2}, true},
      {"Equal empty text: empty only", {R"({"Finish": ""})", R"({"Finish": "Oak"})", R"({})"}, "Finish", "Equal", "",
       {0}},
      {"Contains folds beyond ASCII", {R"({"Glanz": "glänzend"})", R"({"Glanz": "glanzend"})"}, "Glanz", "Contains",
       "GLÄNZEND", {0}},
      {"StartsWith folds beyond ASCII", {R"({"Wand": "Muro básico - 20 cm"})", R"({"Wand": "Muro basico"})"}, "Wand",
       "StartsWith", "MURO BÁSICO", {0}},
      {"Like folds beyond ASCII", {R"({"Ort": "ÖSTLICH"})", R"({"Ort": "westlich"})"}, "Ort", "Like", "%östl%", {0}},
      {"Greater reads a number written as text",
       {R"({"Elevation": " +5.580"})", R"({"Elevation": "-5.1"})", R"({"Elevation": "high"})"}, "Elevation", "Greater",
       5, {0}},
      {"Less reads a number written as text",
       {R"({"Elevation": " +5.580"})", R"({"Elevation": "-5.1"})", R"({"Elevation": "high"})"}, "Elevation", "Less",
       0, {1}},
      {"Equal reads an integer written as text", {R"({"Count": "12"})", R"({"Count": "12 pcs"})", R"({"Count": 12})"},
       "Count", "Equal", 12, {0, 2}},
      {"words are no numbers", {R"({"Span": "inf"})", R"({"Span": "nan"})", R"({"Span": "0x10"})"}, "Span",
       "GreaterOrEqual", 0, {}},
      {"a text that is no number is unequal to a number", {R"({"Width": "wide"})", R"({"Width": "3"})"}, "Width",
       "NotEqual", 3, {0}, true},
      {"Contains meets a small real in its plain text",
       {R"({"Tolerance": 0.0005})", R"({"Tolerance": 0.005})", R"({"Tolerance": "5e-04"})"}, "Tolerance", "Contains",
       "0.0005", {0}},
      {"StartsWith meets a large real in its plain text", {R"({"Load": 1234567.5})", R"({"Load": 1.2345675e6})"},
       "Load", "StartsWith", "1234567.5", {0, 1}},
      {"an apostrophe in the name",
       {R"({"Hole Material's Split is Curved": true})", R"({"Hole Material's Split is Curved": false})"},
       "Hole Material's Split is Curved", "Equal", true, {0}},
      {"an apostrophe in the name and the value", {R"({"Maker's note": "Smith's"})", R"({"Maker's note": "Smith"})"},
       "Maker's note", "Contains", "h's", {0}},
      // What already held and must still hold.
      {"Equal is blank-sensitive", {R"({"Stage": "Level 1 "})", R"({"Stage": "Level 1"})"}, "Stage", "Equal",
       "Level 1", {1}},
      {"Like keeps its wildcards", {R"({"Code": "A_1"})", R"({"Code": "AB1"})"}, "Code", "Like", "A\\_1", {0}},
      {"Contains escapes them", {R"({"Code": "50%"})", R"({"Code": "500"})"}, "Code", "Contains", "0%", {0}},
      {"booleans", {R"({"IsExternal": true})", R"({"IsExternal": false})"}, "IsExternal", "Equal", false, {1}},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.why);
    std::vector<KynElementId> const parts = AddParts(c.aspects);
    std::vector<KynElementId> expected;
    // at() throws on an index beyond the case's aspects, so a mistyped table entry fails instead
    // of reading past the end.
    for (size_t index : c.found) expected.push_back(parts.at(index));
    if (c.lackingToo) {
      std::vector<KynElementId> const lacking = PartsLacking(c.property);
      expected.insert(expected.end(), lacking.begin(), lacking.end());
    }
    // The found list is compared in the order Elements gives it, so the expected ids are put in
    // ascending order to match.
    std::sort(expected.begin(), expected.end());
    // A part can be expected twice: in the IsNull case, the {} aspect is listed as index 2 and
    // also turns up among the parts lacking Finish.
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());

    KynElementId const holder = Group(m_project.rootFolder, "Holder");
    KynElementId const group = AddAdvancedQueryGroup(
        holder, c.why, AdvancedQuery({Entry({Query(PartInfo, c.property, c.value, "And", c.op)})}));
    // A failure here ends the whole test, not just this case, since the remaining steps need the
    // group.
    ASSERT_NE(0u, group);
    std::vector<KynElementId> found;
    for (KynElementId id : Elements(group, false))
      if (std::find(parts.begin(), parts.end(), id) != parts.end() || c.lackingToo) found.push_back(id);
    EXPECT_EQ(expected, found);
  }
}

// Generated trees: the labels above each of the case's parts.
TEST_F(QueryAnswersTest, GeneratedTreesFileEveryPartUnderItsOwnValue) {
  using Path = std::vector<std::string>;
  struct Case {
    char const* why;
    std::vector<char const*> aspects;
    std::vector<std::pair<char const*, char const*>> properties;
    // Needs an entry for every aspect, because the comparison indexes it without a bounds check.
    // Each path lists labels from the top level down, as in {"IfcSlab", "EG"}.
    std::vector<Path> paths;  // one per aspect
  };
  // Labels are the values' text rather than the spelling in the JSON: -2.50 is expected as "-2.5",
  // 0.0 as "0" and 1e-7 as "1e-07".
  std::vector<Case> const cases = {
      {"distinct reals stay apart",
       {R"({"WaistThickness": 0.9144000000000001})", R"({"WaistThickness": 0.9143999999999999})"},
       {{PartInfo, "WaistThickness"}},
       {{"0.9144000000000001"}, {"0.9143999999999999"}}},
      {"the name as written", {R"({"Breite links": 0.08, "Breite Links": 0.0})"}, {{PartInfo, "Breite Links"}}, {{"0"}}},
      {"a trailing blank in the name", {R"({"Brutto-Volumen der Wand ": 1.5})"},
       {{PartInfo, "Brutto-Volumen der Wand "}}, {{"1.5"}}},
      {"a second level of another class", {R"({"IfcClass": "IfcWall"})"},
       {{PartInfo, "IfcClass"}, {"SystemComponentAssemblyInfo", "Name"}}, {{"IfcWall", "Not specified"}}},
      {"a missing second-level property", {R"({"IfcClass": "IfcSlab", "Storey": "EG"})", R"({"IfcClass": "IfcSlab"})"},
       {{PartInfo, "IfcClass"}, {PartInfo, "Storey"}}, {{"IfcSlab", "EG"}, {"IfcSlab", "Not specified"}}},
      {"an apostrophe in the name", {R"({"Hole Material's Split is Curved": true})"},
       {{PartInfo, "Hole Material's Split is Curved"}}, {{"true"}}},
      {"an empty text apart from a missing one", {R"({"Finish": ""})", R"({})"}, {{PartInfo, "Finish"}},
       {{"(empty text)"}, {"Not specified"}}},
      {"reals in their shortest plain text",
       {R"({"Gap": 0.0001})", R"({"Gap": 1e-7})", R"({"Gap": 1234567.5})", R"({"Gap": 1e21})", R"({"Gap": -2.50})"},
       {{PartInfo, "Gap"}},
       {{"0.0001"}, {"1e-07"}, {"1234567.5"}, {"1e+21"}, {"-2.5"}}},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.why);
    std::vector<KynElementId> const parts = AddParts(c.aspects);
    // The tree also holds parts from outside this case, so only this case's ids are looked up in
    // the map.
    std::map<KynElementId, Path> const paths = GeneratedPaths(c.properties);
    for (size_t i = 0; i < parts.size(); ++i) {
      SCOPED_TRACE(c.aspects[i]);
      auto const found = paths.find(parts[i]);
      // Must stop the test on a missing part, since the next line dereferences the iterator.
      ASSERT_NE(found, paths.end()) << "the part is in the tree";
      EXPECT_EQ(c.paths[i], found->second);
    }
  }
}

TEST_F(QueryAnswersTest, GroupingLabelsComeInNaturalOrder) {
  // Stored out of the expected order, so creation order cannot pass. Plain byte order would fail
  // too, putting "Level 10" before "Level 2", where the digit runs compare as 10 and 2. The JSON
  // number 3 leads even "-5.1", which is a text, and "+5.58" falls between "2" and "10" by value.
  AddParts({R"({"Axis": "10"})", R"({"Axis": "Level 10"})", R"({"Axis": "+5.58"})", R"({"Axis": "2"})",
            R"({"Axis": "Level 2"})", R"({"Axis": "-5.1"})", R"({"Axis": 3})", R"({"Axis": ""})", R"({"Axis": "b"})",
            R"({"Axis": "B"})"});
  // Numbers first, then texts: those that are numbers by value, the others by
  // their digit runs and bytes; "Not specified" (the project's other parts) last.
  EXPECT_EQ((std::vector<std::string>{"3", "-5.1", "2", "+5.58", "10", "(empty text)", "B", "Level 2", "Level 10", "b",
                                      "Not specified"}),
            TopLabels("Axis"));
}

}  // namespace
