// The rule-set locater: group ids parsed out of rule-set ids, the cache shared
// by the normal ids of a group, search rule sets built anew, staleness after a
// group's properties change (engine active or not), invalidation, and ids that
// name nothing.
#include <gtest/gtest.h>

#include <stdexcept>

#include "Clustrel/rules/GeneratedClxManager.h"
#include "Clustrel/store/ClxManager.h"
#include "Host/KynClientFx/HostClientApp.h"
#include "Host/Application/HostApplication.h"
#include "rules/LocaterFixture.h"

namespace {

TEST(GroupIdFromRuleSetIdTest, ExactlyOneKnownPrefixAndANumberInAnyCBase) {
  struct Case {
    char const* id;
    uint64_t group;
  };
  Case const cases[] = {
      {"GeneratedClx42", 42},
      {"AdvancedQueryClx42", 42},
      {"AdvancedQueryClxSearch42", 42},
      {"GeneratedClx0x2A", 42},
      {"GeneratedClx052", 42},
      {"GeneratedClx42abc", 42},
      {"42GeneratedClx", 42},
      {"xGeneratedClx42", 0},
      {"GeneratedClx18446744073709551615", UINT64_MAX},
      {"GeneratedClxGeneratedClx42", 0},
      {"AdvancedQueryClx1AdvancedQueryClx2", 0},
      {"GeneratedClx", 0},
      {"GeneratedClxabc", 0},
      {"CustomGroup", 0},
      {"generatedclx42", 0},
      {"", 0},
      {nullptr, 0},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.id ? c.id : "null");
    EXPECT_EQ(c.group, GeneratedClxRuleSetLocater::GroupIdFromRuleSetId(c.id));
  }
}

TEST(GeneratedClxRuleSetLocaterTest, AnswersTheEnginesQueriesWithItsFixedValues) {
  RefCountedPtr<GeneratedClxRuleSetLocater> const locater = GeneratedClxRuleSetLocater::Create();
  EXPECT_EQ(2u, locater->AddRef()) << "held once by Create";
  EXPECT_EQ(1u, locater->Release());
  EXPECT_TRUE(locater->GetRuleSetIds().empty());
  EXPECT_EQ(99, locater->GetPriority());
  EXPECT_EQ(0, locater->GetInterfaceVersion());
  EXPECT_EQ(1000, locater->GetLocaterVersion());
  EXPECT_TRUE(locater->CachedGroupIds().empty());
  locater->InvalidateCache(nullptr);   // no cache yet: nothing to do
}

class LocaterTest : public LocaterFixture {
 protected:
  void SetUp() override {
    LocaterFixture::SetUp();
    m_group = AddGeneratedGroup(m_project.rootFolder, "Generated", Properties({{"ConstructionPartInfo", "Level"}}));
    m_id = std::to_string(m_group);
    m_events.Clear();
  }
  // The grouping property of a generated rule set as the engine reads it.
  Utf8String FirstGrouping(PresentationRuleSetPtr const& ruleset) {
    Json::Value const tree = Dump(ruleset->GetRuleSetId().c_str());
    return tree.empty() ? Utf8String() : Utf8String(tree[0]["key"]["grouping"].asString());
  }

  KynElementId m_group = 0;
  Utf8String m_id;   // the group id in decimal
};

TEST_F(LocaterTest, NormalIdsOfAGroupShareOneCachedRuleSet) {
  PresentationRuleSetPtr const first = Locate("GeneratedClx" + m_id);
  ASSERT_TRUE(first);
  EXPECT_EQ("GeneratedClx" + m_id, first->GetRuleSetId());
  EXPECT_EQ(first, Locate("AdvancedQueryClx" + m_id)) << "what the group is decides, not the prefix";
  EXPECT_EQ(first, Locate("GeneratedClx0x" + [&] {
              char hex[32];
              snprintf(hex, sizeof hex, "%llx", static_cast<unsigned long long>(m_group));
              return Utf8String(hex);
            }()));
  EXPECT_EQ(std::vector<uint64_t>{m_group}, m_locater->CachedGroupIds());
  // Reported created on every answer, cached or not.
  EXPECT_EQ((std::vector<PresentationRuleSetPtr>{first, first, first}), m_events.created);
  EXPECT_TRUE(m_events.disposed.empty());
}

