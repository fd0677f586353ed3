// The library's loggers and the one-line helpers every subsystem logs through.
#pragma once

#include <exception>

#include "Clustrel/host/NativeLogging.h"
#include "Clustrel/host/NvStringUtilities.h"

namespace ClxLog {

inline constexpr wchar_t const* Clustrel = L"Tollan.Clustrel";
inline constexpr wchar_t const* GeneratedClxManager = L"Tollan.Clustrel.GeneratedClxManager";
inline constexpr wchar_t const* ClxQuery = L"Tarnwell.ClxQuery";
inline constexpr wchar_t const* ClxSharing = L"Tarnwell.ClxSharing";
inline constexpr wchar_t const* NvJsonCpp = L"NvJsonCpp";

// Loggers are fetched at the point of use, so a host may reconfigure them.
inline NativeLogger& Get(wchar_t const* name) { return LoggingManager::GetLogger(name); }

// Formats with the host's printf and writes one error line.
template <class... Args>
void Error(wchar_t const* logger, char const* format, Args... args) {
  Get(logger).error(Utf8PrintfString(format, args...).c_str());
}

template <class... Args>
void Info(wchar_t const* logger, char const* format, Args... args) {
  Get(logger).info(Utf8PrintfString(format, args...).c_str());
}

// Inside a catch block: one error line naming the operation ("Class.Method")
// and what the exception being handled says.
inline void ErrorOnException(wchar_t const* logger, char const* operation) {
  Utf8String what = "an unknown exception";
  try {
    if (std::exception_ptr const current = std::current_exception()) std::rethrow_exception(current);
  } catch (std::exception const& e) {
    what = e.what();
  } catch (...) {
  }
  Error(logger, "----- [%s] - ended with an exception: %s", operation, what.c_str());
}

}  // namespace ClxLog
