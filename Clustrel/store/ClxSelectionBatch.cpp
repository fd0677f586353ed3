// Resolving selected or displayed elements to the assemblies of one add batch.
#include "Clustrel/store/ClxSelectionBatch.h"

#include <algorithm>
#include <limits>
#include <unordered_set>

namespace ClxSelectionBatch {

RefCountedCPtr<ConstructionAssembly> AssemblyFinder::Find(KynElementId id) {
  // Only the elements above the start are remembered (and the start when it is
  // an assembly): a selection names each element once, so remembering every
  // start would cost a map entry per selected part and save nothing.
  std::vector<KynElementId> above;
  RefCountedCPtr<ConstructionAssembly> found;
  // Bounded like the store's own walk, so a corrupt parent cycle cannot loop forever.
  for (size_t steps = 0; id != 0 && steps < 1000000; ++steps) {
    if (steps > 0) {
      auto const known = m_known.find(id);
      if (known != m_known.end()) {
        found = known->second;
        break;
      }
      above.push_back(id);
    }
    KynElementCPtr element = m_db.Elements().GetElement(id);
    if (!element) break;
    if (auto const* assembly = dynamic_cast<ConstructionAssembly const*>(element.get())) {
      found = RefCountedCPtr<ConstructionAssembly>(assembly);
      if (steps == 0) m_known.emplace(id, found);
      break;
    }
    id = element->GetParentId();
  }
  for (KynElementId const passed : above) m_known.emplace(passed, found);
  return found;
}

std::vector<RefCountedCPtr<ConstructionAssembly>> AssembliesToAdd(KynDb& db, IdSet<KynElementId> const& ids,
                                                                  IdSet<KynElementId> const& members) {
  // Classes and parents of the whole selection in one read, and the snapshots of
  // the distinct parents in one more; further snapshots are read only for an
  // assembly, for a parent that is no assembly itself, and once per class met.
  std::vector<KynParentLink> const links = db.Elements().QueryParentLinks(ids);
  std::unordered_map<KynClassId, bool> assemblyClass;
  auto isAssembly = [&](KynParentLink const& link) {
    auto [known, fresh] = assemblyClass.try_emplace(link.classId, false);
    if (fresh) known->second = ConstructionAssembly::Get(db, link.id) != nullptr;
    return known->second;
  };

  // The parts of one assembly lie side by side in id order, so most repeats of a
  // parent are dropped as they come, before the sort.
  std::vector<char> linkIsAssembly(links.size());
  std::vector<KynElementId> parents;
  parents.reserve(links.size());
  for (size_t i = 0; i < links.size(); ++i) {
    linkIsAssembly[i] = isAssembly(links[i]);
    if (!linkIsAssembly[i] && (parents.empty() || parents.back() != links[i].parentId))
      parents.push_back(links[i].parentId);
  }
  if (!std::is_sorted(parents.begin(), parents.end())) std::sort(parents.begin(), parents.end());
  parents.erase(std::unique(parents.begin(), parents.end()), parents.end());
  std::vector<KynElementCPtr> const parentSnapshots = db.Elements().GetElements(parents);

  AssemblyFinder finder(db);
  std::unordered_map<KynElementId, RefCountedCPtr<ConstructionAssembly>> byParent;
  byParent.reserve(parents.size());
  for (size_t i = 0; i < parents.size(); ++i) {
    auto const* assembly = dynamic_cast<ConstructionAssembly const*>(parentSnapshots[i].get());
    byParent.emplace(parents[i], assembly ? RefCountedCPtr<ConstructionAssembly>(assembly) : finder.Find(parents[i]));
  }

  // Whether an assembly joins depends on the assembly alone (its parent, the
  // members), so it is decided once, at the first id that reaches it.
  std::unordered_set<KynElementId> decided;
  decided.reserve(parents.size());
  std::vector<RefCountedCPtr<ConstructionAssembly>> result;
  bool parentSeen = false;
  KynElementId previousParent = 0;
  // links holds the ids that are elements, ascending, as ids itself.
  for (size_t i = 0; i < links.size(); ++i) {
    if (!linkIsAssembly[i]) {
      // Another part of the last parent reaches the assembly decided for it.
      if (parentSeen && links[i].parentId == previousParent) continue;
      parentSeen = true;
      previousParent = links[i].parentId;
    }
    RefCountedCPtr<ConstructionAssembly> assembly =
        linkIsAssembly[i] ? finder.Find(links[i].id) : byParent.at(links[i].parentId);
    if (!assembly) continue;
    KynElementId const assemblyId = assembly->GetElementId();
    if (!decided.insert(assemblyId).second) continue;
    if (ids.Contains(assembly->GetParentId()) || members.Contains(assemblyId)) continue;
    result.push_back(std::move(assembly));
  }
  return result;
}

bool NextPriority(int highest, int& next) {
  if (highest == std::numeric_limits<int>::max()) return false;
  next = highest + 1;
  return true;
}

}  // namespace ClxSelectionBatch
