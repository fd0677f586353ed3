// Imported models in a live session: a generated group by Storey and Material
// and advanced queries on imported properties draw exactly the parts whose
// aspects say so. Runs on the small model and on each shared sample model
// (skipped when shared/data is absent).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "Host/Ifc/IfcProjectFile.h"
#include "Host/KynClientFx/HostLogging.h"
#include "Host/KynPlatform/SqliteDb.h"
#include "IfcModelTexts.h"
#include "apps/clustrel-host/HostSession.h"
#include "apps/clustrel-host/JsonLine.h"

namespace {

using Path = std::vector<std::string>;   // grouping labels from the root down
using Leaves = std::map<Path, std::multiset<KynElementId>>;

// A query on one property of the part aspect, as the search panel writes it.
struct PartQuery {
  char const* property;
  Json::Value value;
};

// The queries must each match at least one part of the model but not all of them; the query test
// asserts both. The name becomes the suffix of the test name, so it has to be unique and made of
// letters, digits or underscores.
struct ImportedModel {
  char const* name;
  char const* sharedFile;   // null: the small model of the tests
  std::vector<PartQuery> queries;
};

std::vector<ImportedModel> const& Models() {
  // A function-local static is built on first use, so it is ready when the suite instantiation
  // below asks for its size during static initialisation. Test parameters are indexes into this
  // list.
  static std::vector<ImportedModel> const models = {
      {"Small", nullptr, {{"Material", "Steel"}, {"FireRating", "F90"}}},
      {"FzkHaus", "AC20-FZK-Haus.ifc", {{"Material", "Holz"}, {"IsExternal", false}}},
      {"Duplex", "Duplex.ifc", {{"Storey", "Level 2"}, {"Reference", "Basic Wall:Interior - Partition (92mm Stud)"}}},
      {"AiscSculpture", "AISC-Sculpture.ifc", {{"IfcClass", "IfcPlate"}, {"Cutout", "Notch"}, {"Depth", 28.6}}},
  };
  return models;
}

// Each test gets its own project file, imported and then opened in a session. m_parts, read
// straight from the database, is the expectation; what the session answers is compared against it.
class IfcGroupTreesTest : public ::testing::TestWithParam<size_t> {
 protected:
  void SetUp() override {
    ImportedModel const& model = Models()[GetParam()];
    std::string path = m_model.Path();
    if (model.sharedFile) {
      std::string const dir = StepTexts::SharedDataDir();
      // Skipping here also skips the test body, but TearDown still runs, so it has to cope with a
      // session that was never made.
      if (dir.empty()) GTEST_SKIP() << "no shared/data folder on this machine";
      path = dir + "/" + model.sharedFile;
    } else {
      m_model.Write(IfcModelTexts::SmallModel());
    }
    HostLogging::EnableStderr(false);
    HostStatus const created = IfcProjectFile::Create(path.c_str(), m_project.c_str(), {}, m_description);
    // The description filled in by the import decides whether there is a project to test; the
    // status only supplies the message. RootFolder reads its id from the same description later.
    ASSERT_FALSE(m_description.isNull()) << created.Message();
    // The aspects are read through a database handle of their own, which is closed again before
    // the session opens the project.
    ReadPartAspects();
    m_session = std::make_unique<HostSession>(m_out, HostSessionOptions());
    HostStatus const opened = m_session->OpenProject(m_project.Path(), false);
    ASSERT_TRUE(opened.IsOk()) << opened.Message();
  }
  void TearDown() override {
    // The session is destroyed before stderr logging is switched back on, so its shutdown still
    // runs with that logging off.
    m_session.reset();
    HostLogging::EnableStderr(true);
  }

  void ReadPartAspects() {
    std::unique_ptr<SqliteDb> db = SqliteDb::Open(m_project.c_str(), true);
    ASSERT_TRUE(db);
    for (KynElementId id : db->QueryElementsOfClass(db->CoreClasses().part, false))
      m_parts[id] = db->GetAspects(id).at(0).second;
    ASSERT_FALSE(m_parts.empty());
  }

