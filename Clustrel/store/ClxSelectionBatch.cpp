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

  std::vector<KynElementId> parents;
  for (KynParentLink const& link : links)
    if (!isAssembly(link)) parents.push_back(link.parentId);
  std::sort(parents.begin(), parents.end());
  parents.erase(std::unique(parents.begin(), parents.end()), parents.end());
  std::vector<KynElementCPtr> const parentSnapshots = db.Elements().GetElements(parents);

  AssemblyFinder finder(db);
  std::unordered_map<KynElementId, RefCountedCPtr<ConstructionAssembly>> byParent;
  byParent.reserve(parents.size());
  for (size_t i = 0; i < parents.size(); ++i) {
    auto const* assembly = dynamic_cast<ConstructionAssembly const*>(parentSnapshots[i].get());
    byParent.emplace(parents[i], assembly ? RefCountedCPtr<ConstructionAssembly>(assembly) : finder.Find(parents[i]));
  }

  std::unordered_set<KynElementId> taken;
  std::vector<RefCountedCPtr<ConstructionAssembly>> result;
  // links holds the ids that are elements, ascending, as ids itself.
  for (KynParentLink const& link : links) {
    RefCountedCPtr<ConstructionAssembly> assembly =
        isAssembly(link) ? finder.Find(link.id) : byParent.at(link.parentId);
    if (!assembly) continue;
    if (ids.Contains(assembly->GetParentId())) continue;
    KynElementId const assemblyId = assembly->GetElementId();
    if (members.Contains(assemblyId) || !taken.insert(assemblyId).second) continue;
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
