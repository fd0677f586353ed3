// Collecting the visible construction elements of a view, and adding them to
// the group as one batch.
#include "Clustrel/store/CustomGroupContext.h"

#include <numbers>

ClxManager::CustomGroupContext::CustomGroupContext(CustomGroup const& group, int batch)
    : m_group(&group), m_batch(batch) {}

int ClxManager::CustomGroupContext::_VisitGeometrySource(GeometrySource const& source) {
  auto const* element = dynamic_cast<ConstructionPhysicalElement const*>(source.GetElement().get());
  if (!element) return 0;
  if (source.IsUndisplayed()) return 0;
  m_collected.insert(element->GetElementId());
  return 0;
}

StrokeTolerance ClxManager::CustomGroupContext::_GetStrokeTolerance() const {
  return StrokeTolerance{20.0 * std::numbers::pi / 180.0, 0};
}

size_t ClxManager::CustomGroupContext::AddCollectedMembers() {
  if (m_failed) return 0;
  KynDb& db = m_group->GetDb();
  size_t added = 0;
  for (KynElementId const id : m_collected) {
    RefCountedCPtr<ConstructionPhysicalElement> element = ConstructionPhysicalElement::Get(db, id);
    if (!element) {   // gone since the visit, or shown from another project
      m_failed = true;
      return added;
    }
    if (m_collected.Contains(element->GetParentId())) continue;
    if (ElementGroupsMembers::HasMember(*m_group, *element)) continue;
    if (ClxManager::InsertMember(*m_group, *element, m_batch) != 0) {
      m_failed = true;
      return added;
    }
    ++added;
  }
  return added;
}
