// The engine's reads of the project database: element rows by class, by
// parent, by id and through member links, and the design aspects joined to
// them. A reader lives for one navigation call and holds the database for it;
// the statements are the database's own, prepared once with it. Only the
// aspect properties the rule set names are kept.
#pragma once

#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

#include "Host/KynPlatform/HostDb.h"
#include "Host/QoPresentation/AspectProperties.h"
#include "Host/QoPresentation/ExpressionValue.h"

namespace PresentationEngine {

// The fields of an element that expressions, labels and sorting read.
using InstanceRow = ElementRow;

// The kept properties of one aspect, under their exact names.
struct AspectRow {
  KynElementId elementId = 0;
  KynClassId classId = 0;
  std::vector<std::pair<Utf8String, ExprValue>> properties;

  ExprValue const* Find(std::string_view name) const;
};

class InstanceReader {
 public:
  // keptNames: the exact property names worth keeping from aspects.
  InstanceReader(HostDb& db, std::set<Utf8String> const& keptNames);
  ~InstanceReader();

  // Rows of these classes, ascending ids.
  std::vector<InstanceRow> RowsOfClasses(std::vector<KynClassId> const& classIds);
  // Children owned through ElementOwnsChildElements, ascending ids.
  std::vector<InstanceRow> Children(KynElementId parentId);
  // Members of a group (ElementGroupsMembers forward), ascending ids.
  std::vector<InstanceRow> Members(KynElementId groupId);
  // Groups that hold the element as a member, ascending ids.
  std::vector<InstanceRow> GroupsOf(KynElementId memberId);
  // False when there is no such element.
  bool Row(KynElementId id, InstanceRow& out);

  // The aspect of class aspectClassId of each of the elements (same order;
  // null where an element has none). The rows live as long as the reader's result
  // holder (owner) does.
  std::vector<AspectRow const*> Aspects(std::vector<KynElementId> const& elementIds, KynClassId aspectClassId,
                                        std::vector<std::unique_ptr<AspectRow>>& owner);

 private:
  bool ReadAspect(std::string_view json, AspectRow& out);

  ElementRowReader& m_rows;
  std::set<Utf8String> const& m_keptNames;
  std::optional<KeptNames> m_keptList;   // the same names, as the reads look them up
  std::unique_lock<std::recursive_mutex> m_hold;
};

}  // namespace PresentationEngine
