// A rule-set locater that serves nothing and records every id the engine asks
// it to drop, registered with the current application's engine (made
// active) for as long as the recorder lives.
#pragma once

#include <vector>

#include "Clustrel/host/QoPresentation.h"
#include "Host/Application/HostApplication.h"

class RecordingLocater : public RefCounted<RuleSetLocater> {
 public:
  RuleSetList LocateRuleSets(char const*) override { return {}; }
  std::vector<Utf8String> GetRuleSetIds() override { return {}; }
  int GetPriority() const override { return 0; }
  // A null id (drop everything) is recorded as "*".
  void InvalidateCache(char const* rulesetId) override { m_dropped.push_back(rulesetId ? rulesetId : "*"); }

  std::vector<Utf8String> const& Dropped() const { return m_dropped; }
  void Clear() { m_dropped.clear(); }

 private:
  std::vector<Utf8String> m_dropped;
};

class LocaterRecorder {
 public:
  LocaterRecorder() : m_locater(new RecordingLocater), m_wasActive(IQoPresentationManager::IsActive()) {
    IQoPresentationManager::GetManager().GetLocaters().RegisterLocater(RefCountedPtr<RuleSetLocater>(m_locater.get()));
    HostApplication::Current().SetPresentationActive(true);
  }
  ~LocaterRecorder() {
    IQoPresentationManager::GetManager().GetLocaters().UnregisterLocater(*m_locater);
    HostApplication::Current().SetPresentationActive(m_wasActive);
  }
  LocaterRecorder(LocaterRecorder const&) = delete;
  LocaterRecorder& operator=(LocaterRecorder const&) = delete;

  std::vector<Utf8String> const& Dropped() const { return m_locater->Dropped(); }
  void Clear() { m_locater->Clear(); }

 private:
  RefCountedPtr<RecordingLocater> m_locater;
  bool m_wasActive;
};
