// Counting an IFC import and writing the counts as JSON.
#include "Host/Ifc/IfcImportStats.h"

namespace {

// Gathers the counts of an import and lays them out as JSON. Take copies the reader's and the
// plan's counts and tallies the model's objects by category; the counters of written elements are
// raised by the importer as it writes. Take assigns some fields but increments the category
// counters, so it should run once on a fresh IfcImportStats. ToJson only reads the fields and can
// be called at any time.
Json::Value CountsByName(std::map<std::string, uint64_t> const& counts) {
  Json::Value value(Json::objectValue);
  for (auto const& [name, count] : counts) value[name] = Json::UInt64(count);
  return value;
}

}  // namespace

void IfcImportStats::Take(IfcModel const& model, IfcProjectPlan const& plan) {
  schema = model.schema;
  read = model.counts;
  for (IfcObject const& object : model.objects) {
    switch (object.category) {
      case IfcCategory::BuildingElement: ++buildingElements; break;
      case IfcCategory::ElementAssembly: ++elementAssemblies; break;
      case IfcCategory::DistributionElement: ++distributionElements; break;
      case IfcCategory::FurnishingElement: ++furnishingElements; break;
      case IfcCategory::OtherElement: ++otherElements; break;
      case IfcCategory::Storey: ++storeys; break;
      case IfcCategory::Space: ++spaces; break;
      case IfcCategory::Annotation: ++annotations; break;
      // Sites, buildings and projects have no counter of their own; products of the Skipped
      // category are reported through the model's skippedProducts map.
      default: break;
    }
  }
  skippedProducts = model.skippedProducts;
  elementsLeftOut = plan.elementsLeftOut;
  nestedTooDeep = plan.nestedTooDeep;
}

Json::Value IfcImportStats::ToJson() const {
  Json::Value value(Json::objectValue);
  // operator[] creates the member as null, and the first assignment through r makes it an object.
  Json::Value& r = value["read"];
  r["schema"] = schema;
  r["instances"] = Json::UInt64(read.instances);
  r["buildingElements"] = Json::UInt64(buildingElements);
  r["elementAssemblies"] = Json::UInt64(elementAssemblies);
  r["distributionElements"] = Json::UInt64(distributionElements);
  r["furnishingElements"] = Json::UInt64(furnishingElements);
  r["otherElements"] = Json::UInt64(otherElements);
  r["storeys"] = Json::UInt64(storeys);
  r["spaces"] = Json::UInt64(spaces);
  r["annotations"] = Json::UInt64(annotations);
  r["propertySets"] = Json::UInt64(read.propertySets);
  r["quantitySets"] = Json::UInt64(read.quantitySets);
  r["propertyValues"] = Json::UInt64(read.propertyValues);
  r["materialAssociations"] = Json::UInt64(read.materialAssociations);

  Json::Value& w = value["imported"];
  w["assemblies"] = Json::UInt64(assembliesWritten);
  w["storeyAssemblies"] = Json::UInt64(locationAssembliesWritten);
  w["parts"] = Json::UInt64(partsWritten);
  w["annotations"] = Json::UInt64(annotationsWritten);

  Json::Value& s = value["skipped"];
  // The counts are unsigned, so instancesKept must not exceed instances: 1000 read and 120 kept
  // give 880.
  s["geometryAndOtherInstances"] = Json::UInt64(read.instances - read.instancesKept);
  // An empty map comes out as {} rather than null, because CountsByName starts from an
  // objectValue.
  s["products"] = CountsByName(skippedProducts);
  s["elementsOutsideAssemblies"] = CountsByName(elementsLeftOut);
  s["unknownProducts"] = CountsByName(read.unknownProducts);
  s["danglingReferences"] = Json::UInt64(read.danglingReferences);
  s["unexpectedReferences"] = Json::UInt64(read.unexpectedReferences);
  s["aggregationConflicts"] = Json::UInt64(read.aggregationConflicts);
  s["nestedTooDeep"] = Json::UInt64(nestedTooDeep);
  return value;
}
