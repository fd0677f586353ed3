// The rule tests' fixture: the locater registered with the process-wide engine.
#include "rules/LocaterFixture.h"

#include "Host/Application/HostApplication.h"
#include "Host/QoPresentation/TreeDump.h"

// Registers a fresh locater with the process-wide engine for each test and takes it out again
// afterwards, leaving the engine's active state as it was found. The helpers make and change
// generated groups through the same requests a client sends, so the tests cover that path too.
// Trees are then drawn by the engine, while Locate asks the locater directly.
void LocaterFixture::SetUp() {
  ProjectFixture::SetUp();
  m_wasActive = IQoPresentationManager::IsActive();
  HostApplication::Current().SetPresentationActive(true);
  m_locater = GeneratedClxRuleSetLocater::Create();
  IQoPresentationManager::GetManager().GetLocaters().RegisterLocater(m_locater);
  PresentationEngine::AddLocaterListener(*m_locater, m_events);
}

void LocaterFixture::TearDown() {
  // Undoes SetUp in reverse: the listener goes while the locater is still held, and the locater is
  // released before the base fixture tears down the project.
  PresentationEngine::RemoveLocaterListener(*m_locater, m_events);
  IQoPresentationManager::GetManager().GetLocaters().UnregisterLocater(*m_locater);
  m_locater = nullptr;
  HostApplication::Current().SetPresentationActive(m_wasActive);
  ProjectFixture::TearDown();
}

KynElementId LocaterFixture::AddGeneratedGroup(KynElementId parent, char const* label, Json::Value const& properties) {
  Json::Value request(Json::objectValue);
  request["id"] = Json::UInt64(parent);
  request["label"] = label;
  // A parent that is not found as a group is taken to be a folder.
  request["className"] = CustomGroup::Get(Db(), parent) ? "CustomGroup" : "CustomGroupFolder";
  request["type"] = "generatedClx";
  Answer const created = Send("Clx.Query.CreateCustomGroup", request);
  EXPECT_TRUE(created.success) << label;
  KynElementId const id = created.body["id"].asUInt64();
  // The choice needs a second request, sent with the id the first one answered.
  SetProperties(id, properties);
  return id;
}

void LocaterFixture::SetProperties(KynElementId group, Json::Value const& properties) {
  Json::Value request(Json::objectValue);
  request["id"] = Json::UInt64(group);
  request["properties"] = properties;
  EXPECT_TRUE(Send("Clx.Query.SetGroupProperties", request).success) << group;
}

Json::Value LocaterFixture::Properties(std::vector<std::pair<char const*, char const*>> const& chosen) {
  Json::Value properties(Json::arrayValue);
  for (auto const& [cls, name] : chosen) {
    Json::Value property(Json::objectValue);
    property["className"] = cls;
    property["name"] = name;
    properties.append(std::move(property));
  }
  return properties;
}

Json::Value LocaterFixture::Dump(char const* rulesetId, Json::Value const& settings) {
  Json::Value tree;
  EXPECT_EQ(PresentationEngine::TREE_DUMP_Success,
            PresentationEngine::DumpTree(IQoPresentationManager::GetManager(), &Db(), rulesetId, settings, tree))
      << rulesetId;
  return tree["nodes"];
}

PresentationRuleSetPtr LocaterFixture::Locate(Utf8String const& rulesetId) {
  // More than one rule set for an id fails the test; an empty list becomes null.
  RuleSetList const list = m_locater->LocateRuleSets(rulesetId.c_str());
  EXPECT_LE(list.size(), 1u);
  return list.empty() ? nullptr : list.front();
}
