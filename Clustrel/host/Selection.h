// The selection of the open project: an ordered id set.
#pragma once

#include "Clustrel/host/KynTypes.h"

class KynDb;

class SelectionSetManager {
 public:
  static SelectionSetManager& GetManager();          // of the open project
  static SelectionSetManager& GetManager(KynDb& db);

  IdSet<KynElementId> const& GetElements() const { return m_ids; }
  bool IsSelected(KynElementId id) const { return m_ids.Contains(id); }
  void EmptyAll() { m_ids.clear(); }

 protected:
  // Selections are the host's: it makes one per project and fills it as the user picks.
  SelectionSetManager() = default;

  IdSet<KynElementId> m_ids;
};
