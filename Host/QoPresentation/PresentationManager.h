// What only the host does with the process-wide engine.
#pragma once

#include "Clustrel/host/QoPresentation.h"

namespace PresentationEngine {

// Switches IQoPresentationManager::IsActive, and with it whether the library
// sends the engine invalidations.
void SetActive(bool active);

}  // namespace PresentationEngine
