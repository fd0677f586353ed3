// Opening the group tree to the selection: the tree a rule set draws is
// searched for nodes of selected instances, and the path of instance nodes
// down to each is posted to the user interface in one message.
#include <rapidjson/document.h>

#include <type_traits>
#include <vector>

#include "Clustrel/dispatch/ClxLog.h"
#include "Clustrel/host/KynClientApp.h"
#include "Clustrel/host/QoPresentation.h"
#include "Clustrel/host/Selection.h"
#include "Clustrel/store/ClxManager.h"

namespace {

constexpr char const* ExpandHierarchyMessage = "CustomGroupWidget.Messages.ExpandHierarchy";

// A rule set can describe an endless tree (a group shown again below itself);
// the search goes no deeper than this.
constexpr size_t MaxSearchDepth = 64;

// Every request waits for its answer before the next one is made. A failed
// answer counts as no node, so nothing of the engine's reaches the caller.
class TreeSearch {
 public:
  TreeSearch(KynDb& db, char const* rulesetId, IdSet<KynElementId> selection)
      : m_db(db), m_engine(IQoPresentationManager::GetManager()), m_selection(std::move(selection)) {
    m_options[CommonOptions::OPTION_NAME_RulesetId] = rulesetId;
    m_options[CommonOptions::OPTION_NAME_Locale] = "";
  }

  NavNodesList Roots() { return Wait([&] { return m_engine.GetRootNodes(m_db, PageOptions(), m_options); }); }
  NavNodesList Children(NavNode const& node) {
    return Wait([&] { return m_engine.GetChildren(m_db, node, PageOptions(), m_options); });
  }
  NavNodeCPtr Parent(NavNode const& node) {
    return Wait([&] { return m_engine.GetParent(m_db, node, m_options); });
  }

  bool IsSelected(NavNode const& node) const {
    return node.IsInstanceNode() && m_selection.Contains(node.GetKey().GetInstanceId());
  }

  // Grouping nodes and nodes marked for descent are looked through; any other
  // instance node is a hit when it is selected, and ends the search there.
  void Search(NavNodesList const& nodes, size_t depth, std::vector<NavNodeCPtr>& hits) {
    if (depth > MaxSearchDepth) return;
    for (NavNodeCPtr const& node : nodes) {
      if (!node) continue;
      if (!node->IsInstanceNode() || node->IsMarkedForDescent())
        Search(Children(*node), depth + 1, hits);
      else if (IsSelected(*node))
        hits.push_back(node);
    }
  }

 private:
  template <class Request>
  static auto Wait(Request request) -> std::decay_t<decltype(request().get())> {
    try {
      auto future = request();
      if (future.valid()) return future.get();
    } catch (...) {
      ClxLog::ErrorOnException(ClxLog::Clustrel, "ClxManager.ExpandToSelectedInstances");
    }
    return {};
  }

  KynDb& m_db;
  IQoPresentationManager& m_engine;
  IdSet<KynElementId> m_selection;
  Json::Value m_options{Json::objectValue};
};

rapidjson::Value NodeObject(NavNode const& node, rapidjson::Document::AllocatorType& allocator) {
  rapidjson::Value object(rapidjson::kObjectType);
  object.AddMember("QoClassId", rapidjson::Value().SetUint64(node.GetKey().GetClassId()), allocator);
  object.AddMember("QoInstanceId", rapidjson::Value().SetUint64(node.GetKey().GetInstanceId()), allocator);
  return object;
}

}  // namespace

int ClxManager::ExpandToSelectedInstances(RefCountedCPtr<CustomGroup> const& group, char const* rulesetId) {
  if (!group || !rulesetId) return Failure;
  IdSet<KynElementId> selection = SelectionSetManager::GetManager().GetElements();
  if (selection.empty()) return Failure;

  TreeSearch search(group->GetDb(), rulesetId, std::move(selection));
  NavNodesList const roots = search.Roots();
  if (roots.empty()) return Failure;

  rapidjson::Document payload(rapidjson::kArrayType);
  rapidjson::Document::AllocatorType& allocator = payload.GetAllocator();

  // A selected root is a path by itself; below the roots only hits are kept,
  // so the paths of the roots come first.
  std::vector<NavNodeCPtr> hits;
  for (NavNodeCPtr const& root : roots) {
    if (!root) continue;
    if (search.IsSelected(*root)) {
      rapidjson::Value path(rapidjson::kArrayType);
      path.PushBack(NodeObject(*root, allocator), allocator);
      payload.PushBack(path, allocator);
    } else {
      search.Search(search.Children(*root), 1, hits);
    }
  }

  for (NavNodeCPtr const& hit : hits) {
    std::vector<NavNodeCPtr> upward = {hit};
    for (NavNodeCPtr parent = search.Parent(*hit); parent; parent = search.Parent(*parent))
      if (parent->IsInstanceNode()) upward.push_back(parent);
    rapidjson::Value path(rapidjson::kArrayType);
    for (auto node = upward.rbegin(); node != upward.rend(); ++node) path.PushBack(NodeObject(**node, allocator), allocator);
    payload.PushBack(path, allocator);
  }

  if (!payload.Empty()) {
    RapidJsonMessage const message(ExpandHierarchyMessage, payload, false);
    KynClientApp::App().Messages().SendMessage(message);
  }
  return 0;
}
