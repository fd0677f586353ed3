// The selection of the open project: an ordered id set.
#pragma once

#include "Clustrel/host/KynTypes.h"

class KynDb;

class SelectionSetManager {
 public:
  static SelectionSetManager& GetManager();          // of the open project
  static SelectionSetManager& GetManager(KynDb& db);

  IdSet<KynElementId> const& GetElements() const { return m_ids; }
  size_t NumSelected() const { return m_ids.size(); }
  bool IsSelected(KynElementId id) const { return m_ids.Contains(id); }
  void EmptyAll() { m_ids.clear(); }
  void ReplaceWith(IdSet<KynElementId> ids) { m_ids = std::move(ids); }
  void Add(KynElementId id) { m_ids.insert(id); }

 private:
  IdSet<KynElementId> m_ids;
};
