// Copies of query and generated groups, alone or inside a copied group or
// folder: a copy finds what its original finds, in the elements it reports and
// in the tree the engine draws under its node.
#include <gtest/gtest.h>

#include <string>

#include "Clustrel/dispatch/ClxJsonReaders.h"
#include "Clustrel/rules/GeneratedClxManager.h"
#include "Clustrel/store/ClxManager.h"
#include "rules/QueryGroupsFixture.h"

namespace {

constexpr char const* PartInfo = "ConstructionPartInfo";

enum class Kind { Plain, Advanced, Generated };
enum class Copied { Alone, InsideGroup, InsideFolder };

class QueryGroupCopiesTest : public QueryGroupsFixture {
 protected:
  // Steel parts on L1, or parts in the north zone: two query sets.
  static Json::Value SteelOnL1OrNorth() {
    return AdvancedQuery({Entry({Query(PartInfo, "Material", "Steel"), Query(PartInfo, "Level", "L1"),
                                 Query(PartInfo, "Zone", "North", "Or")})});
  }

  KynElementId Make(Kind kind, KynElementId parent) {
    switch (kind) {
      case Kind::Plain:
        return AddPlainQueryGroup(parent, "north", ClxJson::ToCompactText(Query(PartInfo, "Zone", "North")));
      case Kind::Advanced:
        return AddAdvancedQueryGroup(parent, "steel on L1 or north", SteelOnL1OrNorth());
      case Kind::Generated: {
        Json::Value request(Json::objectValue);
        request["id"] = Json::UInt64(parent);
        request["label"] = "by level";
        request["className"] = "CustomGroup";
        request["type"] = "generatedClx";
        Json::Value const created = Send("Clx.Query.CreateCustomGroup", request);
        Json::Value properties(Json::objectValue);
        properties["id"] = created["id"];
        properties["properties"] = Parse(R"([{"className": "ConstructionPartInfo", "name": "Level"}])");
        Send("Clx.Query.SetGroupProperties", properties);
        return created["id"].asUInt64();
      }
    }
    return 0;
  }

  // What the engine draws for the group: the tree of a generated group, or the
  // nodes under a query group's node in its parent's tree.
  Json::Value Drawn(Kind kind, KynElementId group) {
    if (kind == Kind::Generated) return Dump(GeneratedClxManager::RuleSetId(group));
    KynElementId const parent = CustomGroup::Get(Db(), group)->GetParentId();
    Json::Value const tree = Dump(ClxManager::AdvancedQueryRuleSetId(parent));
    Json::Value const* found = Find(tree, group);
    return found ? (*found)["children"] : Json::Value("no node for the group");
  }
  static Json::Value const* Find(Json::Value const& nodes, KynElementId id) {
    for (Json::Value const& node : nodes) {
      if (node["key"]["instanceId"].asUInt64() == id) return &node;
      if (Json::Value const* below = Find(node["children"], id)) return below;
    }
    return nullptr;
  }

  Json::Value Send(char const* type, Json::Value const& request) {
    Answer answer = QueryGroupsFixture::Send(type, request);
    EXPECT_TRUE(answer.success) << type;
    return answer.body;
  }
  void Copy(char const* type, KynElementId id) {
    Json::Value request(Json::objectValue);
    request["id"] = Json::UInt64(id);
    Send(type, request);
  }
  // The newest of a list in creation (ascending id) order; 0 for none.
  static KynElementId Newest(std::vector<KynElementId> const& ids) { return ids.empty() ? 0 : ids.back(); }
};

TEST_F(QueryGroupCopiesTest, ACopyFindsWhatItsOriginalFinds) {
  std::pair<Kind, char const*> const kinds[] = {
      {Kind::Plain, "plain query"}, {Kind::Advanced, "advanced query"}, {Kind::Generated, "generated"}};
  std::pair<Copied, char const*> const ways[] = {
      {Copied::Alone, "alone"}, {Copied::InsideGroup, "inside a copied group"},
      {Copied::InsideFolder, "inside a copied folder"}};
  for (auto const& [kind, kindName] : kinds) {
    for (auto const& [way, wayName] : ways) {
      SCOPED_TRACE(std::string(kindName) + " copied " + wayName);
      KynElementId const folder = AddFolder(m_project.rootFolder, "Plans");
      KynElementId const site = Group(folder, "Site");
      KynElementId const source = Make(kind, site);
      ASSERT_NE(0u, source);
      // Drawn before the copy, so a tree cached for the source's parent must give way.
      Json::Value const drawn = Drawn(kind, source);
      ASSERT_TRUE(drawn.isArray() && !drawn.empty());
      std::vector<KynElementId> const found = Elements(source, false);
      ASSERT_EQ(kind == Kind::Generated, found.empty());

      KynElementId copy = 0;
      KynElementId siteCopy = 0;
      switch (way) {
        case Copied::Alone:
          Copy("Clx.Query.MakeCustomGroupCopy", source);
          copy = Newest(ChildGroups(site));
          ASSERT_NE(source, copy);
          break;
        case Copied::InsideGroup:
          Copy("Clx.Query.MakeCustomGroupCopy", site);
          siteCopy = Newest(CustomGroupFolder::Get(Db(), folder)->QueryGroups());
          copy = Newest(ChildGroups(siteCopy));
          break;
        case Copied::InsideFolder:
          Copy("Clx.Query.MakeCustomGroupFolderCopy", folder);
          siteCopy = Newest(CustomGroupFolder::Get(Db(), Newest(CustomGroupFolder::Get(Db(), m_project.rootFolder)
                                                                     ->QueryChildFolders()))
                                ->QueryGroups());
          copy = Newest(ChildGroups(siteCopy));
          break;
      }
      ASSERT_NE(0u, copy);
      RefCountedCPtr<CustomGroup> const copied = CustomGroup::Get(Db(), copy);
      ASSERT_TRUE(copied);
      EXPECT_STREQ(ClxManager::GetGroupType(*CustomGroup::Get(Db(), source)), ClxManager::GetGroupType(*copied));
      EXPECT_EQ(found, Elements(copy, false));
      if (kind != Kind::Generated) {
        // Its own tree too is built for the copy's id.
        Json::Value const own = Dump(ClxManager::AdvancedQueryRuleSetId(copy));
        EXPECT_FALSE(own.empty());
        EXPECT_EQ(Dump(ClxManager::AdvancedQueryRuleSetId(source)), own);
      } else {
        Json::Value sourceProperties, copyProperties;
        EXPECT_EQ(0, GeneratedClxManager::GetGroupProperties(*CustomGroup::Get(Db(), source), sourceProperties));
        EXPECT_EQ(0, GeneratedClxManager::GetGroupProperties(*copied, copyProperties));
        EXPECT_EQ(sourceProperties, copyProperties);
      }
      EXPECT_EQ(drawn, Drawn(kind, copy));
      // The source is drawn as before, beside its copy or not.
      EXPECT_EQ(drawn, Drawn(kind, source));
      EXPECT_EQ(found, Elements(source, false));
      if (siteCopy != 0) {
        EXPECT_EQ(Elements(site, true), Elements(siteCopy, true));
      }
    }
  }
}

}  // namespace
