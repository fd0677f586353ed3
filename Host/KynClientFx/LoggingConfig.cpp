// The logging configuration: whether a provider is active and the severities set
// per namespace. The host's sinks do not filter by namespace; the values are kept
// for whoever asks.
#include <map>
#include <mutex>
#include <string>

#include "Host/KynClientFx/LoggingInternal.h"

namespace {

struct Config {
  std::mutex mutex;
  int providerType = 0;
  bool sinkConfigured = false;
  std::map<std::wstring, int> severities;
};

Config& State() {
  static Config* config = new Config;
  return *config;
}

}  // namespace

bool LoggingConfig::IsProviderActive() {
  Config& config = State();
  std::lock_guard<std::mutex> lock(config.mutex);
  return config.providerType != 0 || config.sinkConfigured;
}

void LoggingConfig::ActivateProvider(int providerType) {
  Config& config = State();
  std::lock_guard<std::mutex> lock(config.mutex);
  config.providerType = providerType;
}

void LoggingConfig::SetSeverity(wchar_t const* nameSpace, int severity) {
  Config& config = State();
  std::lock_guard<std::mutex> lock(config.mutex);
  config.severities[nameSpace ? nameSpace : L""] = severity;
}

namespace HostLogging {

void NoteSinkConfigured() {
  Config& config = State();
  std::lock_guard<std::mutex> lock(config.mutex);
  config.sinkConfigured = true;
}

int ActiveProviderType() {
  Config& config = State();
  std::lock_guard<std::mutex> lock(config.mutex);
  return config.providerType;
}

std::optional<int> ConfiguredSeverity(wchar_t const* nameSpace) {
  std::wstring const key(nameSpace ? nameSpace : L"");
  Config& config = State();
  std::lock_guard<std::mutex> lock(config.mutex);
  auto const found = config.severities.find(key);
  if (found == config.severities.end()) return std::nullopt;
  return found->second;
}

}  // namespace HostLogging
