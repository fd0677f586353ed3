// Serving the library's rule sets to the presentation engine: parsing the group
// id out of a rule-set id, building the rule set the group needs, and keeping
// normal rule sets until they are dropped or the group has changed since.
#include "Clustrel/rules/GeneratedClxRuleSetLocater.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "Clustrel/dispatch/ClxLog.h"
#include "Clustrel/host/KynClientApp.h"
#include "Clustrel/rules/GeneratedClxManager.h"
#include "Clustrel/rules/QueryBuildCheck.h"
#include "Clustrel/store/ClxManager.h"

namespace {

constexpr char const* GeneratedPrefix = "GeneratedClx";
constexpr char const* AdvancedSearchPrefix = "AdvancedQueryClxSearch";
constexpr char const* AdvancedPrefix = "AdvancedQueryClx";

// Removes every occurrence of prefix from text; how many there were.
size_t RemoveAll(std::string& text, std::string_view prefix) {
  size_t count = 0;
  for (size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at)) {
    text.erase(at, prefix.size());
    ++count;
  }
  return count;
}

bool Contains(char const* text, char const* part) { return text && std::strstr(text, part) != nullptr; }

// The group tree's rule set, from the group's advanced query map. A query
// group whose stored query cannot become rules (an older project, an import)
// is drawn without results; its siblings and the rest of the tree still are.
RefCountedPtr<PresentationRuleSet> BuildAdvancedQueryRuleSet(CustomGroup const& group, bool own, bool search) {
  Json::Value document(Json::objectValue);
  if (ClxManager::QueryAdvancedQueryMap(group, document) != 0) return nullptr;
  Json::Value drawn(Json::arrayValue);
  for (Json::Value const& entry : document["AdvancedQueryMap"])
    if (QueryBuildCheck::BecomesRules(entry)) drawn.append(entry);
  // With no query left to draw the tree below the group is still drawn.
  if (!own && drawn.empty()) return ClxManager::ComposeGroupTreeRuleSet(group, false, search, drawn);
  document["AdvancedQueryMap"] = std::move(drawn);
  return ClxManager::BuildAdvancedQueryRuleSet(group, own, search, document);
}

}  // namespace

RefCountedPtr<GeneratedClxRuleSetLocater> GeneratedClxRuleSetLocater::Create() {
  return RefCountedPtr<GeneratedClxRuleSetLocater>(new GeneratedClxRuleSetLocater());
}

GeneratedClxRuleSetLocater::~GeneratedClxRuleSetLocater() = default;

uint64_t GeneratedClxRuleSetLocater::GroupIdFromRuleSetId(char const* rulesetId) {
  std::string rest = rulesetId ? rulesetId : "";
  // The search prefix holds the shorter one, so it is tried first.
  if (RemoveAll(rest, GeneratedPrefix) != 1 && RemoveAll(rest, AdvancedSearchPrefix) != 1 &&
      RemoveAll(rest, AdvancedPrefix) != 1)
    return 0;
  return std::strtoull(rest.c_str(), nullptr, 0);
}

RuleSetList GeneratedClxRuleSetLocater::LocateRuleSets(char const* rulesetId) {
  try {
    return Locate(KynClientApp::App().Project(), rulesetId);
  } catch (...) {
    // The engine gets no rule set rather than an exception from the library.
    ClxLog::ErrorOnException(ClxLog::Clustrel, "GeneratedClxRuleSetLocater.LocateRuleSets");
    return {};
  }
}

RuleSetList GeneratedClxRuleSetLocater::LocateRuleSetsFor(KynDb& project, char const* rulesetId) {
  try {
    return Locate(&project, rulesetId);
  } catch (...) {
    ClxLog::ErrorOnException(ClxLog::Clustrel, "GeneratedClxRuleSetLocater.LocateRuleSets");
    return {};
  }
}

