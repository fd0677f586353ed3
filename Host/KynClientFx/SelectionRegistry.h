// Host side of the selection: one selection per open database, dropped when the
// database closes (a later database may be allocated at the same address).
#pragma once

#include "Clustrel/host/Selection.h"

namespace SelectionRegistry {

// The selection used while no project is open.
SelectionSetManager& NoProjectSelection();
// Forgets the selection of a database that is being closed.
void Forget(KynDb& db);

}  // namespace SelectionRegistry
