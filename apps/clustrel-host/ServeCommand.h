// The `serve` command: opens a project as `run` does and serves it over HTTP to
// the page (Host/Http) until SIGINT or SIGTERM, which close the project as the
// end of input closes it for `run` (saved changes stay, unsaved ones are
// abandoned). When it listens it prints one JSON line on stdout:
//   {"url": "http://ADDR:PORT/?token=T", "port": PORT, "token": T}
//   clustrel-host serve PATH [--port N] [--bind ADDR] [--token T] [--web-root DIR]
//                            [--user ID] [--sharing-store DIR|URL] [--no-project-sync] [--readonly]
#pragma once

#include <iosfwd>
#include <string>

#include "Host/Http/HttpServer.h"
#include "apps/clustrel-host/HostSession.h"

namespace CLI {
class App;
}

struct ServeCommand {
  std::string path;
  HttpServerOptions http;
  HostSessionOptions session;
  bool noProjectSync = false;
};

// Adds the subcommand to app, filling command when it is parsed.
CLI::App* AddServeCommand(CLI::App& app, ServeCommand& command);

// Exit code: 0 after a signal, 2 when the project is refused or the port cannot be had.
int RunServe(ServeCommand command, std::ostream& out, std::ostream& err);
