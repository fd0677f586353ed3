// Advanced queries parsed from query texts, kept by their text for the next
// reader: a listing reads the same query groups' texts again and again, and a
// parse costs far more than a lookup. A text is its own key, so a group whose
// query text changed finds the query of its new text. The most recently used
// are kept, up to a limit.
#pragma once

#include <json/json.h>

#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

class ParsedQueryCache {
 public:
  // The advanced query a text holds; null when it holds none.
  using Query = std::shared_ptr<Json::Value const>;

  explicit ParsedQueryCache(size_t limit) : m_limit(limit) {}

  // True with the kept answer for text in query; a hit becomes the most recently used.
  bool Find(std::string const& text, Query& query);
  // Keeps query as the answer for text, the least recently used going when full.
  void Put(std::string const& text, Query query);
  size_t Size() const { return m_index.size(); }

 private:
  using Entries = std::list<std::pair<std::string, Query>>;   // most recent first
  size_t m_limit;
  Entries m_entries;
  std::unordered_map<std::string, Entries::iterator> m_index;
};
