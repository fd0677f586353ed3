// A reference project with the library's rule-set locater registered with the
// process-wide presentation engine (as the host registers it), a locater that
// records what the engine is asked to drop, and helpers for query groups: made
// through the requests, their queries, the parts a query should find, and the
// trees the engine draws.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Clustrel/rules/GeneratedClxRuleSetLocater.h"
#include "support/DrawnTreeFixture.h"

// Serves nothing; remembers every id it is asked to drop.
class InvalidationRecorder : public RefCounted<RuleSetLocater> {
 public:
  RuleSetList LocateRuleSets(char const*) override { return {}; }
  std::vector<Utf8String> GetRuleSetIds() override { return {}; }
  int GetPriority() const override { return 1; }
  void InvalidateCache(char const* rulesetId) override { dropped.push_back(rulesetId ? rulesetId : "<all>"); }

  std::vector<Utf8String> dropped;
};

class QueryGroupsFixture : public DrawnTreeFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // One query of the advanced-search format on a part, assembly or "AllClasses" property.
  static Json::Value Query(char const* cls, char const* property, Json::Value value, char const* logical = "And",
                           char const* op = "Equal");
  // [{"queries": [queries...]}]
  static Json::Value Entry(std::vector<Json::Value> queries);
  static Json::Value AdvancedQuery(std::vector<Json::Value> entries);

  // The new child group a request made below parent (0 when none was made).
  KynElementId AddAdvancedQueryGroup(KynElementId parent, char const* label, Json::Value const& advancedQuery);
  KynElementId AddPlainQueryGroup(KynElementId parent, char const* label, Utf8String const& queryText);
  std::vector<KynElementId> ChildGroups(KynElementId group) const;

  // Every part of the project whose design aspect passes test, ascending.
  std::vector<KynElementId> PartsWhere(std::function<bool(Json::Value const& aspect)> const& test) const;
  std::vector<KynElementId> AllParts() const;

  // "GetCustomGroupElements" of the group, as a list.
  std::vector<KynElementId> Elements(KynElementId group, bool recursive);
  // The "nodes" of the whole tree the process-wide engine draws for the id.
  Json::Value Dump(Utf8String const& rulesetId, Json::Value const& settings = Json::Value()) {
    return DrawnNodes(IQoPresentationManager::GetManager(), rulesetId.c_str(), settings);
  }

  // Writes text into a column ("CodeValue", "JsonProperties") of the element's
  // row from another connection and reopens the project, as an older project
  // or another program may have left it; no cached rule set survives.
  void StoreRaw(KynElementId element, char const* column, std::string const& text);

  KynElementId Group(KynElementId parent, char const* label, int priority = 0) {
    return AddGroup(parent, label, KynCode::CreateEmpty(), priority);
  }

  RefCountedPtr<GeneratedClxRuleSetLocater> m_locater;
  RefCountedPtr<InvalidationRecorder> m_recorder;
  bool m_wasActive = true;
};
