// The neutral in-memory model read out of an IFC file: the products that
// matter for planning (elements, assemblies, the spatial structure, spaces and
// annotations) with their names, nesting, storey, material and property sets,
// plus counts of what was read and what was left out. Nothing here knows the
// project database; IfcImporter maps this model onto it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

// What a product is for the import.
enum class IfcCategory : uint8_t {
  BuildingElement,       // walls, slabs, beams, doors, proxies, ...
  ElementAssembly,       // IfcElementAssembly
  DistributionElement,   // ducts, pipes, fittings, terminals, devices, controls, ...
  FurnishingElement,     // furniture
  OtherElement,          // fasteners, accessories, transport elements, ...
  Site,
  Building,
  Storey,
  Space,                 // spaces and spatial zones
  Annotation,
  Skipped,               // openings and other features, grids, ports, virtual elements: never imported
  Project,
};

// Elements of every kind: what assemblies can hold.
inline bool IsElement(IfcCategory category) {
  return category == IfcCategory::BuildingElement || category == IfcCategory::ElementAssembly ||
         category == IfcCategory::DistributionElement || category == IfcCategory::FurnishingElement ||
         category == IfcCategory::OtherElement;
}

// Elements that are parts even outside every assembly: planners schedule them
// by storey. The other elements are parts only where an assembly holds them.
inline bool IsPartOnItsOwn(IfcCategory category) {
  return category == IfcCategory::BuildingElement || category == IfcCategory::DistributionElement ||
         category == IfcCategory::FurnishingElement;
}

// A property's value: text, a real, an integer or a boolean.
using IfcValue = std::variant<std::string, double, int64_t, bool>;

struct IfcProperty {
  std::string name;
  IfcValue value;
};

// The single values of one IfcPropertySet or the quantities of one IfcElementQuantity.
struct IfcPropertySet {
  uint64_t id = 0;
  uint32_t fileOrder = 0;   // position among the instances of the file
  std::string name;
  bool isQuantitySet = false;
  std::vector<IfcProperty> properties;
};

struct IfcObject {
  uint64_t id = 0;
  IfcCategory category = IfcCategory::OtherElement;
  std::string ifcClass;     // "IfcWallStandardCase"
  std::string globalId;
  std::string name;
  std::string objectType;
  std::string tag;
  std::string material;     // name of the first material, empty when none
  uint64_t aggregatedBy = 0;    // the object that aggregates this one (IfcRelAggregates)
  uint64_t containedIn = 0;     // the spatial element that holds it (IfcRelContainedInSpatialStructure)
  uint64_t storey = 0;          // the storey found through containment and aggregation, 0 when none
  std::vector<uint64_t> aggregates;   // the objects this one aggregates, in relation order
  // Indexes into IfcModel::propertySets: the object's own sets in file order,
  // then those of its type.
  std::vector<uint32_t> propertySets;
};

struct IfcReadCounts {
  uint64_t instances = 0;            // entity instances in the file
  uint64_t instancesKept = 0;        // those of the kinds the reader looks at; the rest is geometry and such
  uint64_t propertySets = 0;         // IfcPropertySet instances used
  uint64_t quantitySets = 0;         // IfcElementQuantity instances used
  uint64_t propertyValues = 0;       // single values and quantities in the used sets
  uint64_t materialAssociations = 0; // IfcRelAssociatesMaterial instances read
  uint64_t danglingReferences = 0;   // references followed to numbers the file does not define
  uint64_t unexpectedReferences = 0; // references followed to an instance of the wrong kind
  uint64_t aggregationConflicts = 0; // a second parent or a cycle in IfcRelAggregates, ignored
  // Products whose entity type the reader does not know, by type name.
  std::map<std::string, uint64_t> unknownProducts;
};

struct IfcModel {
  std::string schema;   // "IFC2X3" or "IFC4" as written in the file
  std::vector<IfcObject> objects;   // in file order
  std::vector<IfcPropertySet> propertySets;
  std::unordered_map<uint64_t, uint32_t> objectIndex;   // instance number -> position in objects
  IfcReadCounts counts;
  // Products of the Skipped category (openings, ...) by class: found, never imported.
  std::map<std::string, uint64_t> skippedProducts;

  IfcObject const* Find(uint64_t id) const {
    auto const found = objectIndex.find(id);
    return found == objectIndex.end() ? nullptr : &objects[found->second];
  }
};
