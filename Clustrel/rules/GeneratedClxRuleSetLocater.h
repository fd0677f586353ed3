// The library's rule-set locater: serves "GeneratedClx", "AdvancedQueryClx" and
// "AdvancedQueryClxSearch" ids to the presentation engine. What the group is
// decides which rule set is built; normal rule sets are cached per group until
// they are invalidated or the group has changed since, search rule sets are
// built on every request. The host creates it and registers it with the engine.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "Clustrel/host/DateTime.h"
#include "Clustrel/host/NvGuid.h"
#include "Clustrel/host/QoPresentation.h"
#include "Clustrel/host/Strathel.h"

class GeneratedClxRuleSetLocater : public RefCounted<RuleSetLocater> {
 public:
  // A new locater with an empty cache, held once by the result.
  static RefCountedPtr<GeneratedClxRuleSetLocater> Create();
  // The group id of a rule-set id; 0 when the id has no known prefix exactly once.
  // The rest is read like strtoull with base 0 (0x hexadecimal, leading 0 octal).
  static uint64_t GroupIdFromRuleSetId(char const* rulesetId);

  ~GeneratedClxRuleSetLocater() override;
  GeneratedClxRuleSetLocater(GeneratedClxRuleSetLocater const&) = delete;
  GeneratedClxRuleSetLocater& operator=(GeneratedClxRuleSetLocater const&) = delete;

  // The group's rule set, or an empty list when the id names no group or the
  // rule set cannot be built. Never throws.
  RuleSetList LocateRuleSets(char const* rulesetId) override;
  // The same for the project the engine draws; the one above reads the host's open project.
  RuleSetList LocateRuleSetsFor(KynDb& project, char const* rulesetId) override;
  // Nothing is served unasked.
  std::vector<Utf8String> GetRuleSetIds() override { return {}; }
  int GetPriority() const override { return 99; }
  // Drops the cached rule set of the id's group (search ids hold none); a null
  // id drops the whole cache. Every dropped rule set is reported disposed.
  void InvalidateCache(char const* rulesetId) override;
  // Version of this locater's cache behaviour, for the host's information.
  virtual int GetLocaterVersion() const { return 1000; }

  // Groups with a cached rule set, ascending.
  std::vector<uint64_t> CachedGroupIds() const;

 private:
  GeneratedClxRuleSetLocater() = default;

  // Which builder made a cached rule set.
  enum class RuleSetKind { Generated, AdvancedQuery };

  struct CacheEntry {
    RefCountedPtr<PresentationRuleSet> ruleset;
    DateTime stamp;            // when it was built (UTC)
    RuleSetKind kind = RuleSetKind::Generated;
    DateTime builtFrom;        // the generated group's modification date it was built from
    NvGuid project;            // the project it was built for
  };

  bool IsStale(CacheEntry const& entry, RuleSetKind kind, CustomGroup const& group, NvGuid const& project) const;
  void Drop(uint64_t groupId);
  RuleSetList Locate(KynDb* project, char const* rulesetId);

  std::unique_ptr<std::map<uint64_t, CacheEntry>> m_cache;
};
