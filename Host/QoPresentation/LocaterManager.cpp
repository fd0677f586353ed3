// Locater registration, look-up in priority order, and invalidation. The lock
// is never held while a locater runs: locaters call back (disposal notices).
#include "Host/QoPresentation/LocaterManager.h"

#include <algorithm>
#include <set>

#include "Host/QoPresentation/EngineLog.h"

namespace PresentationEngine {

// Keeps locaters in priority order, asks them in turn for a rule set, and holds the first answer
// under the id asked for. One mutex guards the locater list and m_held. Look-ups, invalidation and
// id listing walk a copy of the list with the mutex free, because a disposal notice re-enters
// through _OnRulesetDisposed, which locks it again. Destruction detaches the manager from its
// registered locaters so that none notifies a dead listener.
LocaterManager::~LocaterManager() {
  for (RefCountedPtr<RuleSetLocater> const& locater : m_locaters) RemoveLocaterListener(*locater, *this);
}

// The copied references keep a locater alive for the caller's walk even if it is unregistered
// meanwhile.
std::vector<RefCountedPtr<RuleSetLocater>> LocaterManager::LocatersCopy() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_locaters;
}

void LocaterManager::RegisterLocater(RefCountedPtr<RuleSetLocater> locater) {
  if (!locater) return;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (RefCountedPtr<RuleSetLocater> const& known : m_locaters)
      if (known.get() == locater.get()) return;
    int const priority = locater->GetPriority();
    // Stops at the first strictly lower priority, so equals keep their order: a new 5 goes after
    // both fives in 10, 5, 5, 1.
    auto const at = std::find_if(m_locaters.begin(), m_locaters.end(), [&](RefCountedPtr<RuleSetLocater> const& known) {
      return known->GetPriority() < priority;
    });
    m_locaters.insert(at, locater);
  }
  AddLocaterListener(*locater, *this);
}

void LocaterManager::UnregisterLocater(RuleSetLocater& locater) {
  RemoveLocaterListener(locater, *this);
  RefCountedPtr<RuleSetLocater> released;  // the last reference may go outside the lock
  std::lock_guard<std::mutex> lock(m_mutex);
  auto const at = std::find_if(m_locaters.begin(), m_locaters.end(),
                               [&](RefCountedPtr<RuleSetLocater> const& known) { return known.get() == &locater; });
  if (at == m_locaters.end()) return;
  // Taken before the erase; released is declared before the lock, so it is destroyed after the
  // mutex is freed.
  released = *at;
  m_locaters.erase(at);
}

PresentationRuleSetPtr LocaterManager::LocateRuleSet(char const* rulesetId) { return Locate(nullptr, rulesetId); }

PresentationRuleSetPtr LocaterManager::LocateRuleSetFor(KynDb& project, char const* rulesetId) {
  return Locate(&project, rulesetId);
}

// Asks the locaters on every call; m_held is never consulted for the answer. It keeps the latest
// result alive and feeds GetRuleSetIds.
PresentationRuleSetPtr LocaterManager::Locate(KynDb* project, char const* rulesetId) {
  if (!rulesetId || !*rulesetId) return nullptr;
  PresentationRuleSetPtr found;
  for (RefCountedPtr<RuleSetLocater> const& locater : LocatersCopy()) {
    RuleSetList list;
    try {
      list = project ? locater->LocateRuleSetsFor(*project, rulesetId) : locater->LocateRuleSets(rulesetId);
    } catch (...) {
      // A failing locater has nothing for this id; the others may.
      PresentationEngine::LogException("LocaterManager.LocateRuleSet");
      continue;
    }
    for (PresentationRuleSetPtr const& ruleset : list)
      if (ruleset) {
        found = ruleset;
        break;
      }
    if (found) break;
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  // The project is not part of the key, so the last look-up of an id decides what is held, and one
  // that finds nothing drops the earlier entry.
  if (found)
    m_held[rulesetId] = found;
  else
    m_held.erase(rulesetId);
  return found;
}

void LocaterManager::InvalidateCache(char const* rulesetId) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // A null id clears everything, and is passed on to the locaters as it is.
    if (rulesetId)
      m_held.erase(rulesetId);
    else
      m_held.clear();
  }
  for (RefCountedPtr<RuleSetLocater> const& locater : LocatersCopy()) locater->InvalidateCache(rulesetId);
}

std::vector<Utf8String> LocaterManager::GetRuleSetIds() {
  // The set merges ids that are both held and listed by locaters, and returns them sorted.
  std::set<Utf8String> ids;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto const& [id, ruleset] : m_held) ids.insert(id);
  }
  for (RefCountedPtr<RuleSetLocater> const& locater : LocatersCopy())
    for (Utf8String const& id : locater->GetRuleSetIds()) ids.insert(id);
  return std::vector<Utf8String>(ids.begin(), ids.end());
}

void LocaterManager::_OnRulesetDisposed(RuleSetLocater&, PresentationRuleSet& ruleset) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // The same rule set can be held under several ids, so the walk goes on after a match.
  for (auto it = m_held.begin(); it != m_held.end();) {
    if (it->second.get() == &ruleset)
      it = m_held.erase(it);
    else
      ++it;
  }
}

}  // namespace PresentationEngine
