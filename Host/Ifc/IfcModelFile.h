// The IFC file as a project keeps it: read from disk in pieces, packed with
// gzip and hashed on the way, so a model of any size is read once.
#pragma once

#include "Host/KynPlatform/ModelFileTable.h"
#include "Host/Util/HostStatus.h"

namespace IfcModelFile {

// file: the name (without folders), byte size, SHA-256 and gzip data of the
// file at path. Io when it cannot be opened or read, or packing fails.
HostStatus Pack(char const* path, StoredModelFile& file);

}  // namespace IfcModelFile
