// The element table as KynElements: snapshots from a bounded cache that keeps
// what the open change did not write (an abandon forgets only what it undoes), inserts with ascending ids, updates of
// editable copies, and deletes that take owned children, aspects and member
// links along.
#pragma once

#include <unordered_set>

#include "Clustrel/host/KynDb.h"
#include "Host/KynPlatform/SnapshotCache.h"
#include "Host/KynPlatform/SqliteStatement.h"

class SqliteDb;

class ElementTable : public KynElements {
 public:
  explicit ElementTable(SqliteDb& db);
  // False when a statement did not prepare (the file is not a project of this format).
  bool Prepare();

  KynElementCPtr GetElement(KynElementId id) const override;
  std::vector<KynElementCPtr> GetElements(std::vector<KynElementId> const& ids) const override;
  KynElementCPtr Insert(KynElement& element, KynDbStatus* status) override;
  KynElementCPtr Update(KynElement const& element, KynDbStatus* status) override;
  KynDbStatus Delete(KynElement const& element) override;
  KynElementId QueryElementIdByCode(KynCode const& code) const override;
  IdSet<KynElementId> QueryChildren(KynElementId parentId, KynClassId classId) const override;
  int QueryMaxChildPriority(KynElementId parentId, KynClassId classId) const override;
  std::vector<KynChildOrder> QueryChildOrder(KynElementId parentId, KynClassId classId) const override;
  std::vector<KynChildHolding> QueryChildHolding(KynElementId parentId, KynClassId classId,
                                                 char const* path) const override;
  std::vector<KynParentLink> QueryParentLinks(IdSet<KynElementId> const& ids) const override;

  // Stores data as a new row (its id is ignored); the new id, 0 on failure.
  KynElementId InsertData(KynElement::Data const& data, KynDbStatus* status);
  bool Exists(KynElementId id) const;
  // Ids of the elements of exactly this class, ascending.
  IdSet<KynElementId> QueryOfClass(KynClassId classId) const;
  // Another connection's commit: nothing kept can be trusted.
  void DropSnapshots() const;
  // The open change was saved: what it wrote is what the file holds.
  void ChangeSaved() { m_written.clear(); }
  // The open change was rolled back: the snapshots of what it wrote are stale.
  void ChangeUndone() const;

 private:
  // A snapshot of data, not kept.
  KynElementCPtr Snapshot(KynElement::Data data) const;
  KynElementCPtr Remember(KynElement::Data data) const;
  // The stored fields of the row use stands on, from column first on.
  KynElement::Data RowData(KynElementId id, StatementUse const& use, int first) const;
  // The snapshot of the row use stands on, kept.
  KynElementCPtr RememberRow(KynElementId id, StatementUse const& use, int first) const;
  KynDbStatus DeleteOne(KynElementId id);

  SqliteDb& m_db;
  SqliteStatement m_select, m_insert, m_update, m_children, m_childOrder, m_childHolding, m_byCode, m_exists, m_ofClass, m_subtree, m_maxChildPriority,
      m_parentLinks, m_selectMany;
  SqliteStatement m_deleteElement, m_deleteAspects, m_deleteGroupLinks, m_deleteMemberLinks, m_deleteModel;
  SqliteStatement m_deleteGlobalId;   // not prepared for a project without GlobalIds
  mutable SnapshotCache m_snapshots;
  mutable std::unordered_set<KynElementId> m_written;   // rows the open change inserted, updated or deleted
};
