// The presentation engine's reads of the project. Aspect properties are kept
// only when the rule set names them, so a tree over many parts holds a few values
// per part instead of whole JSON documents.
#include "Host/QoPresentation/InstanceReader.h"

#include <algorithm>

#include "Host/QoPresentation/AspectProperties.h"

namespace PresentationEngine {

namespace {

// Below this many elements, one indexed look-up each beats reading every aspect of the class.
constexpr size_t AspectLookupLimit = 64;

}  // namespace

ExprValue const* AspectRow::Find(std::string_view wanted) const {
  for (auto const& [name, value] : properties)
    if (name == wanted) return &value;
  return nullptr;
}

InstanceReader::InstanceReader(HostDb& db, std::set<Utf8String> const& keptNames)
    : m_rows(db.Rows()), m_keptNames(keptNames), m_hold(m_rows.Hold()) {}

InstanceReader::~InstanceReader() = default;

std::vector<InstanceRow> InstanceReader::RowsOfClasses(std::vector<KynClassId> const& classIds) {
  auto const byId = [](InstanceRow const& a, InstanceRow const& b) { return a.id < b.id; };
  std::vector<InstanceRow> rows;
  for (KynClassId classId : classIds) {
    std::vector<InstanceRow> some = m_rows.OfClass(classId);
    if (rows.empty())
      rows = std::move(some);
    else
      rows.insert(rows.end(), std::make_move_iterator(some.begin()), std::make_move_iterator(some.end()));
  }
  // One class's rows mostly come in id order already.
  if (!std::is_sorted(rows.begin(), rows.end(), byId)) std::sort(rows.begin(), rows.end(), byId);
  return rows;
}

std::vector<InstanceRow> InstanceReader::Children(KynElementId parentId) {
  if (parentId == 0) return {};
  return m_rows.Children(parentId);
}

std::vector<InstanceRow> InstanceReader::Members(KynElementId groupId) { return m_rows.Members(groupId); }

std::vector<InstanceRow> InstanceReader::GroupsOf(KynElementId memberId) { return m_rows.GroupsOf(memberId); }

bool InstanceReader::Row(KynElementId id, InstanceRow& out) { return id != 0 && m_rows.Row(id, out); }

bool InstanceReader::ReadAspect(std::string_view json, AspectRow& out) {
  // Made at the first aspect: most readers (a leaf's children) read none.
  if (!m_keptList) m_keptList.emplace(std::vector<std::string_view>(m_keptNames.begin(), m_keptNames.end()));
  return ReadAspectProperties(json, *m_keptList, out.properties);
}

std::vector<AspectRow const*> InstanceReader::Aspects(std::vector<KynElementId> const& elementIds,
                                                      KynClassId aspectClassId,
                                                      std::vector<std::unique_ptr<AspectRow>>& owner) {
  std::vector<AspectRow const*> found(elementIds.size(), nullptr);
  if (elementIds.empty() || aspectClassId == 0) return found;
  auto keep = [&](KynElementId elementId, std::string_view json) -> AspectRow const* {
    auto row = std::make_unique<AspectRow>();
    row->elementId = elementId;
    row->classId = aspectClassId;
    if (!ReadAspect(json, *row)) return nullptr;
    owner.push_back(std::move(row));
    return owner.back().get();
  };

  if (elementIds.size() <= AspectLookupLimit) {
    for (size_t i = 0; i < elementIds.size(); ++i)
      m_rows.AspectText(elementIds[i], aspectClassId,
                        [&](std::string_view json) { found[i] = keep(elementIds[i], json); });
    return found;
  }

  // Each id with its place, by id and then place: an id asked twice is found
  // at its first place. One sorted array, not a node per id.
  std::vector<std::pair<KynElementId, size_t>> position(elementIds.size());
  for (size_t i = 0; i < elementIds.size(); ++i) position[i] = {elementIds[i], i};
  std::sort(position.begin(), position.end());
  m_rows.ForEachAspectText(aspectClassId, [&](KynElementId elementId, std::string_view json) {
    auto const at = std::lower_bound(position.begin(), position.end(), std::make_pair(elementId, size_t(0)));
    if (at != position.end() && at->first == elementId) found[at->second] = keep(at->first, json);
  });
  return found;
}

}  // namespace PresentationEngine
