// Setting a team's item store up from the command line.
#include "apps/clustrel-host/StoreCommand.h"

#include <CLI/CLI.hpp>

#include <istream>
#include <ostream>

#include "Host/Tamsync/PgConnection.h"
#include "Host/Tamsync/PgSchema.h"
#include "apps/clustrel-host/JsonLine.h"

namespace {

// Takes the answer by value so that a failure can throw away fields already filled in, such as
// "created", and print the error alone. Returns the exit code: 0 for ok, 2 otherwise.
int Answer(std::ostream& out, HostStatus const& status, Json::Value answer) {
  if (!status.IsOk()) {
    answer = Json::Value(Json::objectValue);
    answer["status"] = "error";
    answer["error"] = status.Message();
  } else {
    answer["status"] = "ok";
  }
  out << JsonLine::Write(answer) << std::endl;
  return status.IsOk() ? 0 : 2;
}

// A session accepts a directory as its store, but there is no server to set up in one, so it is
// refused here before the URL itself is checked.
HostStatus CheckUrl(std::string const& url) {
  if (!Tamsync::IsPostgresUrl(url))
    return HostStatus::Error(HostError::BadInput, "the store is set up on a server: give a postgresql:// URL");
  return Tamsync::CheckServerUrl(url);
}

}  // namespace

// CLI11 keeps references to the fields of command, so command must outlive the parse. Both
// subcommands can share url because exactly one of them is required.
CLI::App* AddStoreCommand(CLI::App& app, StoreCommand& command) {
  CLI::App* store = app.add_subcommand("store", "Set a PostgreSQL server up as a team's item store");
  store->require_subcommand(1);
  // The app owns the subcommand; command holds only a pointer, valid as long as the app.
  command.init = store->add_subcommand("init", "Create the store's schema, roles and policies (again: no change)");
  command.init->add_option("URL", command.url, "postgresql:// URL of a role that may create roles and schemas")
      ->required();
  command.addUser = store->add_subcommand("add-user", "Add a user of the store; the password is read from stdin");
  command.addUser->add_option("URL", command.url, "postgresql:// URL of a role that may create roles")->required();
  command.addUser->add_option("NAME", command.user, "Name of the new user")->required();
  return store;
}

int RunStore(StoreCommand const& command, std::istream& in, std::ostream& out) {
  Json::Value answer(Json::objectValue);
  if (HostStatus const url = CheckUrl(command.url); !url.IsOk()) return Answer(out, url, answer);
  // A CLI::App converts to true once it was parsed. Whatever is not init is handled as add-user
  // below.
  if (command.init && *command.init) {
    Tamsync::PgSetupResult const set = Tamsync::InitPgStore(command.url);
    answer["created"] = set.created;
    answer["schema"] = Tamsync::PG_SCHEMA;
    return Answer(out, set.status, answer);
  }
  std::string password;
  std::getline(in, password);
  // getline drops the newline but not the carriage return of a CRLF ending: "abc\r" becomes "abc".
  if (!password.empty() && password.back() == '\r') password.pop_back();
  Tamsync::PgSetupResult const added = Tamsync::AddPgStoreUser(command.url, command.user, password);
  answer["user"] = command.user;
  return Answer(out, added.status, answer);
}
