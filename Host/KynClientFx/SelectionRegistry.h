// Host side of the selection: the open project's selection lives in its project
// scope and ends when the project closes; other databases may have one too.
#pragma once

#include "Clustrel/host/Selection.h"

// A selection as the host fills it: what the user picks.
class HostSelection final : public SelectionSetManager {
 public:
  HostSelection() = default;

  size_t NumSelected() const { return m_ids.size(); }
  void ReplaceWith(IdSet<KynElementId> ids) { m_ids = std::move(ids); }
  void Add(KynElementId id) { m_ids.insert(id); }
};

namespace SelectionRegistry {

// The selections SelectionSetManager::GetManager answers, of the current
// application: of the open project (or the one used while none is open), and
// of a database.
HostSelection& Current();
HostSelection& Of(KynDb& db);
// The selection used while no project is open.
HostSelection& NoProjectSelection();
// A new, empty selection for the database from now on.
void Forget(KynDb& db);

}  // namespace SelectionRegistry
