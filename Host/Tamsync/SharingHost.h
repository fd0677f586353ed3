// How the host application sets up sharing: where the item store lives, who is
// signed in, and the "Host.Sync" request. The library reaches the same client
// through Tamsync::SharingClient::GetInstance().
#pragma once

#include "Host/Tamsync/LocalSharingClient.h"

namespace Tamsync {

// The store directory when none is given: $XDG_DATA_HOME/clustrel, else
// $HOME/.local/share/clustrel, else "clustrel-sharing" in the working directory.
Utf8String DefaultSharingStoreDirectory();

// Points the process-wide client at storeDirectory (empty: the default) for userId,
// and publishes userId as the UI state value "VarnexConnect_UserId", so that the
// owner the library writes on new items is the user the client acts for. Nothing is
// opened yet: the first call does that, and a store that cannot be opened fails
// that call and is tried again by the next one.
void ConfigureSharing(Utf8String const& storeDirectory, Utf8String const& userId);

// Synchronises the process-wide client with the store; registered modules hear of
// other users' changes (OnSyncOccurred) on this thread before it returns.
SyncResult SyncSharing();

// The process-wide client itself.
LocalSharingClient& ProcessSharingClient();

}  // namespace Tamsync
