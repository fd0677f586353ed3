// Library-internal: the displayed elements, as the host's visibility adapter
// reports them. Not part of the exported face.
#pragma once

#include "Clustrel/host/KynTypes.h"

namespace ClxDisplayedElements {

// Fills ids through the adapter of the current ClxHelper. Before the host has
// called ClxHelper::Initialize nothing is displayed as far as the library
// knows, so ids stays as it was.
void Collect(IdSet<KynElementId>& ids);

}  // namespace ClxDisplayedElements
