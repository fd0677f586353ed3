// Reads an IFC file (IFC2X3 or IFC4, ISO 10303-21 text) into an IfcModel:
// products with their attributes, IfcRelAggregates nesting, spatial
// containment and the storey each object lies on, materials and property sets
// (also those reaching an object through its type). Geometry, placements and
// the other resources are parsed for syntax but never stored.
#pragma once

#include <string>
#include <string_view>

#include "Host/Ifc/IfcModel.h"
#include "Host/Step/StepFile.h"
#include "Host/Util/HostStatus.h"

namespace IfcModelReader {

// A failure with its message ("line N: ..." for syntax) for a file that cannot
// be opened (Io), is not STEP, is cut short or malformed, or whose schema is
// neither IFC2X3 nor IFC4 (BadInput). Dangling references and unknown products
// are no error: they are left out and counted in model.counts.
HostStatus ReadFile(char const* path, IfcModel& model);
HostStatus ReadText(std::string_view text, IfcModel& model);

// The entity types ReadFile keeps (upper-case STEP names).
bool IsKeptType(std::string_view upperTypeName);

// True for the schema names the reader accepts ("IFC2X3", "IFC4", "IFC4_ADD2", ...).
bool IsSupportedSchema(std::string const& upperSchemaName);

// Builds the model from a file read with IsKeptType (or keeping everything).
HostStatus Build(StepFile const& file, IfcModel& model);

}  // namespace IfcModelReader
