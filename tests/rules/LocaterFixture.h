// A reference project with the library's rule-set locater registered with the
// process-wide presentation engine, as the host registers it at start-up, and
// the helpers the rule tests share: generated groups made through requests,
// whole drawn trees, and a record of what the locater reports.
#pragma once

#include <vector>

#include "Clustrel/rules/GeneratedClxRuleSetLocater.h"
#include "Host/QoPresentation/LocaterListeners.h"
#include "support/ProjectFixture.h"

// Rule sets the locater reported created or disposed, in order (held, so that
// no address is reused while the record lives).
class RuleSetEvents : public IRuleSetLocaterListener {
 public:
  void _OnRulesetCreated(RuleSetLocater&, PresentationRuleSet& ruleset) override { created.emplace_back(&ruleset); }
  void _OnRulesetDisposed(RuleSetLocater&, PresentationRuleSet& ruleset) override { disposed.emplace_back(&ruleset); }
  void Clear() {
    created.clear();
    disposed.clear();
  }

  std::vector<PresentationRuleSetPtr> created;
  std::vector<PresentationRuleSetPtr> disposed;
};

class LocaterFixture : public ProjectFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A generated group made by "Clx.Query.CreateCustomGroup" below parent (a
  // folder or a group), with its properties set by "Clx.Query.SetGroupProperties".
  KynElementId AddGeneratedGroup(KynElementId parent, char const* label, Json::Value const& properties);
  void SetProperties(KynElementId group, Json::Value const& properties);
  // [{"className": aspect class, "name": property}, ...]
  static Json::Value Properties(std::vector<std::pair<char const*, char const*>> const& chosen);

  // The "nodes" of the whole tree the process-wide engine draws for the id.
  Json::Value Dump(char const* rulesetId, Json::Value const& settings = Json::Value());
  // The rule set the locater itself answers, null when it answers none.
  PresentationRuleSetPtr Locate(Utf8String const& rulesetId);

  RefCountedPtr<GeneratedClxRuleSetLocater> m_locater;
  RuleSetEvents m_events;
  bool m_wasActive = true;
};
