// A project file whose group tree runs in a circle (corrupt, or crafted: the
// parent links are written with raw SQL here). Every request and store walk
// that climbs parents or descends children must still answer. Each call runs on
// a thread of its own under a watchdog, so a walk that goes round the circle
// fails the test instead of hanging it.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Clustrel/dispatch/ClxProxy.h"
#include "Clustrel/store/ClxManager.h"
#include "Host/KynClientFx/SelectionRegistry.h"
#include "rules/QueryGroupsFixture.h"
#include "support/StoreState.h"
#include "support/WithinBound.h"

namespace {

constexpr char const* PartInfo = "ConstructionPartInfo";

// In GROUP's place below the folder: A and B are each other's parent, D hangs
// below B, the plain query group PLAIN and the advanced query group ADVANCED lie
// below B too, and SELF is its own parent. Folders F1 and F2 are each other's
// parent, F2 holding the group INF2. Every group of the circle has a member.
// Two parts of one assembly are each other's parent, and one of them is selected.
class ParentCycleTest : public QueryGroupsFixture {
 protected:
  void SetUp() override {
    QueryGroupsFixture::SetUp();
    KynElementId const folder = AddFolder(m_project.rootFolder, "Plans");
    m_group = AddGroup(folder, "Walls");
    m_a = Group(m_group, "A", 1);
    m_b = Group(m_a, "B", 1);
    m_d = Group(m_b, "D", 1);
    m_plain = AddPlainQueryGroup(m_b, "plain", ToText(Query(PartInfo, "Material", "Steel")));
    m_advanced = AddAdvancedQueryGroup(m_b, "advanced", AdvancedQuery({Entry({Query(PartInfo, "Level", "L1")})}));
    m_self = Group(m_group, "Self", 2);
    m_f1 = AddFolder(m_project.rootFolder, "F1");
    m_f2 = AddFolder(m_f1, "F2");
    m_inF2 = Group(m_f2, "In F2");
    ASSERT_NE(0u, m_plain);
    ASSERT_NE(0u, m_advanced);
    m_parts = {m_project.assemblies.at(0).parts.at(0), m_project.assemblies.at(1).parts.at(0),
               m_project.assemblies.at(2).parts.at(0)};
    AddMember(m_a, m_parts[0], 0);
    AddMember(m_b, m_parts[1], 0);
    AddMember(m_d, m_parts[2], 0);
    AddMember(m_self, m_parts[0], 0);
    ASSERT_EQ(0, Db().SaveChanges("fixture"));

    std::vector<KynElementId> const& looped = m_project.assemblies.at(3).parts;
    for (auto const& [child, parent] : std::vector<std::pair<KynElementId, KynElementId>>{
             {m_a, m_b}, {m_self, m_self}, {m_f1, m_f2}, {looped.at(0), looped.at(1)}, {looped.at(1), looped.at(0)}})
      ASSERT_TRUE(WriteElementParent(m_path, child, parent)) << child;
    Reopen();
    ASSERT_EQ(m_b, CustomGroup::Get(Db(), m_a)->GetParentId());
    SelectionRegistry::Of(Db()).ReplaceWith(IdSet<KynElementId>{m_parts[1], looped.at(0)});
    m_log->Clear();
  }

  static std::string ToText(Json::Value const& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
  }

  Json::Value Request(std::string text) const {
    std::pair<char const*, KynElementId> const names[] = {
        {"${A}", m_a},       {"${B}", m_b},       {"${D}", m_d},   {"${SELF}", m_self},
        {"${F1}", m_f1},     {"${F2}", m_f2},     {"${INF2}", m_inF2}, {"${ADVANCED}", m_advanced},
        {"${PLAIN}", m_plain},
    };
    for (auto const& [name, id] : names)
      for (size_t at; (at = text.find(name)) != std::string::npos;)
        text.replace(at, std::string(name).size(), std::to_string(id));
    return Parse(text.c_str());
  }

