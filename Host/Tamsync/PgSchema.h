// The item store's objects on a PostgreSQL server, and setting a server up.
//
// Users hold no rights on any table: they call the functions of the schema
// "clustrel", which run as the table owner "clustrel_owner" (a role nobody logs
// in as) and read the user from session_user, which SET ROLE does not change.
// Row-level security, forced on the owner too, holds the same rules underneath.
// Login roles are members of the group role "clustrel_users", the only one
// that may execute those functions.
#pragma once

#include "Clustrel/host/Tamsync.h"
#include "Host/Util/HostStatus.h"

namespace Tamsync {

inline constexpr char const* PG_SCHEMA = "clustrel";
inline constexpr char const* PG_OWNER_ROLE = "clustrel_owner";
inline constexpr char const* PG_USERS_ROLE = "clustrel_users";
// Every change to an item others can see (or could see before it) is announced
// here, without a payload: each listener hears every notification of a channel.
inline constexpr char const* PG_CHANGE_CHANNEL = "clustrel_shared_items";

struct PgSetupResult {
  HostStatus status;
  bool created = false;   // init: the schema was made now; add-user: the role was made now
};

// Creates roles, schema, tables, policies and functions, in one transaction, as
// a role that may create roles and schemas. Running it on a set-up server
// changes nothing.
PgSetupResult InitPgStore(Utf8String const& url);

// Creates the login role name in the users' group with password (stored as a
// SCRAM verifier: the server hashes it, since the password goes as a
// parameter of a statement the server runs, never as text of SQL). A role of
// that name that exists already is refused.
PgSetupResult AddPgStoreUser(Utf8String const& url, Utf8String const& name, Utf8String const& password);

}  // namespace Tamsync
