// The sinks of the host's logging: stderr, an optional file and the in-memory
// captures that tests read. One lock keeps lines whole and in order.
#include "Host/KynClientFx/HostLogging.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "Host/KynClientFx/LoggingInternal.h"

namespace HostLogging {

namespace {

// Holds the one set of sinks that every logged line passes through. Deliver takes the lock once
// per line and hands the line to each living capture, then to stderr if its severity passes, then
// to the file. Captures enter themselves in the list when made and leave it when they end, and
// their lines are guarded by this same lock. The functions that set up a sink also tell the
// logging configuration, after they have let go of the lock.
struct Sinks {
  std::mutex mutex;
  std::vector<Capture*> captures;
  bool stderrOn = true;
  NativeSeverity stderrLeast = NativeSeverity::LOG_INFO;
  FILE* file = nullptr;
};

// Never destroyed: objects torn down at exit may still log.
Sinks& State() {
  static Sinks* sinks = new Sinks;
  return *sinks;
}

// A lower enum value is more severe.
bool AtLeast(NativeSeverity severity, NativeSeverity least) {
  return static_cast<int>(severity) <= static_cast<int>(least);
}

void WriteLine(FILE* out, Line const& line) {
  Utf8String text = line.Format();
  // Some texts (JSON dumps) end with their own line feed.
  if (text.empty() || text.back() != '\n') text += '\n';
  std::fwrite(text.data(), 1, text.size(), out);
  // Flushed line by line, so that what was logged is not left in the buffer if the process aborts.
  std::fflush(out);
}

}  // namespace

char const* SeverityName(NativeSeverity severity) {
  switch (severity) {
    case NativeSeverity::LOG_FATAL:
    case NativeSeverity::LOG_ERROR:
      return "ERROR";
    case NativeSeverity::LOG_WARNING:
      return "WARNING";
    case NativeSeverity::LOG_INFO:
      return "INFO";
    case NativeSeverity::LOG_DEBUG:
    case NativeSeverity::LOG_TRACE:
      return "DEBUG";
  }
  // Reached only by a number cast to the enum that matches none of its names.
  return "DEBUG";
}

Utf8String Line::Format() const { return Utf8String(SeverityName(severity)) + " " + logger + ": " + text; }

Capture::Capture() {
  Sinks& sinks = State();
  std::lock_guard<std::mutex> lock(sinks.mutex);
  sinks.captures.push_back(this);
}

Capture::~Capture() {
  Sinks& sinks = State();
  std::lock_guard<std::mutex> lock(sinks.mutex);
  // Done under the lock, so Deliver cannot be writing into this capture while it goes away.
  sinks.captures.erase(std::remove(sinks.captures.begin(), sinks.captures.end(), this), sinks.captures.end());
}

std::vector<Line> Capture::Lines() const {
  // Lines is answered as a copy, since another thread may append as soon as the lock is released.
  std::lock_guard<std::mutex> lock(State().mutex);
  return m_lines;
}

std::vector<Utf8String> Capture::Texts() const {
  std::lock_guard<std::mutex> lock(State().mutex);
  std::vector<Utf8String> texts;
  texts.reserve(m_lines.size());
  for (Line const& line : m_lines) texts.push_back(line.text);
  return texts;
}

void Capture::Clear() {
  std::lock_guard<std::mutex> lock(State().mutex);
  m_lines.clear();
}

void Deliver(Line const& line) {
  Sinks& sinks = State();
  std::lock_guard<std::mutex> lock(sinks.mutex);
  for (Capture* capture : sinks.captures) capture->m_lines.push_back(line);
  // The severity limit holds for stderr alone; captures and the file take debug lines as well.
  if (sinks.stderrOn && AtLeast(line.severity, sinks.stderrLeast)) WriteLine(stderr, line);
  if (sinks.file) WriteLine(sinks.file, line);
}

bool AnySinkTakes(NativeSeverity severity) {
  Sinks& sinks = State();
  std::lock_guard<std::mutex> lock(sinks.mutex);
  // Must keep the same conditions as Deliver: one capture or an open file is enough for any
  // severity, and otherwise stderr decides.
  return !sinks.captures.empty() || sinks.file || (sinks.stderrOn && AtLeast(severity, sinks.stderrLeast));
}

void EnableStderr(bool on) {
  {
    Sinks& sinks = State();
    std::lock_guard<std::mutex> lock(sinks.mutex);
    sinks.stderrOn = on;
  }
  // Called after the inner block has released the sink lock, so the configuration's own lock is
  // never taken while this one is held. Turning stderr off counts as configuring too.
  NoteSinkConfigured();
}

void SetStderrLevel(NativeSeverity least) {
  {
    Sinks& sinks = State();
    std::lock_guard<std::mutex> lock(sinks.mutex);
    sinks.stderrLeast = least;
  }
  NoteSinkConfigured();
}

bool SetFileSink(char const* path) {
  Sinks& sinks = State();
  bool opened = false;
  {
    std::lock_guard<std::mutex> lock(sinks.mutex);
    // The old file is closed before the new one is opened, so a failed open leaves no file sink.
    if (sinks.file) std::fclose(sinks.file);
    sinks.file = nullptr;
    // Closing alone succeeds without marking logging as configured.
    if (!path || !*path) return true;
    sinks.file = std::fopen(path, "a");
    opened = sinks.file != nullptr;
  }
  if (opened) NoteSinkConfigured();
  return opened;
}

}  // namespace HostLogging
