// Who hears a locater hand out and drop rule sets: the engine's locater
// manager while the locater is registered with it.
#pragma once

#include "Clustrel/host/QoPresentation.h"

// Called without any lock held: a listener may call back into the locater.
class IRuleSetLocaterListener {
 public:
  virtual ~IRuleSetLocaterListener() = default;
  virtual void _OnRulesetCreated(RuleSetLocater& locater, PresentationRuleSet& ruleset) = 0;
  virtual void _OnRulesetDisposed(RuleSetLocater& locater, PresentationRuleSet& ruleset) = 0;
};

namespace PresentationEngine {

// A listener is added once however often it is added. The listener must be
// removed before it is destroyed; a locater's listeners go with the locater.
void AddLocaterListener(RuleSetLocater& locater, IRuleSetLocaterListener& listener);
void RemoveLocaterListener(RuleSetLocater& locater, IRuleSetLocaterListener& listener);

}  // namespace PresentationEngine