RuleSetList GeneratedClxRuleSetLocater::Locate(KynDb* db, char const* rulesetId) {
  uint64_t const groupId = GroupIdFromRuleSetId(rulesetId);
  if (groupId == 0) return {};
  if (!db || !db->Elements().GetElement(groupId)) return {};
  RefCountedCPtr<CustomGroup> group = ClxManager::GetCustomGroup(*db, groupId);
  if (!group) return {};

  bool const anyAdvanced = ClxManager::HasAdvancedQuery(*group, true);
  bool const ownAdvanced = ClxManager::HasAdvancedQuery(*group, false);
  bool const search = Contains(rulesetId, AdvancedSearchPrefix);
  RuleSetKind const kind = anyAdvanced ? RuleSetKind::AdvancedQuery : RuleSetKind::Generated;
  NvGuid const project = db->QueryProjectGuid();

  RefCountedPtr<PresentationRuleSet> result;
  if (m_cache) {
    auto const found = m_cache->find(groupId);
    if (found != m_cache->end()) {
      if (IsStale(found->second, kind, *group, project))
        Drop(groupId);
      else if (!search)
        result = found->second.ruleset;
    }
  }

  if (!result) {
    result = anyAdvanced ? BuildAdvancedQueryRuleSet(*group, ownAdvanced, search)
                         : GeneratedClxManager::GenerateRuleset(*group);
    if (!result) return {};
    if (!search) {
      // Only a generated group (it has an entry once its rule set was built) has a date to remember.
      DateTime const builtFrom =
          kind == RuleSetKind::Generated ? GeneratedClxManager::ModificationDate(*group) : DateTime();
      if (!m_cache) m_cache = std::make_unique<std::map<uint64_t, CacheEntry>>();
      (*m_cache)[groupId] = CacheEntry{result, DateTime::GetCurrentTimeUtc(), kind, builtFrom, project};
    }
  }
  OnRulesetCreated(*result);
  return {result};
}

// A cached rule set no longer fits the group when the group's properties were
// replaced after it was built, or when it was built from another property choice
// (a clock set back cannot hide that), for another kind of tree, or for another
// project that happens to hold a group of the same id.
bool GeneratedClxRuleSetLocater::IsStale(CacheEntry const& entry, RuleSetKind kind, CustomGroup const& group,
                                         NvGuid const& project) const {
  if (entry.kind != kind || !(entry.project == project)) return true;
  if (kind != RuleSetKind::Generated) return false;
  DateTime const modified = GeneratedClxManager::ModificationDate(group);
  return DateTime::Compare(entry.stamp, modified) < 0 || DateTime::Compare(entry.builtFrom, modified) != 0;
}

void GeneratedClxRuleSetLocater::Drop(uint64_t groupId) {
  if (!m_cache) return;
  auto const found = m_cache->find(groupId);
  if (found == m_cache->end()) return;
  // Out of the cache first: a listener may call back into the locater.
  RefCountedPtr<PresentationRuleSet> const ruleset = found->second.ruleset;
  m_cache->erase(found);
  if (ruleset) OnRulesetDisposed(*ruleset);
}

void GeneratedClxRuleSetLocater::InvalidateCache(char const* rulesetId) {
  try {
    if (!m_cache) return;
    if (rulesetId) {
      if (Contains(rulesetId, AdvancedSearchPrefix)) return;
      uint64_t const groupId = GroupIdFromRuleSetId(rulesetId);
      if (groupId != 0) Drop(groupId);
      return;
    }
    std::unique_ptr<std::map<uint64_t, CacheEntry>> const dropped = std::move(m_cache);
    for (auto const& [groupId, entry] : *dropped)
      if (entry.ruleset) OnRulesetDisposed(*entry.ruleset);
  } catch (...) {
    // A throwing listener must not take the engine's invalidation down with it.
    ClxLog::ErrorOnException(ClxLog::Clustrel, "GeneratedClxRuleSetLocater.InvalidateCache");
  }
}

std::vector<uint64_t> GeneratedClxRuleSetLocater::CachedGroupIds() const {
  std::vector<uint64_t> ids;
  if (m_cache)
    for (auto const& [groupId, entry] : *m_cache) ids.push_back(groupId);
  return ids;
}