TEST_F(LocaterTest, SearchRuleSetsAreBuiltOnEveryRequestAndNeverCached) {
  PresentationRuleSetPtr const cached = Locate("GeneratedClx" + m_id);
  PresentationRuleSetPtr const search = Locate("AdvancedQueryClxSearch" + m_id);
  PresentationRuleSetPtr const again = Locate("AdvancedQueryClxSearch" + m_id);
  ASSERT_TRUE(cached && search && again);
  EXPECT_NE(cached, search);
  EXPECT_NE(search, again);
  EXPECT_EQ(cached, Locate("GeneratedClx" + m_id)) << "the cache entry stays";
  EXPECT_TRUE(m_events.disposed.empty());

  // Without an entry, a search request leaves the cache empty.
  m_locater->InvalidateCache(nullptr);
  ASSERT_TRUE(Locate("AdvancedQueryClxSearch" + m_id));
  EXPECT_TRUE(m_locater->CachedGroupIds().empty());
}

TEST_F(LocaterTest, ChangedPropertiesAreNeverServedStaleWhetherTheEngineIsActiveOrNot) {
  for (bool const active : {true, false}) {
    SCOPED_TRACE(active ? "active" : "inactive");
    SetProperties(m_group, Properties({{"ConstructionPartInfo", "Level"}}));
    PresentationRuleSetPtr const old = Locate("GeneratedClx" + m_id);
    ASSERT_TRUE(old);
    EXPECT_EQ("Level", FirstGrouping(old));
    m_events.Clear();

    HostApplication::Current().SetPresentationActive(active);
    SetProperties(m_group, Properties({{"ConstructionPartInfo", "Zone"}}));
    HostApplication::Current().SetPresentationActive(true);
    // Active: the change itself dropped the entry. Inactive: the next request finds it stale.
    EXPECT_EQ(active ? std::vector<uint64_t>{} : std::vector<uint64_t>{m_group}, m_locater->CachedGroupIds());

    PresentationRuleSetPtr const fresh = Locate("GeneratedClx" + m_id);
    ASSERT_TRUE(fresh);
    EXPECT_NE(old, fresh);
    EXPECT_EQ("Zone", FirstGrouping(fresh));
    EXPECT_EQ(std::vector<PresentationRuleSetPtr>{old}, m_events.disposed);
    EXPECT_EQ(fresh, Locate("GeneratedClx" + m_id));
  }
  // A search request runs the staleness test too, and takes the stale entry out.
  PresentationRuleSetPtr const cached = Locate("GeneratedClx" + m_id);
  HostApplication::Current().SetPresentationActive(false);
  SetProperties(m_group, Properties({{"ConstructionPartInfo", "Material"}}));
  HostApplication::Current().SetPresentationActive(true);
  m_events.Clear();
  ASSERT_TRUE(Locate("AdvancedQueryClxSearch" + m_id));
  EXPECT_EQ(std::vector<PresentationRuleSetPtr>{cached}, m_events.disposed);
  EXPECT_TRUE(m_locater->CachedGroupIds().empty());
}

TEST_F(LocaterTest, AChangeStampedBeforeTheBuildIsNotMissed) {
  PresentationRuleSetPtr const old = Locate("GeneratedClx" + m_id);
  ASSERT_TRUE(old);
  // A property choice whose date is older than the cached rule set (a clock set
  // back, a copy from elsewhere): the date differs from the one it was built from.
  RefCountedPtr<CustomGroup> edit = CustomGroup::GetForEdit(Db(), m_group);
  Json::Value& entry = edit->GetJsonPropertiesR()["UserProps"]["GeneratedClx"];
  entry["properties"] = Properties({{"ConstructionPartInfo", "Zone"}});
  entry["modificationDate"] = DateTime(1000).ToString();
  ASSERT_TRUE(edit->Update());
  ASSERT_EQ(0, Db().SaveChanges("entry from elsewhere"));

  PresentationRuleSetPtr const fresh = Locate("GeneratedClx" + m_id);
  ASSERT_TRUE(fresh);
  EXPECT_NE(old, fresh);
  EXPECT_EQ("Zone", FirstGrouping(fresh));
}

