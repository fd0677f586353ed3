// Who a session on a team's server acts for: the role the server signed in
// (session_user), never a name the command line claims.
#pragma once

#include "Clustrel/host/KynTypes.h"
#include "Host/Tamsync/PgConnection.h"
#include "Host/Util/HostStatus.h"

// Connects to url and sets user to the server's session user. A user given
// already must be that one: another is refused, since the server would write
// every item under its own name anyway. A url that holds a password is refused.
HostStatus ResolveServerUser(Utf8String const& url, Utf8String& user);
// The same for a session's item store: nothing to resolve for a directory, the
// server's user for a team's server.
HostStatus ResolveStoreUser(Utf8String const& store, Utf8String& user);
