// What the pieces of the host's logging tell one another; not for other code.
#pragma once

#include <cstdarg>

#include "Host/KynClientFx/HostLogging.h"

namespace HostLogging {

// printf-style formatting of any length; "%hs" reads as "%s".
Utf8String FormatV(char const* format, va_list args);

// True when some sink would write a line of that severity.
bool AnySinkTakes(NativeSeverity severity);

// A sink was set up by hand: logging counts as configured from then on.
void NoteSinkConfigured();

}  // namespace HostLogging
