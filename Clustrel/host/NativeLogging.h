// The host's named loggers. printf-style entries read "%hs" as "%s".
#pragma once

#include "Clustrel/host/KynTypes.h"

enum class NativeSeverity { LOG_FATAL = 0, LOG_ERROR = 1, LOG_WARNING = 2, LOG_INFO = 3, LOG_DEBUG = 4, LOG_TRACE = 5 };

class NativeLogger {
 public:
  virtual ~NativeLogger() = default;
  virtual void message(NativeSeverity severity, char const* text) = 0;
  virtual bool isSeverityEnabled(NativeSeverity severity) const = 0;

  void error(char const* text) { message(NativeSeverity::LOG_ERROR, text); }
  void warning(char const* text) { message(NativeSeverity::LOG_WARNING, text); }
  void info(char const* text) { message(NativeSeverity::LOG_INFO, text); }
  void debug(char const* text) { message(NativeSeverity::LOG_DEBUG, text); }
  void errorv(char const* format, ...);
  void infov(char const* format, ...);
  void debugv(char const* format, ...);
};

struct LoggingManager {
  // The logger of that name; the same object for the same name.
  static NativeLogger& GetLogger(wchar_t const* name);
};

struct LoggingConfig {
  static bool IsProviderActive();
  static void ActivateProvider(int providerType);
  static void SetSeverity(wchar_t const* nameSpace, int severity);
};
