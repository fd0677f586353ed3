// What the pieces of the host's logging tell one another; not for other code.
#pragma once

#include "Host/KynClientFx/HostLogging.h"

namespace HostLogging {

// True when some sink would write a line of that severity.
bool AnySinkTakes(NativeSeverity severity);

// A sink was set up by hand: logging counts as configured from then on.
void NoteSinkConfigured();

}  // namespace HostLogging