  Json::Value Answer(std::string const& line) {
    // Emptying the stream first leaves only the output of this one request in it. The last line is
    // taken as the answer; lines written before it are passed over.
    m_out.str("");
    m_session->HandleLine(line);
    std::istringstream lines(m_out.str());
    std::string last, text;
    while (std::getline(lines, text)) last = text;
    Json::Value answer;
    EXPECT_TRUE(JsonLine::Parse(last, answer).IsOk()) << line;
    // Failures here do not end the test, so callers may get an answer without a body; an id read
    // from it is then 0, which the tests check for.
    EXPECT_EQ(answer["status"].asString(), "success") << line << "\n" << answer;
    return answer;
  }
  // Wraps the request in the envelope the session expects, one JSON object on one line, and hands
  // back only the body of the answer.
  Json::Value Send(char const* type, Json::Value const& request) {
    Json::Value line(Json::objectValue);
    line["type"] = type;
    line["request"] = request;
    return Answer(JsonLine::Write(line))["body"];
  }
  Json::Value Nodes(std::string const& rulesetId) {
    Json::Value request(Json::objectValue);
    request["ruleset"] = rulesetId;
    return Send("Host.Nodes", request)["nodes"];
  }

  // Instance leaves of a drawn tree under the labels of the groupings above them.
  static Leaves Flatten(Json::Value const& nodes) {
    Leaves leaves;
    // The lambda calls itself, which needs a named std::function. One path is shared by the whole
    // walk: a label is pushed before its children are visited and popped after, so a part under
    // Level 1 and then Steel is filed under {"Level 1", "Steel"}. The multiset keeps a part drawn
    // twice under one path visible as a duplicate.
    std::function<void(Json::Value const&, Path&)> walk = [&](Json::Value const& list, Path& path) {
      for (Json::Value const& node : list) {
        if (node["key"].isMember("grouping")) {
          path.push_back(node["label"].asString());
          walk(node["children"], path);
          path.pop_back();
        } else {
          EXPECT_TRUE(node["children"].empty()) << "a part opens onto nothing";
          leaves[path].insert(node["key"]["instanceId"].asUInt64());
        }
      }
    };
    Path path;
    walk(nodes, path);
    return leaves;
  }

  // Storey and Material are texts or absent.
  static std::string LabelOf(Json::Value const& value) { return value.isNull() ? "Not specified" : value.asString(); }

  KynElementId NewGroup(KynElementId parent, char const* label, char const* type) {
    Json::Value request(Json::objectValue);
    request["id"] = Json::UInt64(parent);
    request["label"] = label;
    request["className"] = "CustomGroupFolder";
    request["type"] = type;
    return Send("Clx.Query.CreateCustomGroup", request)["id"].asUInt64();
  }

  KynElementId RootFolder() const { return m_description["rootFolder"].asUInt64(); }

