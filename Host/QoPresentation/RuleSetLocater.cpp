// The base of every rule-set locater: its listeners, told when a rule set is
// handed out or dropped. They are kept here rather than in the locater, so
// that the locater the library derives carries nothing of the engine's.
#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

#include "Host/QoPresentation/LocaterListeners.h"

namespace {

using Listeners = std::vector<IRuleSetLocaterListener*>;

struct ListenerRegistry {
  std::mutex mutex;
  std::map<RuleSetLocater const*, Listeners> byLocater;
};

// Never destroyed: locaters held by other modules' statics may go after it.
ListenerRegistry& Registry() {
  static ListenerRegistry* const registry = new ListenerRegistry();
  return *registry;
}

Listeners ListenersOf(RuleSetLocater const& locater) {
  ListenerRegistry& registry = Registry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  auto const found = registry.byLocater.find(&locater);
  return found == registry.byLocater.end() ? Listeners() : found->second;
}

}  // namespace

namespace PresentationEngine {

void AddLocaterListener(RuleSetLocater& locater, IRuleSetLocaterListener& listener) {
  ListenerRegistry& registry = Registry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  Listeners& listeners = registry.byLocater[&locater];
  if (std::find(listeners.begin(), listeners.end(), &listener) == listeners.end()) listeners.push_back(&listener);
}

void RemoveLocaterListener(RuleSetLocater& locater, IRuleSetLocaterListener& listener) {
  ListenerRegistry& registry = Registry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  auto const found = registry.byLocater.find(&locater);
  if (found == registry.byLocater.end()) return;
  Listeners& listeners = found->second;
  listeners.erase(std::remove(listeners.begin(), listeners.end(), &listener), listeners.end());
  if (listeners.empty()) registry.byLocater.erase(found);
}

}  // namespace PresentationEngine

// A later locater at the same address must not inherit these listeners.
RuleSetLocater::~RuleSetLocater() {
  ListenerRegistry& registry = Registry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  registry.byLocater.erase(this);
}

// Listeners are called without the lock held: they may call back into the locater.
void RuleSetLocater::OnRulesetCreated(PresentationRuleSet& ruleset) {
  for (IRuleSetLocaterListener* listener : ListenersOf(*this)) listener->_OnRulesetCreated(*this, ruleset);
}

void RuleSetLocater::OnRulesetDisposed(PresentationRuleSet& ruleset) {
  for (IRuleSetLocaterListener* listener : ListenersOf(*this)) listener->_OnRulesetDisposed(*this, ruleset);
}