TEST_F(LocaterTest, InvalidationDropsOneGroupOrEverything) {
  KynElementId const other =
      AddGeneratedGroup(m_project.rootFolder, "Other", Properties({{"ConstructionPartInfo", "Zone"}}));
  Utf8String const otherId = std::to_string(other);
  PresentationRuleSetPtr const mine = Locate("GeneratedClx" + m_id);
  PresentationRuleSetPtr const theirs = Locate("GeneratedClx" + otherId);
  ASSERT_TRUE(mine && theirs);

  // Ids it cannot parse, search ids and groups without an entry change nothing.
  for (Utf8String const& id : std::vector<Utf8String>{"CustomGroup", "AdvancedQueryClxSearch" + m_id,
                                                     "GeneratedClx999999", "GeneratedClxGeneratedClx" + m_id})
    m_locater->InvalidateCache(id.c_str());
  EXPECT_EQ((std::vector<uint64_t>{m_group, other}), m_locater->CachedGroupIds());
  EXPECT_TRUE(m_events.disposed.empty());

  m_locater->InvalidateCache(("AdvancedQueryClx" + m_id).c_str());
  EXPECT_EQ(std::vector<uint64_t>{other}, m_locater->CachedGroupIds());
  EXPECT_EQ(std::vector<PresentationRuleSetPtr>{mine}, m_events.disposed);

  PresentationRuleSetPtr const rebuilt = Locate("GeneratedClx" + m_id);
  ASSERT_TRUE(rebuilt);
  EXPECT_NE(mine, rebuilt);

  // A null id reports every cached rule set disposed, in group order, and empties the cache.
  m_events.Clear();
  m_locater->InvalidateCache(nullptr);
  EXPECT_EQ((std::vector<PresentationRuleSetPtr>{rebuilt, theirs}), m_events.disposed);
  EXPECT_TRUE(m_locater->CachedGroupIds().empty());
  EXPECT_NE(rebuilt, Locate("GeneratedClx" + m_id));

  // The library's own invalidation reaches the locater through the engine.
  m_events.Clear();
  GeneratedClxManager::InvalidateRuleSet(*CustomGroup::Get(Db(), m_group));
  EXPECT_TRUE(m_locater->CachedGroupIds().empty());
  EXPECT_EQ(1u, m_events.disposed.size());
}

// A listener that throws at one notice: the locater goes on without it and says so.
class ThrowingListener : public IRuleSetLocaterListener {
 public:
  void _OnRulesetCreated(RuleSetLocater&, PresentationRuleSet&) override {
    if (onCreated) throw std::runtime_error("created refused");
  }
  void _OnRulesetDisposed(RuleSetLocater&, PresentationRuleSet&) override { throw 7; }
  bool onCreated = true;
};

TEST_F(LocaterTest, AThrowingListenerLeavesOneLineAndTheLocaterWorking) {
  ThrowingListener listener;
  PresentationEngine::AddLocaterListener(*m_locater, listener);
  m_log->Clear();
  EXPECT_FALSE(Locate("GeneratedClx" + m_id));
  EXPECT_EQ(std::vector<Utf8String>{"----- [GeneratedClxRuleSetLocater.LocateRuleSets] - ended with an exception: "
                                    "created refused"},
            ErrorLines());

  listener.onCreated = false;
  ASSERT_TRUE(Locate("GeneratedClx" + m_id));
  m_log->Clear();
  m_locater->InvalidateCache(nullptr);
  EXPECT_EQ(std::vector<Utf8String>{"----- [GeneratedClxRuleSetLocater.InvalidateCache] - ended with an exception: "
                                    "an unknown exception"},
            ErrorLines());
  PresentationEngine::RemoveLocaterListener(*m_locater, listener);
  EXPECT_TRUE(m_locater->CachedGroupIds().empty());
}

TEST_F(LocaterTest, IdsThatNameNoGroupGiveNothingAndCacheNothing) {
  KynElementId const manual = AddGroup(m_project.rootFolder, "Manual");
  struct Case {
    Utf8String id;
    size_t errorLines;   // logged by the lookup or the builder
  };
  Case const cases[] = {
      {"CustomGroup", 0},
      {"GeneratedClx", 0},
      {"GeneratedClx999999", 0},
      {"GeneratedClx" + std::to_string(m_project.looseParts[0]), 1},
      {"GeneratedClx" + std::to_string(m_project.rootFolder), 1},
      {"GeneratedClx" + std::to_string(manual), 1},
      {"AdvancedQueryClxSearch" + std::to_string(manual), 1},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.id);
    m_log->Clear();
    EXPECT_TRUE(m_locater->LocateRuleSets(c.id.c_str()).empty());
    EXPECT_EQ(c.errorLines, ErrorLines().size());
  }
  EXPECT_TRUE(m_locater->LocateRuleSets(nullptr).empty());
  EXPECT_TRUE(m_locater->CachedGroupIds().empty());
  EXPECT_TRUE(m_events.created.empty());

  // No open project: nothing, whatever the id.
  HostClientApp::App().SetProject(nullptr);
  EXPECT_TRUE(m_locater->LocateRuleSets(("GeneratedClx" + m_id).c_str()).empty());
  HostClientApp::App().SetProject(m_db.get());
}

