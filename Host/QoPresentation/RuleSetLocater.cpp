// The base of every rule-set locater: its listeners, told when a rule set is
// handed out or dropped.
#include <algorithm>

#include "Clustrel/host/QoPresentation.h"

void RuleSetLocater::AddListener(IRuleSetLocaterListener& listener) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (std::find(m_listeners.begin(), m_listeners.end(), &listener) == m_listeners.end())
    m_listeners.push_back(&listener);
}

void RuleSetLocater::RemoveListener(IRuleSetLocaterListener& listener) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), &listener), m_listeners.end());
}

std::vector<IRuleSetLocaterListener*> RuleSetLocater::ListenersCopy() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_listeners;
}

// Listeners are called without the lock held: they may call back into the locater.
void RuleSetLocater::OnRulesetCreated(PresentationRuleSet& ruleset) {
  for (IRuleSetLocaterListener* listener : ListenersCopy()) listener->_OnRulesetCreated(*this, ruleset);
}

void RuleSetLocater::OnRulesetDisposed(PresentationRuleSet& ruleset) {
  for (IRuleSetLocaterListener* listener : ListenersCopy()) listener->_OnRulesetDisposed(*this, ruleset);
}
