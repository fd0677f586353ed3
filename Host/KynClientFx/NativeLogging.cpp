// The host's named loggers: one object per name for the life of the process,
// each handing its lines to the host's sinks.
#include "Clustrel/host/NativeLogging.h"

#include <cstdarg>
#include <map>
#include <memory>
#include <mutex>

#include "Host/KynClientFx/LoggingInternal.h"
#include "Host/KynPlatform/PrintfFormat.h"

namespace {

// Turns logging calls into lines for the host's sinks. GetLogger converts the name to UTF-8 and
// looks it up in one process-wide registry, making the logger on first use, so equal names share
// one object. The printf-style calls format their arguments first and then go through message,
// where severity, name and text are joined into a line.
class HostLogger : public NativeLogger {
 public:
  explicit HostLogger(Utf8String name) : m_name(std::move(name)) {}

  void message(NativeSeverity severity, char const* text) override {
    HostLogging::Deliver(HostLogging::Line{severity, m_name, Utf8String(text)});
  }
  // Decided by severity alone; the logger's name plays no part.
  bool isSeverityEnabled(NativeSeverity severity) const override { return HostLogging::AnySinkTakes(severity); }

 private:
  Utf8String const m_name;
};

// Logger names are plain ASCII in practice; other characters are encoded as UTF-8.
Utf8String NarrowName(wchar_t const* name) {
  Utf8String out;
  // A null name gives empty text and so shares the logger of the empty name.
  for (wchar_t const* p = name; p && *p; ++p) {
    uint32_t const c = static_cast<uint32_t>(*p);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      // Two bytes: U+00E9 becomes C3 A9.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      // Three bytes: U+20AC becomes E2 82 AC.
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

struct LoggerRegistry {
  std::mutex mutex;
  // Held by pointer, so a logger handed out keeps its address while the map grows.
  std::map<Utf8String, std::unique_ptr<HostLogger>> loggers;
};

// Never destroyed: loggers kept by other objects stay valid through static destruction.
LoggerRegistry& Registry() {
  static LoggerRegistry* registry = new LoggerRegistry;
  return *registry;
}

}  // namespace

NativeLogger& LoggingManager::GetLogger(wchar_t const* name) {
  Utf8String const narrow = NarrowName(name);
  LoggerRegistry& registry = Registry();
  // Held across lookup and creation, so two threads asking for the same new name get one logger.
  std::lock_guard<std::mutex> lock(registry.mutex);
  // A new name first gets an empty slot here, which the next line fills.
  std::unique_ptr<HostLogger>& logger = registry.loggers[narrow];
  if (!logger) logger = std::make_unique<HostLogger>(narrow);
  return *logger;
}

// Formats without asking isSeverityEnabled; a caller with costly arguments can ask first.
void NativeLogger::errorv(char const* format, ...) {
  va_list args;
  va_start(args, format);
  Utf8String const text = Utf8PrintfStringV(format, args);
  va_end(args);
  message(NativeSeverity::LOG_ERROR, text.c_str());
}

void NativeLogger::infov(char const* format, ...) {
  va_list args;
  va_start(args, format);
  Utf8String const text = Utf8PrintfStringV(format, args);
  va_end(args);
  message(NativeSeverity::LOG_INFO, text.c_str());
}

void NativeLogger::debugv(char const* format, ...) {
  va_list args;
  va_start(args, format);
  Utf8String const text = Utf8PrintfStringV(format, args);
  va_end(args);
  message(NativeSeverity::LOG_DEBUG, text.c_str());
}
