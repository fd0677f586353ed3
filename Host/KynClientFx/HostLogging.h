// The host side of logging: where logger lines go (stderr, a file, in-memory
// captures for tests) and what the logging configuration holds.
#pragma once

#include <optional>
#include <vector>

#include "Clustrel/host/NativeLogging.h"

namespace HostLogging {

struct Line {
  NativeSeverity severity;
  Utf8String logger;
  Utf8String text;
  // "ERROR Tollan.Clustrel: text"
  Utf8String Format() const;
};

// "ERROR", "WARNING", "INFO", "DEBUG" (fatal reads as ERROR, trace as DEBUG).
char const* SeverityName(NativeSeverity severity);

// Captures every line (all severities, debug included) written while it lives;
// several may be alive at once, each sees every line.
class Capture {
 public:
  Capture();
  ~Capture();
  Capture(Capture const&) = delete;
  Capture& operator=(Capture const&) = delete;

  std::vector<Line> Lines() const;
  std::vector<Utf8String> Texts() const;   // text only, in order
  void Clear();

 private:
  friend void Deliver(Line const& line);
  std::vector<Line> m_lines;   // guarded by the logging lock
};

// Writes one line to every sink; what loggers call.
void Deliver(Line const& line);

// stderr is on by default; lines less severe than the level are not written there
// (default LOG_INFO).
void EnableStderr(bool on);
void SetStderrLevel(NativeSeverity least);
// Appends every line to the file; an empty or null path closes it. False when the
// file cannot be opened (the previous one is closed either way).
bool SetFileSink(char const* path);

// What LoggingConfig was told: the provider type activated (0 none) and the
// severity stored for a namespace.
int ActiveProviderType();
std::optional<int> ConfiguredSeverity(wchar_t const* nameSpace);

}  // namespace HostLogging
