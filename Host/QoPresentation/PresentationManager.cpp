// The presentation engine: navigation answered as ready futures,
// drawn by a HierarchyBuilder over the project database, rule sets found
// through the locater manager.
#include "Host/QoPresentation/CustomGroupRuleSet.h"
#include "Host/QoPresentation/EngineLog.h"
#include "Host/QoPresentation/HierarchyBuilder.h"
#include "Host/QoPresentation/LocaterManager.h"
#include "Host/QoPresentation/RootNodes.h"

using PresentationEngine::HierarchyBuilder;

namespace {

// Answers requests for root nodes, children and parents with futures that are already fulfilled.
// Root nodes need a rule set from the locaters, while children and parents rely on the context
// stored in the node when it was drawn. Options must name the same rule set as that context, or
// the answer is empty. Drawing goes through a HierarchyBuilder made for the one call, and Page
// cuts the finished list.
template <class T>
std::shared_future<T> Ready(T value) {
  std::promise<T> promise;
  promise.set_value(std::move(value));
  return promise.get_future().share();
}

// Most nodes of a big tree are leaves: their empty answer is made once, since
// setting a promise costs more than drawing the leaf's (absent) children.
std::shared_future<NavNodesList> Ready(NavNodesList nodes) {
  static std::shared_future<NavNodesList> const none = Ready<NavNodesList>(NavNodesList());
  if (nodes.empty()) return none;
  // The explicit template argument selects the template above; a plain Ready(...) would choose
  // this overload again and never end.
  return Ready<NavNodesList>(std::move(nodes));
}

Utf8String RulesetIdOf(Json::Value const& options) {
  // Checked first because jsoncpp does not allow looking up a member by name in a string, number
  // or array.
  if (!options.isObject()) return {};
  Json::Value const& id = options[CommonOptions::OPTION_NAME_RulesetId];
  return id.isString() ? Utf8String(id.asString()) : Utf8String();
}

// Whether options name the rule set id, read without copying it.
bool NamesRuleset(Json::Value const& options, Utf8String const& id) {
  // Missing or non-text ids count as empty, so the result agrees with comparing RulesetIdOf to id.
  if (!options.isObject()) return id.empty();
  Json::Value const& given = options[CommonOptions::OPTION_NAME_RulesetId];
  char const* begin = nullptr;
  char const* end = nullptr;
  if (!given.isString() || !given.getString(&begin, &end)) return id.empty();
  return std::string_view(begin, size_t(end - begin)) == id;
}

std::map<Utf8String, Utf8String> SettingsOf(Json::Value const& options) {
  std::map<Utf8String, Utf8String> settings;
  if (!options.isObject()) return settings;
  Json::Value const& given = options[CommonOptions::OPTION_NAME_UserSettings];
  if (!given.isObject()) return settings;
  // Only plain values become settings, as text: true becomes "true" and 5 becomes "5". Nulls,
  // arrays and nested objects are left out.
  for (Json::Value::const_iterator it = given.begin(); it != given.end(); ++it)
    if (it->isString() || it->isNumeric() || it->isBool()) settings[it.name()] = it->asString();
  return settings;
}

// A size of 0 means up to the end, and a start beyond the list gives an empty page. With 10 nodes,
// start 8 and size 5, end is min(10, 13) = 10 and two nodes remain.
NavNodesList Page(NavNodesList nodes, PageOptions const& page) {
  if (page.start == 0 && page.size == 0) return nodes;
  if (page.start >= nodes.size()) return {};
  size_t const end = page.size == 0 ? nodes.size() : std::min(nodes.size(), page.start + page.size);
  return NavNodesList(nodes.begin() + static_cast<std::ptrdiff_t>(page.start),
                      nodes.begin() + static_cast<std::ptrdiff_t>(end));
}

}  // namespace

class RulesDrivenQoPresentationManager::Impl {
 public:
  PresentationEngine::LocaterManager locaters;
};