  KynElementId m_group = 0, m_a = 0, m_b = 0, m_d = 0, m_plain = 0, m_advanced = 0, m_self = 0;
  KynElementId m_f1 = 0, m_f2 = 0, m_inF2 = 0;
  std::vector<KynElementId> m_parts;
};

TEST_F(ParentCycleTest, EveryWalkOfTheTreeAnswers) {
  struct Case {
    char const* type;
    std::string request;
    bool success;
  } const cases[] = {
      {"Clx.Query.GetCustomGroupElements", R"({"ObjectId": "${A}"})", true},
      {"Clx.Query.GetCustomGroupElements", R"({"ObjectId": "${A}", "recursive": "false"})", true},
      {"Clx.Query.GetCustomGroupElements", R"({"ObjectId": "${SELF}"})", true},
      {"Clx.Query.GetCustomGroupElements", R"({"ObjectId": "${PLAIN}"})", true},
      {"Clx.Query.GetCustomGroupFolders", R"({"ObjectId": ${A}})", true},
      {"Clx.Query.GetCustomGroupFolders", R"({"ObjectId": ${SELF}})", true},
      {"Clx.Query.GetCustomGroups", R"({"ObjectId": ${F1}})", true},
      {"Clx.Query.GetCustomGroups", R"({})", true},
      {"Clx.Query.GetCustomGroupInfo", R"({"id": ${A}})", true},
      {"Clx.Query.GetCustomGroupInfo", R"({"id": ${SELF}})", true},
      {"Clx.Query.GetChildCustomGroupsInfo", R"({"id": ${A}})", true},
      {"Clx.Query.GetChildCustomGroupsInfo", R"({"id": ${SELF}})", true},
      {"Clx.Query.ReorderCustomGroup", R"({"id": ${B}, "direction": "up"})", true},
      {"Clx.Query.ReorderCustomGroup", R"({"id": ${SELF}, "direction": "down"})", true},
      {"Clx.Query.InvalidateCacheOfRuleSetEntries", R"({"id": ${D}, "type": "search"})", true},
      {"Clx.Query.GetGroupProperties", R"({"id": ${ADVANCED}})", true},
      {"Clx.Query.EditAdvancedQuery",
       R"({"id": ${ADVANCED}, "displayLabel": "L2", "label": [{"queries": [{"QoClass": {"QoClassName":
          "ConstructionPartInfo"}, "QoProperty": {"QoPropertyName": "Level"}, "Operator": "Equal", "Value": "L2"}]}]})",
       true},
      {"Clx.Query.EditQuery", R"({"id": ${PLAIN}, "displayLabel": "p", "label": "text"})", true},
      {"Clx.Query.ExpandToSelectedInstances", R"({"id": ${A}, "ruleset": "AdvancedQueryClx${A}"})", true},
      {"Clx.Query.ExpandToSelectedInstances", R"({"id": ${SELF}, "ruleset": "CustomGroup"})", true},
      {"Clx.Query.AddSelectedElements", R"({"id": ${D}})", true},
      // The assembly of the selection is D's member now: nothing left to add.
      {"Clx.Query.AddSelectedElements", R"({"id": ${D}, "createHiddenFolder": true})", false},
      {"Clx.Query.CreateCustomGroup",
       R"({"id": ${A}, "label": "new", "className": "CustomGroup", "type": "manualClx"})", true},
      {"Clx.Query.MakeCustomGroupCopy", R"({"id": ${A}})", true},
      {"Clx.Query.MakeCustomGroupCopy", R"({"id": ${SELF}})", true},
      {"Clx.Query.MakeCustomGroupFolderCopy", R"({"id": ${F1}})", true},
      {"Clx.Query.DeleteCustomGroup", R"({"id": ${SELF}})", true},
      {"Clx.Query.DeleteCustomGroupFolder", R"({"id": ${F1}})", true},
      {"Clx.Query.DeleteCustomGroup", R"({"id": ${A}})", true},
  };
  for (Case const& c : cases) {
    std::string const name = std::string(c.type) + " " + c.request;
    SCOPED_TRACE(name);
    Json::Value const request = Request(c.request);
    Answer const answer = WithinBound<Answer>(name, [&] { return Send(c.type, request); });
    EXPECT_EQ(c.success, answer.success);
  }
  EXPECT_FALSE(Sqlite().HasPendingChanges());
  EXPECT_EQ("ok", Sqlite().IntegrityCheck());
}

// What the walks answer: each group of the circle once.
TEST_F(ParentCycleTest, WalksVisitEachGroupOnce) {
  Answer const elements = WithinBound<Answer>("GetCustomGroupElements", [&] {
    return Send("Clx.Query.GetCustomGroupElements", Request(R"({"ObjectId": "${A}"})"));
  });
  ASSERT_TRUE(elements.success);
  IdSet<KynElementId> found;
  for (Json::Value const& entry : elements.body["data"]) found.insert(std::stoull(entry["ObjectId"].asString()));
  for (KynElementId const part : m_parts) EXPECT_TRUE(found.Contains(part)) << part;

  Answer const only = WithinBound<Answer>("GetCustomGroupElements, not recursive", [&] {
    return Send("Clx.Query.GetCustomGroupElements", Request(R"({"ObjectId": "${A}", "recursive": "false"})"));
  });
  ASSERT_TRUE(only.success);
  ASSERT_EQ(1u, only.body["data"].size());
  EXPECT_EQ(std::to_string(m_parts[0]), only.body["data"][0]["ObjectId"].asString());

  IdSet<KynElementId> viaFacade;
  EXPECT_EQ(0, WithinBound<int>("ClxProxy::GetCustomGroupElements", [&] {
              return ClxProxy::GetCustomGroupElements(Db(), std::to_string(m_self).c_str(), true, viaFacade);
            }));
  EXPECT_EQ(IdSet<KynElementId>{m_parts[0]}, viaFacade);

  // The group's document holds each group once: A as its root, not again below B.
  Json::Value exported;
  ASSERT_EQ(0, WithinBound<int>("ExportCustomGroupToJson", [&] {
              return ClxManager::ExportCustomGroupToJson(*CustomGroup::Get(Db(), m_a), exported);
            }));
  std::string const document = exported["GroupData"].asString();
  for (char const* label : {"\"A\"", "\"B\"", "\"D\"", "\"plain\"", "\"advanced\""}) {
    size_t const first = document.find(label);
    EXPECT_NE(std::string::npos, first) << label << " in " << document;
    EXPECT_EQ(std::string::npos, document.find(label, first + 1)) << label << " twice in " << document;
  }

  // The tree the engine draws for A ends too.
  Json::Value const tree =
      WithinBound<Json::Value>("the tree drawn for A", [&] { return Dump(ClxManager::AdvancedQueryRuleSetId(m_a)); });
  EXPECT_TRUE(tree.isArray());
}

}  // namespace
