// The engine's locater manager: registered locaters in priority order, and
// the rule sets located through them, held by the id they were asked for.
#pragma once

#include <map>
#include <mutex>

#include "Clustrel/host/QoPresentation.h"
#include "Host/QoPresentation/LocaterListeners.h"

namespace PresentationEngine {

class LocaterManager : public IRulesetLocaterManager, public IRuleSetLocaterListener {
 public:
  LocaterManager() = default;
  ~LocaterManager() override;
  LocaterManager(LocaterManager const&) = delete;
  LocaterManager& operator=(LocaterManager const&) = delete;

  void InvalidateCache(char const* rulesetId) override;
  void RegisterLocater(RefCountedPtr<RuleSetLocater> locater) override;
  void UnregisterLocater(RuleSetLocater& locater) override;
  std::vector<Utf8String> GetRuleSetIds() override;
  PresentationRuleSetPtr LocateRuleSet(char const* rulesetId) override;
  PresentationRuleSetPtr LocateRuleSetFor(KynDb& project, char const* rulesetId) override;

  // A locater dropped a rule set: stop holding it under any id.
  void _OnRulesetCreated(RuleSetLocater&, PresentationRuleSet&) override {}
  void _OnRulesetDisposed(RuleSetLocater& locater, PresentationRuleSet& ruleset) override;

 private:
  std::vector<RefCountedPtr<RuleSetLocater>> LocatersCopy();
  // project null: each locater decides which project it reads.
  PresentationRuleSetPtr Locate(KynDb* project, char const* rulesetId);

  std::mutex m_mutex;
  std::vector<RefCountedPtr<RuleSetLocater>> m_locaters;  // descending priority, then registration order
  std::map<Utf8String, PresentationRuleSetPtr> m_held;
};

}  // namespace PresentationEngine
