// The default place of the item store.
#include "Host/Tamsync/SharingHost.h"

#include <cstdlib>
#include <filesystem>

namespace Tamsync {

// Picks the store directory from the environment; a variable that is set but empty counts as
// unset, and nothing is created on disk here.
Utf8String DefaultSharingStoreDirectory() {
  char const* dataHome = std::getenv("XDG_DATA_HOME");
  if (dataHome && *dataHome) return (std::filesystem::path(dataHome) / "clustrel").string();
  char const* home = std::getenv("HOME");
  if (home && *home) return (std::filesystem::path(home) / ".local" / "share" / "clustrel").string();
  return "clustrel-sharing";
}

}  // namespace Tamsync
