// The element snapshots a database hands out, kept for the next read of the same
// id: the most recently used are kept, up to a limit, so a listing larger than
// the limit costs one eviction per new element rather than a clear of them all.
#pragma once

#include <list>
#include <unordered_map>
#include <utility>

#include "Clustrel/host/KynElement.h"

class SnapshotCache {
 public:
  explicit SnapshotCache(size_t limit) : m_limit(limit) {}

  // Null when the id is not kept; a hit becomes the most recently used.
  KynElementCPtr Find(KynElementId id);
  bool Contains(KynElementId id) const { return m_index.count(id) != 0; }
  void Put(KynElementId id, KynElementCPtr snapshot);
  void Erase(KynElementId id);
  void Clear();
  size_t Size() const { return m_index.size(); }
  size_t Limit() const { return m_limit; }

 private:
  using Entries = std::list<std::pair<KynElementId, KynElementCPtr>>;   // most recent first
  size_t m_limit;
  Entries m_entries;
  std::unordered_map<KynElementId, Entries::iterator> m_index;
};
