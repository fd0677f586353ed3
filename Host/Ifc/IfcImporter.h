// Fills a new project from an IFC model: the same start as the reference
// project (root subject, the group information model, the root folder
// "OrvDefault") and a physical model holding the model's assemblies, parts and
// annotations, each construction element with its voDesignData aspect.
#pragma once

#include <json/json.h>

#include "Host/Ifc/IfcImportStats.h"
#include "Host/Ifc/IfcModel.h"
#include "Host/KynPlatform/ModelFileTable.h"
#include "Host/KynPlatform/SqliteDb.h"
#include "Host/Sample/ReferenceProject.h"
#include "Host/Util/HostStatus.h"

namespace IfcImporter {

// Writes model into db, a project just made by SqliteDb::Create, and saves:
// each element made from an IFC object with its GlobalId, and source (when
// given) as the project's model file. On a failed write the change is
// abandoned, the Database failure says why and project's rootFolder is 0.
// stats gets the counts of what was read, written and left out.
HostStatus Import(IfcModel const& model, SqliteDb& db, IfcImportStats& stats, ReferenceProject& project,
                  StoredModelFile const* source = nullptr);

// The project's sample-shaped JSON with the stats' "read", "imported" and "skipped".
Json::Value Describe(ReferenceProject const& project, IfcImportStats const& stats);

// Reads the IFC file at ifcPath and imports it, keeping the file. The description has the
// sample command's shape (rootFolder, groupModel, physicalModel, assemblies
// with their parts, looseParts, annotations) plus "read", "imported" and
// "skipped"; null, with the failure, when the file cannot be read or the write fails.
HostStatus ImportIfcModel(char const* ifcPath, SqliteDb& db, Json::Value& description, IfcImportStats* stats);

}  // namespace IfcImporter
