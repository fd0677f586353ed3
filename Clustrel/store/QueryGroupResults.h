// The elements query groups show: the instances their queries find, read from
// the trees the presentation engine draws with the library's group-tree rule
// sets. A query group below a group is one node of that group's tree, so the
// top level of that tree is drawn once per walk and shared by every query
// group below the same group, instead of being drawn again for each of them.
#pragma once

#include <map>
#include <vector>

#include "Clustrel/host/QoPresentation.h"
#include "Clustrel/host/Strathel.h"

class QueryGroupResults {
 public:
  // The walk reads db as it is now: a write during the walk is not seen.
  explicit QueryGroupResults(KynDb& db) : m_db(db) {}

  // Adds the instances the query group's tree shows for it to out.
  void Collect(CustomGroup const& group, IdSet<KynElementId>& out);

 private:
  // The top level of the tree of the group parentId, each node under the
  // instance it shows, in the order drawn.
  using Level = std::map<KynElementId, std::vector<NavNodeCPtr>>;
  Level const& TopLevelOf(KynElementId parentId, Json::Value const& options);

  KynDb& m_db;
  std::map<KynElementId, Level> m_topLevels;
};
