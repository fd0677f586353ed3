// A project served over HTTP: the library thread with the session on it, and the
// HTTP server in front whose workers hand the posted messages to that thread.
// `serve` runs one until a signal; benchmarks run one in the process.
#pragma once

#include <memory>
#include <string>

#include "Host/Http/EventLog.h"
#include "Host/Http/HttpServer.h"
#include "apps/clustrel-host/HostSession.h"
#include "apps/clustrel-host/LibraryThread.h"
#include "apps/clustrel-host/ServeMessages.h"

class ProjectServer {
 public:
  ProjectServer(HostSessionOptions session, HttpServerOptions http);
  // Stops serving and closes the project (unsaved changes abandoned) on the library thread.
  ~ProjectServer();
  ProjectServer(ProjectServer const&) = delete;
  ProjectServer& operator=(ProjectServer const&) = delete;

  // Opens the project as `run` does and binds the port; false with a reason.
  bool Start(std::string const& path, std::string& error);
  int Port() const { return m_http.Port(); }
  std::string const& Token() const { return m_http.Token(); }
  EventLog& Events() { return m_events; }
  // Serves until Stop (from any thread).
  void Run() { m_http.Run(); }
  void Stop() { m_http.Stop(); }

 private:
  void Close();
  // The project's model file, read on the library thread.
  ModelAnswer ReadModel();

  HostSessionOptions m_sessionOptions;
  LibraryThread m_library;
  EventLog m_events;
  std::ostream m_noLines{nullptr};   // the session's line output is not used here
  std::unique_ptr<HostSession> m_session;   // on the library thread only
  std::unique_ptr<ServeMessages> m_messages;
  HttpServer m_http;
};
