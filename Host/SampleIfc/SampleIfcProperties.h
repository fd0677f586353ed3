// The property sets, quantity sets and material of a generated element. The
// common sets (Pset_WallCommon, ...) say what planners filter by: IsExternal
// from the element's place, LoadBearing and FireRating varying with the seed;
// every element also carries Clx_Planning (zone, phase, status) and a base
// quantity set worked out from its shape.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "Host/SampleIfc/SampleIfcLayout.h"

struct SampleProperty {
  std::string name;
  // Property sets: the value's IFC type (IFCLABEL, IFCBOOLEAN, ...).
  // Quantity sets: the quantity entity (IFCQUANTITYLENGTH, IFCQUANTITYAREA, IFCQUANTITYVOLUME).
  char const* type;
  std::variant<std::string, double, int64_t, bool> value;
};

struct SamplePropertySet {
  std::string name;
  bool isQuantitySet = false;
  std::vector<SampleProperty> properties;

  // The same text for sets of the same name and values: sets are written once and shared.
  std::string Key() const;
};

// The element's material: its name (empty for the assemblies, whose parts
// have theirs) and the colour its solids are drawn in.
struct SampleMaterial {
  std::string name;
  double red = 0, green = 0, blue = 0;
  double transparency = 0;   // 0 opaque, 1 invisible
};

namespace SampleIfcProperties {

// The element's property sets, then its quantity set; none for an element kind without sets.
std::vector<SamplePropertySet> SetsOf(SampleElement const& element, int storey, SampleIfcOptions const& options);

// The element's material.
SampleMaterial MaterialOf(SampleKind kind);

}  // namespace SampleIfcProperties
