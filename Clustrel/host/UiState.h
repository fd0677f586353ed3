// The host's UI state store: key -> JSON value.
#pragma once

#include <json/json.h>

#include <map>
#include <mutex>

#include "Clustrel/host/KynTypes.h"

class UiStateStore {
 public:
  // The value as text (strings as they are, other values as compact JSON);
  // defaultValue when the key is absent or null.
  Utf8String GetValue(char const* key, char const* defaultValue) const;
  void SetValue(char const* key, Json::Value const& value);

 protected:
  // The store is the host's: KynClientFxCommon::AbstractUiState answers its one store.
  UiStateStore() = default;

  mutable std::mutex m_mutex;
  std::map<Utf8String, Json::Value> m_values;
};

namespace KynClientFxCommon {
UiStateStore& AbstractUiState();
}
