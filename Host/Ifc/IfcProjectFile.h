// Creating a project file from an IFC file without ever leaving a half-written
// project behind: the model is read first, the project is built in a
// temporary file beside the target and moved into place only when complete.
#pragma once

#include <json/json.h>

#include "Clustrel/host/NvGuid.h"
#include "Clustrel/host/KynTypes.h"
#include "Host/Ifc/IfcImportStats.h"
#include "Host/Util/HostStatus.h"

namespace IfcProjectFile {

struct Options {
  bool replace = false;         // an existing project at the path is replaced
  NvGuid projectGuid = NvGuid::Create();
};

// description: that of IfcImporter::ImportIfcModel plus "project": the path.
// A failure, and description null, when projectPath exists and replace is not
// set (Refused), when the IFC file cannot be read (Io; BadInput: not STEP, cut
// short, unsupported schema, ...) or when the project cannot be written
// (Database, Io; Refused: a session holds the project open). On failure no file
// is left at the temporary path and an existing project at projectPath is untouched.
HostStatus Create(char const* ifcPath, char const* projectPath, Options const& options, Json::Value& description,
                  IfcImportStats* stats = nullptr);

// The temporary path a project for projectPath is built at.
Utf8String TemporaryPathFor(char const* projectPath);

}  // namespace IfcProjectFile
