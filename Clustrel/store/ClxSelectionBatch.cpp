// Resolving selected or displayed elements to the assemblies of one add batch.
#include "Clustrel/store/ClxSelectionBatch.h"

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
  // Classes and parents of the whole selection in one read; a snapshot is read
  // only for an assembly, for each distinct parent, and once per class met.
  std::unordered_map<KynElementId, KynParentLink> const links = db.Elements().QueryParentLinks(ids);
  std::unordered_map<KynClassId, bool> assemblyClass;
  std::unordered_map<KynElementId, RefCountedCPtr<ConstructionAssembly>> byParent;
  AssemblyFinder finder(db);
  std::unordered_set<KynElementId> taken;
  std::vector<RefCountedCPtr<ConstructionAssembly>> result;
  for (KynElementId const id : ids) {
    auto const link = links.find(id);
    if (link == links.end()) continue;   // not an element
    auto [isAssembly, freshClass] = assemblyClass.try_emplace(link->second.classId, false);
    if (freshClass) isAssembly->second = ConstructionAssembly::Get(db, id) != nullptr;
    RefCountedCPtr<ConstructionAssembly> assembly;
    if (isAssembly->second) {
      assembly = finder.Find(id);
    } else {
      auto [above, freshParent] = byParent.try_emplace(link->second.parentId);
      if (freshParent) above->second = finder.Find(link->second.parentId);
      assembly = above->second;
    }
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