  StepTexts::TempFile m_model{"trees-model.ifc"};
  StepTexts::TempFile m_project{"trees-project.kyn"};
  Json::Value m_description;
  std::map<KynElementId, Json::Value> m_parts;   // part -> its aspect
  std::ostringstream m_out;
  // Declared after m_out, which it writes to, so that it is also destroyed first.
  std::unique_ptr<HostSession> m_session;
};

TEST_P(IfcGroupTreesTest, GeneratedGroupByStoreyAndMaterialHoldsEveryPartOnce) {
  KynElementId const group = NewGroup(RootFolder(), "By storey and material", "generatedClx");
  ASSERT_NE(group, 0u);
  // The project's schema holds the properties the import met: a model whose
  // parts have no storey is grouped by material alone.
  std::vector<char const*> chosen;
  for (char const* property : {"Storey", "Material"})
    if (std::any_of(m_parts.begin(), m_parts.end(), [&](auto const& part) { return part.second.isMember(property); }))
      chosen.push_back(property);
  ASSERT_FALSE(chosen.empty());
  Json::Value request(Json::objectValue);
  request["id"] = Json::UInt64(group);
  // The order of the entries matters: the expected paths below list their labels in the same
  // order, storey before material when both are chosen.
  for (char const* property : chosen) {
    Json::Value& entry = request["properties"].append(Json::Value(Json::objectValue));
    entry["className"] = "ConstructionPartInfo";
    entry["name"] = property;
  }
  Send("Clx.Query.SetGroupProperties", request);

  // Built from the aspects alone. A part on Level 1 without a material is expected under {"Level
  // 1", "Not specified"}, so parts lacking a property must still be drawn. Comparing whole maps
  // catches missing, repeated and misplaced parts alike.
  Leaves expected;
  for (auto const& [id, aspect] : m_parts) {
    Path path;
    for (char const* property : chosen) path.push_back(LabelOf(aspect[property]));
    expected[path].insert(id);
  }
  EXPECT_EQ(Flatten(Nodes("GeneratedClx" + std::to_string(group))), expected);
}

TEST_P(IfcGroupTreesTest, AdvancedQueryOnAnImportedPropertyFindsTheMatchingParts) {
  // One group takes all the queries of the model, so each round adds to the ones before it and has
  // to find its own by label.
  KynElementId const site = NewGroup(RootFolder(), "Site", "manual");
  ASSERT_NE(site, 0u);
  for (PartQuery const& query : Models()[GetParam()].queries) {
    SCOPED_TRACE(query.property);
    std::multiset<KynElementId> matching;
    // Json equality compares the type as well as the value, so a part without IsExternal reads as
    // null and does not match a query for false.
    for (auto const& [id, aspect] : m_parts)
      if (aspect[query.property] == query.value) matching.insert(id);
    ASSERT_FALSE(matching.empty()) << "a query that finds nothing shows little";
    // A query matching every part would pass even if the condition were ignored.
    ASSERT_LT(matching.size(), m_parts.size());

    Json::Value q(Json::objectValue);
    q["QoClass"]["QoClassName"] = "ConstructionPartInfo";
    q["QoProperty"]["QoPropertyName"] = query.property;
    q["Operator"] = "Equal";
    q["Value"] = query.value;
    q["Condition"]["LogicalValue"] = "And";
    // The label travels as an array of objects, each with a list of queries; here one object holds
    // the single condition.
    Json::Value advanced(Json::arrayValue);
    advanced.append(Json::Value(Json::objectValue))["queries"].append(q);
    Json::Value request(Json::objectValue);
    request["id"] = Json::UInt64(site);
    request["displayLabel"] = std::string("where ") + query.property;
    request["label"] = advanced;
    Send("Clx.Query.AddAdvancedQuery", request);

    // The answer to the request is not used for the id. The new query is looked up among the
    // children of the group by its display label, and 0 means it was not drawn.
    KynElementId queryGroup = 0;
    for (Json::Value const& node : Nodes("AdvancedQueryClx" + std::to_string(site)))
      if (node["label"] == request["displayLabel"]) queryGroup = node["key"]["instanceId"].asUInt64();
    ASSERT_NE(queryGroup, 0u);
    Leaves const found = Flatten(Nodes("AdvancedQueryClx" + std::to_string(queryGroup)));
    ASSERT_EQ(found.size(), 1u) << "one grouping by the queried property";
    EXPECT_EQ(found.begin()->second, matching);
    // Only for texts is the grouping label known to be the value itself; for booleans and numbers
    // just the parts are compared.
    if (query.value.isString()) {
      EXPECT_EQ(found.begin()->first, Path{query.value.asString()});
    }
  }
}

// The end of the range is exclusive, so the indexes run from 0 to one below the size. A model
// added to the list is picked up by both tests without a change here.
INSTANTIATE_TEST_SUITE_P(Imported, IfcGroupTreesTest, ::testing::Range<size_t>(0, Models().size()),
                         [](::testing::TestParamInfo<size_t> const& info) { return Models()[info.param].name; });

}  // namespace
