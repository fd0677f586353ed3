/*
 * Settles which user a session acts for: the URL is checked before the server is asked, the
 * server's answer wins over a missing name, and a store without a postgres URL leaves the user as
 * given.
 */
#include "apps/clustrel-host/ServerUser.h"

#include "Host/Tamsync/PgItemStore.h"

HostStatus ResolveServerUser(Utf8String const& url, Utf8String& user) {
  if (HostStatus const checked = Tamsync::CheckServerUrl(url); !checked.IsOk()) return checked;
  Utf8String signedIn;
  if (HostStatus const asked = Tamsync::PgItemStore::SessionUser(url, signedIn); !asked.IsOk()) return asked;
  if (!user.empty() && user != signedIn)
    return HostStatus::Error(HostError::Refused, "--user " + user + " is not the user the server signed in (" +
                                                     signedIn + ")");
  // Every earlier return leaves the caller's user unchanged.
  user = signedIn;
  return HostStatus::Ok();
}

HostStatus ResolveStoreUser(Utf8String const& store, Utf8String& user) {
  return Tamsync::IsPostgresUrl(store) ? ResolveServerUser(store, user) : HostStatus::Ok();
}
