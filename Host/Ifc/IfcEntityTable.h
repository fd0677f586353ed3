// The product entity types of IFC2X3 and IFC4 that the import knows, with
// their spelling and what each is for planning, looked up by the upper-case
// name a STEP file writes.
#pragma once

#include <string_view>

#include "Host/Ifc/IfcModel.h"

struct IfcEntityInfo {
  char const* name;   // "IfcWallStandardCase"
  IfcCategory category;
};

namespace IfcEntityTable {

// The product type an upper-case name denotes, null for any other entity.
IfcEntityInfo const* FindProduct(std::string_view upperName);

// Type objects (IfcWallType, IfcDoorStyle, ...): their materials and property
// sets reach the occurrences they type.
bool IsTypeObject(std::string_view upperName);

// The non-product entities the import reads: relations, property sets,
// properties, quantities and materials.
bool IsReadEntity(std::string_view upperName);

}  // namespace IfcEntityTable
