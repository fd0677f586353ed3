// The small project every stateful fuzz input starts from: a reference project
// with a few folders, groups, members, a generated group and an advanced query
// group made through the library itself. It is built once per process and
// copied for each input, so that an input replays on the same project.
#pragma once

#include <sstream>
#include <string>

#include "Host/KynPlatform/SqliteDb.h"
#include "apps/clustrel-host/HostSession.h"

namespace FuzzProject {

// A directory of this process's own (under /dev/shm when there is one), made
// on first use.
std::string const& WorkDirectory();

// Writes a fresh copy of the project to path (replacing what is there, its
// -wal and -shm files included). False when the copy could not be made.
bool CopyTo(std::string const& path);

// Removes path and its -wal, -shm and -journal files.
void RemoveProjectFiles(std::string const& path);

// Sets the project kept in memory under name (SqliteDb::OpenInMemory) to a fresh
// copy of the project, through SQLite's backup API: no file is written or read.
// The copy stays after the session closed it, until the next copy. False when
// it could not be made (a connection to it is still open, say).
bool CopyToMemory(char const* name);
// The image of the project kept in memory under name, as SQLite serialises it;
// empty before the first copy.
std::string MemoryImage(char const* name);
// The project in memory under name, open and as Build made it: the connection
// KeepProject kept, or on first use a new one (CopyToMemory, then
// SqliteDb::OpenInMemory). Null when it could not be made.
std::unique_ptr<SqliteDb> FreshProject(char const* name);
// Keeps db, the project FreshProject answered for name, for the next input: its
// statements and schemas are made once per process. When the input saved
// something, the rows of every table are put back to the project's (the schema
// stays, so no statement is prepared again); the connection then takes that in
// as another connection's commit. Snapshots and spare page cache are dropped
// either way. False, and db closed, when the rows could not be restored.
bool KeepProject(char const* name, std::unique_ptr<SqliteDb> db);
// The integrity check of db, the project FreshProject answered for name. When
// the project is as it stood when its check last passed (no commit and no
// restore since, and db holds no write), the check would read the same pages
// again, so "ok" is answered without running it; a failed check is never kept.
Utf8String IntegrityCheck(char const* name, SqliteDb& db);
// SQLite's data version of the project in memory under name, read by a
// connection of its own: it moves whenever another connection commits to it.
int64_t MemoryDataVersion(char const* name);
// Whether db's connection holds a write transaction (what it reads may then
// differ from what is committed).
bool HoldsWrite(SqliteDb& db);
// The image of db's main database as it stands.
std::string ImageOf(SqliteDb& db);
// A dump (DumpDatabase) of the database an image holds.
std::string DumpImage(std::string const& image);

// The one host session of the process, signed in as "fuzz", that the stateful
// targets drive, with its own host application. The library is started once per
// process, as the host starts it: a session per input would start the library
// and a sharing worker for every input, and two sessions at once would share
// the library's process-wide state.
struct Session {
  std::ostringstream out;   // what the session wrote
  HostSession host{out, Options()};
  static HostSessionOptions Options();
};
Session& TheSession();

// Points the session's sharing client at the item store in directory store,
// kept open across inputs and empty at the start of each: the directory is
// cleared on first use, and EndInput empties the store.
void UseStore(std::string const& store);

// Ends an input of the session: drops the notifications the project's close
// left, empties the item store and the session user's cache in place (their
// connections and statements stay) and drops what the session wrote and the
// hub's record of what was sent. An input then frees everything it took, so the
// fuzzer's leak check does not run it again. False when the store could not be
// emptied.
bool EndInput(Session& session);

// Ids in the project (the same in every copy).
struct Ids {
  unsigned long long rootFolder, level1, level2, walls, doors, generated, queries, advanced;
  unsigned long long importTarget, roundTrip;   // empty groups labelled "Imported", in level1 and level2
  unsigned long long part, secondPart, loosePart, assembly;
};
Ids const& KnownIds();

}  // namespace FuzzProject
