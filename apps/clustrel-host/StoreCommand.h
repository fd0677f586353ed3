// The `store` command: sets a PostgreSQL server up as the item store of a team.
//   clustrel-host store init URL            schema, roles and policies (again: no change)
//   clustrel-host store add-user URL NAME   a login role of the team; password on stdin
// URL is read by libpq as it is, connected as a role that may create roles and
// schemas; its password comes by PGPASSWORD, ~/.pgpass or a service file. Each
// prints one JSON line: {"status": "ok", ...} or {"status": "error", "error": why}.
#pragma once

#include <iosfwd>
#include <string>

namespace CLI {
class App;
}

struct StoreCommand {
  std::string url;
  std::string user;   // add-user: the new role's name
  CLI::App* init = nullptr;
  CLI::App* addUser = nullptr;
};

// Adds the subcommand to app, filling command when it is parsed.
CLI::App* AddStoreCommand(CLI::App& app, StoreCommand& command);

// Exit code: 0 done, 2 refused or failed (the reason in the JSON line).
int RunStore(StoreCommand const& command, std::istream& in, std::ostream& out);
