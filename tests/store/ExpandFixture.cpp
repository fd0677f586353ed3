// The expansion fixture.
#include "store/ExpandFixture.h"

#include "Clustrel/rules/GeneratedClxManager.h"
#include "Host/KynClientFx/MessageHub.h"
#include "Host/KynClientFx/MessageText.h"

// Records what an expansion asks for and posts, so that tests can compare it. SetUp registers a
// counting locater and subscribes to the host hub, whose expand messages are then kept as text in
// m_sent. The locater builds rule sets just for ids that ServeGenerated has put in its map, and
// returns an empty list otherwise. TearDown ends both registrations before the base fixture is
// torn down.
RuleSetList ServingLocater::LocateRuleSets(char const* rulesetId) {
  ++asked;
  auto const found = generated.find(rulesetId ? rulesetId : "");
  if (found == generated.end() || !db) return {};
  RefCountedCPtr<CustomGroup> group = CustomGroup::Get(*db, found->second);
  if (!group) return {};
  RefCountedPtr<PresentationRuleSet> ruleset = GeneratedClxManager::GenerateRuleset(*group);
  if (!ruleset) return {};
  return {ruleset};
}

void ExpandFixture::SetUp() {
  MembersFixture::SetUp();
  m_locater = RefCountedPtr<ServingLocater>(new ServingLocater());
  m_locater->db = &Db();
  IQoPresentationManager::GetManager().GetLocaters().RegisterLocater(m_locater);
  m_subscription = HostHub().Subscribe([this](IMessage const& message) {
    if (Utf8String(message.GetType()) != "CustomGroupWidget.Messages.ExpandHierarchy") return;
    auto const* rapid = dynamic_cast<RapidJsonMessage const*>(&message);
    m_sentAsRapidJson = rapid != nullptr;
    // An expand message of another class is kept as an empty string, so the message count still
    // rises while the payload comparison fails.
    m_sent.push_back(rapid ? ToJsonText(*rapid) : std::string());
  });
}

void ExpandFixture::TearDown() {
  // The handler captures this and the locater holds a raw pointer to the database, so both must be
  // withdrawn first.
  HostHub().Unsubscribe(m_subscription);
  IQoPresentationManager::GetManager().GetLocaters().UnregisterLocater(*m_locater);
  m_locater = nullptr;
  MembersFixture::TearDown();
}

Utf8String ExpandFixture::ServeGenerated(KynElementId group) {
  Utf8String const id = GeneratedClxManager::RuleSetId(group);
  m_locater->generated[id] = group;
  return id;
}

std::string ExpandFixture::Payload(std::vector<std::vector<KynElementId>> const& paths) {
  std::string text = "[";
  for (size_t p = 0; p < paths.size(); ++p) {
    text += p ? ",[" : "[";
    for (size_t n = 0; n < paths[p].size(); ++n) {
      KynElementCPtr element = Db().Elements().GetElement(paths[p][n]);
      EXPECT_TRUE(element) << paths[p][n];
      text += n ? "," : "";
      // A missing element gets class id 0, after the failure above has been recorded.
      text += "{\"QoClassId\":" + std::to_string(element ? element->GetClassId() : 0) +
              ",\"QoInstanceId\":" + std::to_string(paths[p][n]) + "}";
    }
    text += "]";
  }
  return text + "]";
}

Utf8String ExpandFixture::PartLevel(KynElementId id) {
  for (auto const& [classId, properties] : Sqlite().GetAspects(id))
    if (properties.isMember("Level")) return properties["Level"].asString();
  ADD_FAILURE() << "no Level on " << id;
  return {};
}