// The engine draws the project it is handed: the group is found there even
// while the host has no project open (or another one).
TEST_F(LocaterTest, TheEngineLocatesTheGroupInTheProjectItDraws) {
  Utf8String const id = "GeneratedClx" + m_id;
  Json::Value const drawnWithProjectOpen = Dump(id.c_str());
  ASSERT_FALSE(drawnWithProjectOpen.empty());

  HostClientApp::App().SetProject(nullptr);
  EXPECT_TRUE(m_locater->LocateRuleSets(id.c_str()).empty()) << "asked without a project";
  EXPECT_EQ(1u, m_locater->LocateRuleSetsFor(Db(), id.c_str()).size());
  EXPECT_EQ(drawnWithProjectOpen, Dump(id.c_str()));
  HostClientApp::App().SetProject(m_db.get());
}

// Two projects built alike hold groups of the same id: the cached rule set of
// one is not served for the other.
TEST_F(LocaterTest, ACachedRuleSetBelongsToItsProject) {
  PresentationRuleSetPtr const first = Locate("GeneratedClx" + m_id);
  ASSERT_TRUE(first);

  std::string const otherPath = m_path + "-other";
  std::unique_ptr<SqliteDb> other = SqliteDb::Create(otherPath.c_str(), NvGuid::Create());
  ASSERT_TRUE(other);
  BuildReferenceProject(*other, Options());
  std::swap(m_db, other);
  HostClientApp::App().SetProject(m_db.get());
  ASSERT_EQ(m_group, AddGeneratedGroup(m_project.rootFolder, "Twin", Properties({{"ConstructionPartInfo", "Level"}})));

  PresentationRuleSetPtr const twin = Locate("GeneratedClx" + m_id);
  EXPECT_TRUE(twin);
  EXPECT_NE(first, twin);

  std::swap(m_db, other);
  HostClientApp::App().SetProject(m_db.get());
  other.reset();
  for (char const* suffix : {"", "-wal", "-shm", "-journal"}) std::remove((otherPath + suffix).c_str());
}

// Groups whose tree holds advanced query groups get the group-tree rule set
// instead, through the same ids and the same cache.
class AdvancedQueryLocaterTest : public LocaterTest {
 protected:
  // An advanced query group below parent (its code value is its identity in the
  // rule sets) holding the given advanced query, stored as the host stores it.
  KynElementId AddAdvancedQueryGroup(KynElementId parent, char const* label, char const* codeValue,
                                     Json::Value const& advancedQuery) {
    KynElementId const id =
        AddGroup(parent, label, KynCode(KynCode::NullSpecId, ClxManager::FormatScopeId(parent), codeValue));
    SetAdvancedQuery(id, advancedQuery);
    return id;
  }
  void SetAdvancedQuery(KynElementId id, Json::Value const& advancedQuery) {
    RefCountedPtr<CustomGroup> edit = CustomGroup::GetForEdit(Db(), id);
    ASSERT_TRUE(edit);
    edit->GetJsonPropertiesR()["UserProps"]["AdvancedQuery"]["AdvancedQuery"] = advancedQuery;
    ASSERT_TRUE(edit->Update());
    ASSERT_EQ(0, Db().SaveChanges("advanced query"));
  }
  static Json::Value LevelQuery(char const* level) {
    return Parse((R"([{"queries": [{"QoClass": {"QoClassName": "ConstructionPartInfo"},
                                    "QoProperty": {"QoPropertyName": "Level"}, "Operator": "Equal",
                                    "Value": ")" + std::string(level) + R"(", "Condition": {"LogicalValue": "And"}}]}])")
                     .c_str());
  }
};

