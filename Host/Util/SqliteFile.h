// How the host keeps its SQLite files (the project database, the sharing cache,
// the item store): WAL, so that other connections read while one writes;
// synchronous=FULL, so that a committed change survives a power loss; a busy
// timeout, so that short writes of other connections are waited out instead of
// failing at once. And the integrity check that follows every refused write in
// the fault sweeps.
#pragma once

#include <sqlite3.h>

#include "Host/Util/HostStatus.h"

namespace SqliteFile {

enum class Access { ReadOnly, ReadWrite, ReadWriteCreate };
// Who keeps two threads from using the connection at once: SQLite's own lock
// around every call, or the owner, who holds a lock of its own around every use.
enum class Locking { BySqlite, ByOwner };

// Opens path and sets the busy timeout. On failure connection is null and the
// message is SQLite's reason.
HostStatus Open(char const* path, Access access, int busyTimeoutMs, sqlite3*& connection,
                Locking locking = Locking::BySqlite);

// WAL on a writable file (an in-memory database keeps its own journal) and
// synchronous=FULL. Switching to WAL needs the file to itself for a moment: a
// connection that holds it locked past the busy timeout makes this fail.
HostStatus MakeDurable(sqlite3* connection, bool writable);

// "ok" when PRAGMA integrity_check passes, else what it found, one finding a line.
Utf8String IntegrityCheck(sqlite3* connection);
// The same from a prepared "PRAGMA integrity_check", which is reset afterwards.
Utf8String IntegrityCheck(sqlite3_stmt* statement);

}  // namespace SqliteFile
