// Store-internal: turning a set of element ids (the selection, the display) into
// the assemblies that one add batch puts into a group.
#pragma once

#include <unordered_map>
#include <vector>

#include "Clustrel/host/Strathel.h"

namespace ClxSelectionBatch {

// The nearest assembly at or above an element, remembered for every element
// passed on the way up: the parts of one assembly share the walk above them.
// Gives the same answers as ClxManager::FindConstructionAssembly.
class AssemblyFinder {
 public:
  explicit AssemblyFinder(KynDb& db) : m_db(db) {}
  RefCountedCPtr<ConstructionAssembly> Find(KynElementId id);

 private:
  KynDb& m_db;
  std::unordered_map<KynElementId, RefCountedCPtr<ConstructionAssembly>> m_known;   // null: none above
};

// For each id in ascending order, its assembly A, unless there is none, A's
// parent is itself in ids (the parent brings its own assembly), A is in
// members, or A came up before. The result is in the order met.
std::vector<RefCountedCPtr<ConstructionAssembly>> AssembliesToAdd(KynDb& db, IdSet<KynElementId> const& ids,
                                                                  IdSet<KynElementId> const& members);

// The number after highest, false when highest is already the largest int.
bool NextPriority(int highest, int& next);

}  // namespace ClxSelectionBatch
