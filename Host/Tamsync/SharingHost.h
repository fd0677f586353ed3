// Where the host application's item store lives when the user names none.
#pragma once

#include "Clustrel/host/KynTypes.h"

namespace Tamsync {

// $XDG_DATA_HOME/clustrel, else $HOME/.local/share/clustrel, else
// "clustrel-sharing" in the working directory.
Utf8String DefaultSharingStoreDirectory();

}  // namespace Tamsync
