// A reference project with a selection, the process-wide presentation engine
// with a locater that counts its requests and serves generated groups' rule
// sets, and the "CustomGroupWidget.Messages.ExpandHierarchy" messages the hub
// is handed, as their compact JSON text.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "Clustrel/host/QoPresentation.h"
#include "store/MembersFixture.h"

// Asked before the host's own locater; serves the rule sets of the generated
// groups it is told about, built anew on every request.
class ServingLocater : public RefCounted<RuleSetLocater> {
 public:
  int asked = 0;
  KynDb* db = nullptr;
  std::map<Utf8String, KynElementId> generated;   // rule-set id -> group

  RuleSetList LocateRuleSets(char const* rulesetId) override;
  std::vector<Utf8String> GetRuleSetIds() override { return {}; }
  int GetPriority() const override { return 500; }
  void InvalidateCache(char const*) override {}
};

class ExpandFixture : public MembersFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The rule-set id of a generated group, now served.
  Utf8String ServeGenerated(KynElementId group);
  // The expected payload text: each path as [{"QoClassId", "QoInstanceId"}, ...].
  std::string Payload(std::vector<std::vector<KynElementId>> const& paths);
  // The text of the "Level" of the element's design aspect.
  Utf8String PartLevel(KynElementId id);

  RefCountedPtr<ServingLocater> m_locater;
  std::vector<std::string> m_sent;   // payloads of the expand messages
  bool m_sentAsRapidJson = false;
  int m_subscription = 0;
};
