// Serving a project over HTTP from the command line.
#include "apps/clustrel-host/ServeCommand.h"

#include <CLI/CLI.hpp>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <filesystem>
#include <ostream>
#include <system_error>
#include <thread>

#include "Clustrel/host/NativeLogging.h"
#include "apps/clustrel-host/JsonLine.h"
#include "apps/clustrel-host/ProjectServer.h"
#include "apps/clustrel-host/ServerUser.h"

#ifndef CLX_WEB_ROOT
// Registers the options of `serve`, then runs one server until a signal ends it. RunServe blocks
// the stop signals, settles the user, and has ProjectServer open the project and bind the port.
// Only then does it print the JSON line with URL, port and token. A helper thread waits for the
// signals and calls Stop, on which Run returns and the command ends with 0.
#define CLX_WEB_ROOT "web"
#endif

namespace {

// These addresses mean "listen on every interface" and are no destination for a browser, so
// RunServe puts the loopback address into the URL instead.
bool IsWildcard(std::string const& address) { return address == "0.0.0.0" || address == "::"; }

// Waits for SIGINT or SIGTERM (blocked in every thread) and stops the server.
class StopOnSignal {
 public:
  // The thread keeps a reference to server, so the server must outlive this object.
  explicit StopOnSignal(ProjectServer& server) {
    m_thread = std::thread([this, &server] {
      sigset_t signals = Signals();
      // The wait ends every 200 ms to look at m_done, so the destructor's join takes about that
      // long at most when no signal comes.
      timespec const poll{0, 200 * 1000 * 1000};
      while (!m_done) {
        if (sigtimedwait(&signals, nullptr, &poll) > 0) {
          server.Stop();
          return;
        }
      }
    });
  }
  ~StopOnSignal() {
    m_done = true;
    m_thread.join();
  }
  // Blocks the signals in the calling thread and in the threads it starts from now on.
  static void Block() {
    // sigtimedwait needs the signals blocked; otherwise their default action would end the process
    // before the server could stop.
    sigset_t signals = Signals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  }

 private:
  static sigset_t Signals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    return signals;
  }
  std::atomic<bool> m_done{false};
  std::thread m_thread;
};

// The API works without the page (scripts use it alone), so a folder that
// holds no page is named in a warning, not refused.
void WarnWithoutPage(std::string const& webRoot) {
  // With the error_code overload, a folder that cannot be examined counts as one without a page
  // instead of throwing.
  std::error_code error;
  if (std::filesystem::is_regular_file(std::filesystem::path(webRoot) / "index.html", error)) return;
  LoggingManager::GetLogger(L"Http.Server")
      .warning(("--web-root " + webRoot + " holds no index.html: the API is served, the page is not").c_str());
}

}  // namespace

CLI::App* AddServeCommand(CLI::App& app, ServeCommand& command) {
  // Set before the option is added, because capture_default_str records the value present at that
  // moment for the help text.
  command.http.webRoot = CLX_WEB_ROOT;
  CLI::App* sub = app.add_subcommand("serve", "Open a project and serve it to the page over HTTP");
  sub->add_option("PATH", command.path, "Project file to open")->required();
  sub->add_option("--port", command.http.port, "Port to listen on (0: a free one)")
      ->check(CLI::Range(0, 65535))
      ->capture_default_str();
  sub->add_option("--bind", command.http.bind, "Address to listen on (another than loopback reaches other machines)")
      ->capture_default_str();
  // A check refuses the value by returning a text and accepts it by returning an empty one.
  sub->add_option("--token", command.http.token, "The API token (default: a fresh random one)")
      ->check([](std::string const& token) { return token.empty() ? "the token must not be empty" : ""; });
  sub->add_option("--web-root", command.http.webRoot, "Folder of the built page")->capture_default_str();
  sub->add_option("--user", command.session.user, "Id of the signed-in user");
  sub->add_option("--sharing-store", command.session.sharingStore,
                  "Directory of the item store shared by every user (default: a per-user data directory), "
                  "or the postgresql:// URL of a team's server (the user is the one the server signs in)");
  sub->add_flag("--no-project-sync", command.noProjectSync,
                "Leave the project's copies of shared groups alone when the headers reload");
  sub->add_flag("--readonly", command.session.readonly, "Open the project read-only");
  return sub;
}

int RunServe(ServeCommand command, std::ostream& out, std::ostream& err) {
  command.session.projectSync = !command.noProjectSync;
  StopOnSignal::Block();   // before any thread starts, so only the signal thread takes them

  // Comes before the server is built, so a user that cannot be resolved is refused without opening
  // the project.
  if (HostStatus const user = ResolveStoreUser(command.session.sharingStore, command.session.user); !user.IsOk()) {
    err << "clustrel-host: " << user.Message() << "\n";
    return 2;
  }
  ProjectServer server(command.session, command.http);
  std::string error;
  if (!server.Start(command.path, error)) {
    err << "clustrel-host: " << error << "\n";
    return 2;
  }
  WarnWithoutPage(command.http.webRoot);
  std::string const host = IsWildcard(command.http.bind) ? "127.0.0.1" : command.http.bind;
  // An IPv6 address needs brackets to keep its colons apart from the port's: "::1" becomes
  // "[::1]".
  std::string const hostInUrl = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  Json::Value ready(Json::objectValue);
  // Port and token are asked of the server, since port 0 and an omitted token are settled there
  // and not in the command.
  ready["url"] = "http://" + hostInUrl + ":" + std::to_string(server.Port()) + "/?token=" + server.Token();
  ready["port"] = server.Port();
  ready["token"] = server.Token();
  // endl flushes, so a script reading through a pipe gets the line before Run blocks.
  out << JsonLine::Write(ready) << std::endl;
  {
    // The inner scope joins the signal thread before server is destroyed.
    StopOnSignal stop(server);
    server.Run();
  }
  return 0;
}
