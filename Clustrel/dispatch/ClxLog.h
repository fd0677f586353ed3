// The library's loggers and the one-line helpers every subsystem logs through.
#pragma once

#include <exception>
#include <source_location>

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

// The shape of every refusal and failure line: "----- [where] - text". where
// names the class and method, "ClxQuery.HandleCreateCustomGroup"; the sharing
// manager joins them with "::", the change scope joins source path and operation so.
inline Utf8String Line(char const* where, char const* text) {
  Utf8String line("----- [");
  line += where;
  line += "] - ";
  line += text;
  return line;
}

// One error line in that shape, its text formatted with the host's printf.
template <class... Args>
void ErrorIn(wchar_t const* logger, char const* where, char const* format, Args... args) {
  Get(logger).error(Line(where, Utf8PrintfString(format, args...).c_str()).c_str());
}

// The line of a store operation handed a null element: where is the source
// file of the caller and the operation's name.
inline void PassedElementInvalid(char const* operation,
                                 std::source_location const caller = std::source_location::current()) {
  Utf8String const where = Utf8String(caller.file_name()) + "::" + operation;
  ErrorIn(Clustrel, where.c_str(), "passed KynElement is invalid");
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
  ErrorIn(logger, operation, "ended with an exception: %s", what.c_str());
}

}  // namespace ClxLog
