// The reference host's UI state store: what the library reads and writes, and
// the host's own reads of the stored values as they are.
#pragma once

#include "Clustrel/host/UiState.h"

class HostUiState final : public UiStateStore {
 public:
  HostUiState() = default;
  // The current application's store, the one KynClientFxCommon::AbstractUiState answers.
  static HostUiState& Get();

  // Null when the key is absent.
  Json::Value GetJsonValue(char const* key) const;
  void Clear();
};