TEST_F(AdvancedQueryLocaterTest, AnAdvancedQueryGroupIsServedItsOwnQueryTree) {
  KynElementId const site = AddGroup(m_project.rootFolder, "Site");
  KynElementId const query = AddAdvancedQueryGroup(site, "Level L1", "guid-l1", LevelQuery("L1"));
  Utf8String const id = std::to_string(query);

  PresentationRuleSetPtr const tree = Locate("AdvancedQueryClx" + id);
  ASSERT_TRUE(tree);
  EXPECT_EQ("AdvancedQueryClx" + id, tree->GetRuleSetId());
  EXPECT_EQ(tree, Locate("GeneratedClx" + id)) << "one cache entry per group, whatever the prefix";
  PresentationRuleSetPtr const search = Locate("AdvancedQueryClxSearch" + id);
  ASSERT_TRUE(search);
  EXPECT_EQ("AdvancedQueryClxSearch" + id, search->GetRuleSetId());
  EXPECT_NE(search, Locate("AdvancedQueryClxSearch" + id));

  // The query's results are the root nodes, under the grouping by its property.
  Json::Value const nodes = Dump(("AdvancedQueryClx" + id).c_str());
  ASSERT_EQ(1u, nodes.size());
  EXPECT_EQ("L1", nodes[0]["key"]["value"].asString());
  ASSERT_FALSE(nodes[0]["children"].empty());
  for (Json::Value const& part : nodes[0]["children"]) {
    KynElementId const partId = part["key"]["instanceId"].asUInt64();
    bool level1 = false;
    for (auto const& [classId, values] : Sqlite().GetAspects(partId)) level1 = level1 || values["Level"] == "L1";
    EXPECT_TRUE(level1) << partId;
  }

  // The group above it draws the tree of its subtree, cached as well.
  PresentationRuleSetPtr const above = Locate("AdvancedQueryClx" + std::to_string(site));
  ASSERT_TRUE(above);
  EXPECT_EQ("AdvancedQueryClx" + std::to_string(site), above->GetRuleSetId());
  EXPECT_EQ(above, Locate("AdvancedQueryClx" + std::to_string(site)));
}

TEST_F(AdvancedQueryLocaterTest, AGroupThatGainsOrLosesQueryGroupsIsNotServedTheOldKindOfTree) {
  PresentationRuleSetPtr const generated = Locate("GeneratedClx" + m_id);
  ASSERT_TRUE(generated);
  // Nothing tells the locater (engine inactive): the next request still sees the new kind of tree.
  HostApplication::Current().SetPresentationActive(false);
  KynElementId const query = AddAdvancedQueryGroup(m_group, "Level L2", "guid-l2", LevelQuery("L2"));
  PresentationRuleSetPtr const advanced = Locate("GeneratedClx" + m_id);
  ASSERT_TRUE(advanced);
  EXPECT_EQ("AdvancedQueryClx" + m_id, advanced->GetRuleSetId());
  EXPECT_EQ(std::vector<PresentationRuleSetPtr>{generated}, m_events.disposed);

  RefCountedPtr<CustomGroup> edit = CustomGroup::GetForEdit(Db(), query);
  edit->GetJsonPropertiesR()["UserProps"].removeMember("AdvancedQuery");
  ASSERT_TRUE(edit->Update());
  ASSERT_EQ(0, Db().SaveChanges("no query"));
  PresentationRuleSetPtr const again = Locate("AdvancedQueryClx" + m_id);
  ASSERT_TRUE(again);
  EXPECT_EQ("GeneratedClx" + m_id, again->GetRuleSetId());
}

// Its own tree has nothing to draw; the tree of the group above still draws
// the rest (what it draws is shown in the query group tests).
TEST_F(AdvancedQueryLocaterTest, AnAdvancedQueryThatCannotBecomeRulesGivesNoTreeOfItsOwn) {
  KynElementId const site = AddGroup(m_project.rootFolder, "Site");
  for (char const* broken : {R"([{"no queries": []}])", R"([{"queries": [{"QoClass": {"QoClassName": "ConstructionPartInfo"}}]}])",
                             R"([{"queries": [{"QoClass": {"QoClassName": "NoSuchInfo"}, "QoProperty": {"QoPropertyName": "Level"},
                                               "Operator": "Equal", "Value": "L1"}]}])",
                             R"("not an array")", "[]"}) {
    SCOPED_TRACE(broken);
    KynElementId const query = AddAdvancedQueryGroup(site, "Broken", "guid-broken", Parse(broken));
    for (char const* prefix : {"AdvancedQueryClx", "AdvancedQueryClxSearch"}) {
      EXPECT_TRUE(m_locater->LocateRuleSets((prefix + std::to_string(query)).c_str()).empty()) << prefix;
      EXPECT_EQ(1u, m_locater->LocateRuleSets((prefix + std::to_string(site)).c_str()).size()) << prefix;
    }
    EXPECT_EQ(std::vector<uint64_t>{site}, m_locater->CachedGroupIds());
    m_locater->InvalidateCache(nullptr);
    ASSERT_EQ(0, ClxManager::DeleteCustomGroup(*CustomGroup::Get(Db(), query)));
  }
}

}  // namespace
