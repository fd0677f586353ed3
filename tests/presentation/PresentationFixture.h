// A reference project with an engine of its own, a locater that serves rule-set
// texts given by the test, and helpers that build expected trees.
#pragma once

#include <map>

#include "Clustrel/host/QoPresentation.h"
#include "support/DrawnTreeFixture.h"

// Serves the texts it is given, read anew on every request.
class TextLocater : public RefCounted<RuleSetLocater> {
 public:
  std::map<Utf8String, Utf8String> texts;
  std::vector<Utf8String> invalidated;
  int located = 0;
  int priority = 50;

  RuleSetList LocateRuleSets(char const* rulesetId) override;
  std::vector<Utf8String> GetRuleSetIds() override { return {}; }
  int GetPriority() const override { return priority; }
  void InvalidateCache(char const* rulesetId) override { invalidated.push_back(rulesetId ? rulesetId : "<all>"); }
  // Tells the listeners that ruleset was dropped.
  void Dispose(PresentationRuleSet& ruleset) { OnRulesetDisposed(ruleset); }
};

class PresentationFixture : public DrawnTreeFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The "nodes" of the whole tree the fixture's engine draws.
  Json::Value Dump(char const* rulesetId, Json::Value const& settings = Json::Value()) {
    return DrawnNodes(*m_engine, rulesetId, settings);
  }
  Json::Value Options(char const* rulesetId) const;

  // Every part of the reference project, ascending ids.
  std::vector<KynElementId> AllParts() const;
  std::vector<KynElementId> AllAssemblies() const;
  // Property of the element's design aspect (null when it has none).
  Json::Value AspectValue(KynElementId id, char const* property);
  KynElementId AddQueryGroup(KynElementId parent, char const* label, char const* codeValue, int priority = 0);
  KynClassId ClassId(char const* schema, char const* name) const;

  std::unique_ptr<RulesDrivenQoPresentationManager> m_engine;
  RefCountedPtr<TextLocater> m_texts;
};
