// Which IFC objects become which project elements, decided on the model alone:
// element assemblies and elements that aggregate other elements become
// assemblies nested as the aggregation nests; building elements, distribution
// elements, furniture, and any element an assembly aggregates, become parts of
// their assembly; parts in no assembly go under one assembly per storey (or
// per site or building when there is no storey); spaces and annotations become
// annotations. Other elements in no assembly (loose fasteners, accessories)
// are left out and counted.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Host/Ifc/IfcModel.h"

struct IfcPlannedAssembly {
  // The object the assembly stands for: an element, or for a location
  // assembly the storey (site, building) it gathers; 0 for "No storey".
  uint64_t object = 0;
  bool isLocation = false;
  std::string label;
  std::vector<uint64_t> parts;   // objects, in aggregation order (file order for locations)
  std::vector<IfcPlannedAssembly> assemblies;
};

struct IfcProjectPlan {
  // Top-level element assemblies in file order, then the location assemblies.
  std::vector<IfcPlannedAssembly> assemblies;
  std::vector<uint64_t> annotations;   // spaces and annotations, in file order
  // Elements that are no part and no assembly, by class.
  std::map<std::string, uint64_t> elementsLeftOut;
  // Elements below assemblies nested deeper than the importer follows.
  uint64_t nestedTooDeep = 0;
};

namespace IfcProjectPlanner {

// Assemblies nested deeper than this are not followed (their elements count as nestedTooDeep).
constexpr int MaxAssemblyDepth = 64;

IfcProjectPlan Plan(IfcModel const& model);

// The element's user label: its Name, else its class and tag, else its class.
std::string UserLabelOf(IfcObject const& object);

// The label of a location assembly: the storey's (site's, building's) name,
// else its class and GlobalId; "No storey" for none.
std::string LocationLabelOf(IfcObject const* location);

}  // namespace IfcProjectPlanner
