// printf-style formatting into UTF-8 text, shared by Utf8PrintfString and the
// loggers' printf entries. "%hs" reads as "%s": the texts were written for a
// platform whose printf is wide, and here every string is narrow.
#pragma once

#include <cstdarg>

#include "Clustrel/host/KynTypes.h"

Utf8String Utf8PrintfStringV(char const* format, va_list args);
