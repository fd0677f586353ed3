// The presentation engine's log line for an exception it stops: the engine
// answers nothing in its place, and the line tells an empty tree from a fault.
#pragma once

#include <exception>
#include <string>

#include "Clustrel/host/NativeLogging.h"

namespace PresentationEngine {

// Inside a catch block: one error line on "QoPresentation" naming the
// operation and what the exception being handled says.
inline void LogException(char const* operation) {
  std::string what = "an unknown exception";
  try {
    if (std::exception_ptr const current = std::current_exception()) std::rethrow_exception(current);
  } catch (std::exception const& e) {
    what = e.what();
  } catch (...) {
  }
  LoggingManager::GetLogger(L"QoPresentation").errorv("%s ended with an exception: %s", operation, what.c_str());
}

}  // namespace PresentationEngine
