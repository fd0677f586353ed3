// The out-of-line members of element snapshots and codes.
#include "Clustrel/host/KynElement.h"

#include <cstring>

#include "Clustrel/host/KynDb.h"

namespace {

// Implements element snapshots that hold their fields in m_data and reach the database through
// m_db. Setters change only the snapshot in memory; Delete hands the snapshot to the database's
// element collection. By name, just one integer property is known here, and code scopes are
// resolved from hexadecimal id text.
constexpr char const* PriorityProperty = "Priority";

bool IsPriority(char const* name) { return name && std::strcmp(name, PriorityProperty) == 0; }

// Reads "0x" followed by hex digits; false for anything else or an overflow.
bool ReadHexId(Utf8String const& text, KynElementId& id) {
  // At least one digit must follow the prefix, and 18 characters leave at most 16 hex digits,
  // which is 64 bits.
  if (text.size() < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X') || text.size() > 18) return false;
  KynElementId value = 0;
  for (size_t i = 2; i < text.size(); ++i) {
    char const c = text[i];
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else
      return false;
    // For "0x1f" the value goes from 0 to 1, then to 1 * 16 + 15 = 31.
    value = value * 16 + static_cast<KynElementId>(digit);
  }
  id = value;
  return true;
}

}  // namespace

QoClass const* KynElement::GetElementClass() const { return m_db->Schemas().GetClass(m_data.classId); }

// An unknown name reads as 0, the same as a stored priority of 0.
int32_t KynElement::GetPropertyValueInt32(char const* name) const { return IsPriority(name) ? m_data.priority : 0; }

KynDbStatus KynElement::SetPropertyValue(char const* name, int32_t value) {
  if (!IsPriority(name)) return KYNDB_STATUS_NotFound;
  m_data.priority = value;
  return KYNDB_STATUS_Success;
}

KynDbStatus KynElement::SetParentId(KynElementId parentId, KynClassId relClassId) {
  // An element cannot own itself; everything else is checked when it is stored.
  if (parentId != 0 && parentId == m_data.id) return KYNDB_STATUS_Error;
  m_data.parentId = parentId;
  // Without a parent the relationship class is cleared too, so no stale class stays behind.
  m_data.parentRelClassId = parentId == 0 ? 0 : relClassId;
  return KYNDB_STATUS_Success;
}

// The id and class of this element are left as they are.
void KynElement::CopyFrom(KynElement const& source) {
  m_data.userLabel = source.m_data.userLabel;
  m_data.parentId = source.m_data.parentId;
  m_data.parentRelClassId = source.m_data.parentRelClassId;
  m_data.priority = source.m_data.priority;
  m_data.jsonProperties = source.m_data.jsonProperties;
}

KynDbStatus KynElement::Delete() const { return m_db->Elements().Delete(*this); }

KynElementId KynCode::GetScopeElementId(KynDb const& db) const {
  KynElementId id = 0;
  if (!ReadHexId(m_scope, id) || id == 0) return 0;
  // A well-formed id still gives 0 when no such element is found.
  return db.Elements().GetElement(id) ? id : 0;
}