RulesDrivenQoPresentationManager::RulesDrivenQoPresentationManager() : m_impl(std::make_unique<Impl>()) {
  // Registered before any caller can reach the locaters, so custom group rule sets can be looked
  // up from the start.
  m_impl->locaters.RegisterLocater(PresentationEngine::CreateCustomGroupRuleSetLocater());
}

RulesDrivenQoPresentationManager::~RulesDrivenQoPresentationManager() = default;

IRulesetLocaterManager& RulesDrivenQoPresentationManager::GetLocaters() { return m_impl->locaters; }

NavNodesList PresentationEngine::RootNodesOf(KynDb& db, PresentationRuleSetPtr const& ruleset,
                                            Json::Value const& options) {
  try {
    Utf8String const id = RulesetIdOf(options);
    HostDb* project = HostDb::Of(db);
    // The id is needed besides the rule set itself because the builder is given both.
    if (id.empty() || !project || !ruleset) return {};
    HierarchyBuilder builder(*project, ruleset, id, SettingsOf(options));
    return builder.RootNodes();
  } catch (...) {
    PresentationEngine::LogException("RulesDrivenQoPresentationManager.GetRootNodes");
    return {};
  }
}

// Every answer is computed before the call returns; failures give empty answers.
std::shared_future<NavNodesList> RulesDrivenQoPresentationManager::GetRootNodes(KynDb& db,
                                                                                PageOptions const& pageOptions,
                                                                                Json::Value const& options) {
  try {
    Utf8String const id = RulesetIdOf(options);
    if (id.empty() || !HostDb::Of(db)) return Ready(NavNodesList());
    PresentationRuleSetPtr const ruleset = m_impl->locaters.LocateRuleSetFor(db, id.c_str());
    if (!ruleset) return Ready(NavNodesList());
    // RootNodesOf handles its own exceptions, so the catch below is for the steps around it, such
    // as locating the rule set.
    return Ready(Page(PresentationEngine::RootNodesOf(db, ruleset, options), pageOptions));
  } catch (...) {
    PresentationEngine::LogException("RulesDrivenQoPresentationManager.GetRootNodes");
    return Ready(NavNodesList());
  }
}

std::shared_future<NavNodesList> RulesDrivenQoPresentationManager::GetChildren(KynDb& db, NavNode const& parent,
                                                                               PageOptions const& pageOptions,
                                                                               Json::Value const& options) {
  try {
    PresentationEngine::NodeContext const* context = PresentationEngine::ContextOf(parent);
    HostDb* project = HostDb::Of(db);
    if (!context || !project || !NamesRuleset(options, context->RulesetId())) return Ready(NavNodesList());
    // Asked before the settings are read and a builder is made, so a node that cannot have
    // children costs neither.
    if (!HierarchyBuilder::MayHaveChildren(*project, *context)) return Ready(NavNodesList());
    // Children are drawn with the rule set the parent was drawn with, so one
    // walk down the tree sees one version of the rules.
    HierarchyBuilder builder(*project, context->Ruleset(), context->RulesetId(), SettingsOf(options));
    // The page is cut from the full list, since grouping and sorting need all the siblings first.
    return Ready(Page(builder.ChildrenOf(parent), pageOptions));
  } catch (...) {
    PresentationEngine::LogException("RulesDrivenQoPresentationManager.GetChildren");
    return Ready(NavNodesList());
  }
}

// Nothing is drawn or read from the database: the parent was recorded with the node. It is the
// visible parent, so hidden nodes in between do not show up, and it may be null.
std::shared_future<NavNodeCPtr> RulesDrivenQoPresentationManager::GetParent(KynDb&, NavNode const& node,
                                                                            Json::Value const& options) {
  PresentationEngine::NodeContext const* context = PresentationEngine::ContextOf(node);
  if (!context || RulesetIdOf(options) != context->RulesetId()) return Ready(NavNodeCPtr());
  return Ready(context->parent);
}
