// Opening the tree to the selection: the search over the host's "CustomGroup"
// tree and over a generated group's rule set, the paths it posts and their
// exact payload, and the cases in which it posts nothing or refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "Clustrel/rules/GeneratedClxManager.h"
#include "Clustrel/store/ClxManager.h"
#include "Host/KynClientFx/MessageHub.h"
#include "store/ExpandFixture.h"

namespace {

class ExpandTest : public ExpandFixture {
 protected:
  // Site (priority 2)           members: loose part 0, assembly 0
  //   Alpha                     member: loose part 0
  // Plans (a folder)
  //   Filed                     member: loose part 1
  void SetUp() override {
    ExpandFixture::SetUp();
    m_loose = m_project.looseParts.at(0);
    m_site = AddGroup(m_project.rootFolder, "Site", KynCode::CreateEmpty(), 2);
    m_alpha = AddGroup(m_site, "Alpha");
    m_plans = AddFolder(m_project.rootFolder, "Plans");
    m_filed = AddGroup(m_plans, "Filed");
    AddMember(m_alpha, m_loose, 0);
    AddMember(m_site, m_loose, 0);
    AddMember(m_site, Top(0).id, 0);
    AddMember(m_filed, m_project.looseParts.at(1), 0);
  }

  KynElementId m_loose = 0, m_site = 0, m_alpha = 0, m_plans = 0, m_filed = 0;
};

TEST_F(ExpandTest, CustomGroupTreeOpensToEverySelectedInstance) {
  KynElementId const filedPart = m_project.looseParts.at(1);
  struct Case {
    char const* name;
    IdSet<KynElementId> selection;
    std::vector<std::vector<KynElementId>> paths;   // empty: no message
  };
  Case const cases[] = {
      // Alpha comes before Site's own members, so its path is found first.
      {"the same instance under two groups", {m_loose}, {{m_site, m_alpha, m_loose}, {m_site, m_loose}}},
      {"a selected root is a path of its own", {m_site}, {{m_site}}},
      {"an unmarked folder root is searched through", {filedPart}, {{m_plans, m_filed, filedPart}}},
      {"a member assembly", {Top(0).id}, {{m_site, Top(0).id}}},
      {"a part below an unselected member assembly", {Top(0).parts.at(0)}, {}},
      {"roots first, then the hits in tree order",
       {m_site, filedPart, Top(0).id},
       {{m_site}, {m_plans, m_filed, filedPart}}},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    m_sent.clear();
    Select(c.selection);
    EXPECT_EQ(0, ClxManager::ExpandToSelectedInstances(Group(m_site), "CustomGroup"));
    if (c.paths.empty()) {
      EXPECT_TRUE(m_sent.empty());
    } else {
      ASSERT_EQ(1u, m_sent.size());
      EXPECT_EQ(Payload(c.paths), m_sent[0]);
    }
  }
  EXPECT_TRUE(ErrorLines().empty());
}

TEST_F(ExpandTest, PayloadHoldsClassAndInstanceIdsAsNumbersInThatOrder) {
  Select({m_site});
  ASSERT_EQ(0, ClxManager::ExpandToSelectedInstances(Group(m_site), "CustomGroup"));
  ASSERT_EQ(1u, m_sent.size());
  KynClassId const groupClass = Db().Elements().GetElement(m_site)->GetClassId();
  EXPECT_EQ("[[{\"QoClassId\":" + std::to_string(groupClass) + ",\"QoInstanceId\":" + std::to_string(m_site) + "}]]",
            m_sent[0]);
  EXPECT_TRUE(m_sentAsRapidJson);
}

TEST_F(ExpandTest, GeneratedTreeYieldsPathsWithoutItsGroupingNodes) {
  RefCountedPtr<CustomGroup> created = ClxManager::CreateCustomGroup(
      *CustomGroupFolder::Get(Db(), m_project.rootFolder), "By level", true);
  ASSERT_TRUE(created);
  KynElementId const generated = created->GetElementId();
  Json::Value properties(Json::arrayValue);
  Json::Value& level = properties.append(Json::Value(Json::objectValue));
  level["className"] = "ConstructionPartInfo";
  level["name"] = "Level";
  RefCountedPtr<CustomGroup> editable = CustomGroup::GetForEdit(Db(), generated);
  ASSERT_EQ(0, GeneratedClxManager::SetGroupProperties(*editable, properties));
  Utf8String const id = ServeGenerated(generated);

  // Parts of two levels (and two of one level), nested and loose.
  std::vector<KynElementId> selected = {Top(0).parts.at(0), Top(1).parts.at(1), m_project.looseParts.at(2),
                                        Top(2).parts.at(0)};
  std::vector<Utf8String> levels;
  for (KynElementId part : selected) levels.push_back(PartLevel(part));
  std::sort(levels.begin(), levels.end());
  ASSERT_NE(levels.front(), levels.back()) << "the selection should spread over levels";

  // The engine lists the levels in ascending order, the parts of a level by id.
  std::vector<KynElementId> ordered = selected;
  std::sort(ordered.begin(), ordered.end(), [&](KynElementId a, KynElementId b) {
    return std::make_pair(PartLevel(a), a) < std::make_pair(PartLevel(b), b);
  });
  std::vector<std::vector<KynElementId>> paths;
  for (KynElementId part : ordered) paths.push_back({part});

  Select(IdSet<KynElementId>(selected.begin(), selected.end()));
  EXPECT_EQ(0, ClxManager::ExpandToSelectedInstances(Group(generated), id.c_str()));
  ASSERT_EQ(1u, m_sent.size());
  EXPECT_EQ(Payload(paths), m_sent[0]);
}

TEST_F(ExpandTest, NothingToSearchRefusesAndPostsNothing) {
  // With nothing selected no presentation request is made at all.
  EXPECT_EQ(ClxManager::Failure, ClxManager::ExpandToSelectedInstances(Group(m_site), "CustomGroup"));
  EXPECT_EQ(0, m_locater->asked);

  Select({m_loose});
  for (char const* rulesetId : {"NoSuchRuleSet", ""}) {
    SCOPED_TRACE(rulesetId);
    EXPECT_EQ(ClxManager::Failure, ClxManager::ExpandToSelectedInstances(Group(m_site), rulesetId));
  }
  EXPECT_EQ(ClxManager::Failure, ClxManager::ExpandToSelectedInstances(Group(m_site), nullptr));
  EXPECT_EQ(ClxManager::Failure, ClxManager::ExpandToSelectedInstances(nullptr, "CustomGroup"));
  EXPECT_TRUE(m_sent.empty());
  EXPECT_TRUE(ErrorLines().empty());
}

}  // namespace
