// The process-wide sharing client and its configuration by the host.
#include "Host/Tamsync/SharingHost.h"

#include <cstdlib>
#include <filesystem>

#include "Clustrel/host/UiState.h"

namespace Tamsync {

LocalSharingClient& ProcessSharingClient() {
  static LocalSharingClient client;
  return client;
}

SharingClient& SharingClient::GetInstance() { return ProcessSharingClient(); }

Utf8String DefaultSharingStoreDirectory() {
  char const* dataHome = std::getenv("XDG_DATA_HOME");
  if (dataHome && *dataHome) return (std::filesystem::path(dataHome) / "clustrel").string();
  char const* home = std::getenv("HOME");
  if (home && *home) return (std::filesystem::path(home) / ".local" / "share" / "clustrel").string();
  return "clustrel-sharing";
}

void ConfigureSharing(Utf8String const& storeDirectory, Utf8String const& userId) {
  KynClientFxCommon::AbstractUiState().SetValue("VarnexConnect_UserId", Json::Value(userId));
  SharingSettings settings = ProcessSharingClient().GetSettings();
  settings.storeDirectory = storeDirectory.empty() ? DefaultSharingStoreDirectory() : storeDirectory;
  settings.userId = userId;
  ProcessSharingClient().Configure(settings);
}

SyncResult SyncSharing() { return ProcessSharingClient().Sync(); }

}  // namespace Tamsync
