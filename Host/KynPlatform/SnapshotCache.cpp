// Least recently used element snapshots.
#include "Host/KynPlatform/SnapshotCache.h"

KynElementCPtr SnapshotCache::Find(KynElementId id) {
  auto const found = m_index.find(id);
  if (found == m_index.end()) return nullptr;
  // Splicing relinks the node without copying it, so the iterator the index holds for this id
  // stays valid.
  m_entries.splice(m_entries.begin(), m_entries, found->second);
  return found->second->second;
}

void SnapshotCache::Put(KynElementId id, KynElementCPtr snapshot) {
  if (auto const found = m_index.find(id); found != m_index.end()) {
    found->second->second = std::move(snapshot);
    m_entries.splice(m_entries.begin(), m_entries, found->second);
    return;
  }
  // Without this return a zero limit would reach the eviction below and read back() of an empty
  // list.
  if (m_limit == 0) return;
  // With a limit of 2 holding 1 and 2, 2 used last, putting 3 drops 1.
  if (m_index.size() >= m_limit) {
    m_index.erase(m_entries.back().first);
    m_entries.pop_back();
  }
  m_entries.emplace_front(id, std::move(snapshot));
  m_index.emplace(id, m_entries.begin());
}

void SnapshotCache::Erase(KynElementId id) {
  auto const found = m_index.find(id);
  if (found == m_index.end()) return;
  // The list node goes first, because its iterator is read from the index entry that the next line
  // destroys.
  m_entries.erase(found->second);
  m_index.erase(found);
}

void SnapshotCache::Clear() {
  m_entries.clear();
  m_index.clear();
}
