// Builds the snapshot object of an element as the type its class calls for
// (CustomGroup, CustomGroupFolder, ConstructionAssembly, ...).
#pragma once

#include "Clustrel/host/KynElement.h"
#include "Host/KynPlatform/SchemaCache.h"

namespace ElementFactory {

KynElementPtr Make(KynDb& db, ElementKind kind, KynElement::Data data);

}  // namespace ElementFactory
