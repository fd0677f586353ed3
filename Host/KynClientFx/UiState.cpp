// The UI state store: values the user interface and its modules share by key.
#include "Host/KynClientFx/HostUiState.h"

#include "Host/KynClientFx/HostClientApp.h"

namespace {

// Keeps values by key in one map, with each access under the store's mutex. GetValue gives text
// and GetJsonValue the stored JSON, both from the same entries. Callers reach the store through
// the current application.
Utf8String CompactText(Json::Value const& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  return Json::writeString(builder, value);
}

}  // namespace

Utf8String UiStateStore::GetValue(char const* key, char const* defaultValue) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto const found = m_values.find(Utf8String(key));
  // A stored null counts as absent and gives the default.
  if (found == m_values.end() || found->second.isNull()) return Utf8String(defaultValue);
  // Strings come back without JSON quotes; other kinds, such as numbers or objects, as compact
  // JSON.
  if (found->second.isString()) return Utf8String(found->second.asString());
  return CompactText(found->second);
}

Json::Value HostUiState::GetJsonValue(char const* key) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto const found = m_values.find(Utf8String(key));
  // Returned by value, so the caller's copy outlives the lock.
  return found == m_values.end() ? Json::Value() : found->second;
}

void UiStateStore::SetValue(char const* key, Json::Value const& value) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_values[Utf8String(key)] = value;
}

void HostUiState::Clear() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_values.clear();
}

HostUiState& HostUiState::Get() { return HostClientApp::App().UiState(); }

UiStateStore& KynClientFxCommon::AbstractUiState() { return HostUiState::Get(); }
