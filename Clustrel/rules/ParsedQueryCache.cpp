// The least recently used parsed query goes first.
#include "Clustrel/rules/ParsedQueryCache.h"

bool ParsedQueryCache::Find(std::string const& text, Query& query) {
  auto const found = m_index.find(text);
  if (found == m_index.end()) return false;
  // Splicing relinks the node without copying it, so the iterator kept in m_index stays valid.
  m_entries.splice(m_entries.begin(), m_entries, found->second);
  query = found->second->second;
  return true;
}

void ParsedQueryCache::Put(std::string const& text, Query query) {
  // Keeping nothing at limit 0 also spares the eviction below an empty list.
  if (m_limit == 0) return;
  auto const found = m_index.find(text);
  if (found != m_index.end()) {
    found->second->second = std::move(query);
    m_entries.splice(m_entries.begin(), m_entries, found->second);
    return;
  }
  if (m_index.size() == m_limit) {
    // The key is read from the last entry, so the index goes before pop_back destroys it.
    m_index.erase(m_entries.back().first);
    m_entries.pop_back();
  }
  m_entries.emplace_front(text, std::move(query));
  m_index.emplace(text, m_entries.begin());
}
