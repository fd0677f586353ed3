// What an IFC import read, wrote and left out, and its JSON form (the "read",
// "imported" and "skipped" members of the import command's output line).
#pragma once

#include <json/json.h>

#include <cstdint>
#include <map>
#include <string>

#include "Host/Ifc/IfcModel.h"
#include "Host/Ifc/IfcProjectPlan.h"

struct IfcImportStats {
  std::string schema;
  IfcReadCounts read;
  // Products of the model by category.
  uint64_t buildingElements = 0, elementAssemblies = 0, distributionElements = 0, furnishingElements = 0,
           otherElements = 0, storeys = 0, spaces = 0, annotations = 0;
  // Elements written.
  uint64_t assembliesWritten = 0, locationAssembliesWritten = 0, partsWritten = 0, annotationsWritten = 0;
  std::map<std::string, uint64_t> skippedProducts;   // openings and such, by class
  std::map<std::string, uint64_t> elementsLeftOut;   // other elements in no assembly (loose fasteners, ...)
  uint64_t nestedTooDeep = 0;

  // Fills the read and skipped parts from the model and its plan.
  void Take(IfcModel const& model, IfcProjectPlan const& plan);
  // {"read":{...}, "imported":{...}, "skipped":{...}}
  Json::Value ToJson() const;
};
