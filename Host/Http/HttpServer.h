// The HTTP server of `clustrel-host serve`:
//   POST /api/messages   the body goes to the messages handler, its answer comes back
//   GET  /api/events     Server-Sent Events from the event log (at most MaxStreams at once)
//   GET  /api/model      the project's model file, with its hash as ETag (304 for
//                        If-None-Match), sent packed to a client that takes gzip and
//                        unpacked to others; 404 when the project has none
//   GET  /...            the built page's files
// Every request passes the access rules first (403 for a foreign Host or Origin,
// 401 for an API request without the token). Every refusal leaves one log line.
// Each connection has a thread of its own, so open streams never hold up requests;
// the handler is called on those threads and must do its own queueing.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "Host/Http/AccessRules.h"
#include "Host/Http/EventLog.h"
#include "Host/Http/StaticFiles.h"

namespace httplib {
class Server;
}

struct HttpServerOptions {
  std::string bind = "127.0.0.1";
  int port = 8080;   // 0: a free port
  std::string token;
  std::string webRoot;   // the built page's folder
};

struct ApiAnswer {
  int status = 200;
  std::string json;
};

// The model file as the project keeps it; data null when there is none.
struct ModelAnswer {
  std::string hash;       // of the unpacked bytes: the ETag
  std::string encoding;   // "gzip", or empty for bytes kept as they are
  std::shared_ptr<std::string const> data;
};

class HttpServer {
 public:
  static constexpr size_t MaxStreams = 64;
  static constexpr size_t MaxBody = size_t(64) << 20;
  // Connections beyond the streams that are served at the same time.
  static constexpr size_t RequestThreads = 16;

  using MessagesHandler = std::function<ApiAnswer(std::string const& body)>;
  using ModelHandler = std::function<ModelAnswer()>;

  // Without a model handler GET /api/model answers 404.
  HttpServer(HttpServerOptions options, MessagesHandler messages, EventLog& events, ModelHandler model = nullptr);
  ~HttpServer();
  HttpServer(HttpServer const&) = delete;
  HttpServer& operator=(HttpServer const&) = delete;

  // Binds the address and port; false with a reason when it is taken or invalid.
  bool Bind(std::string& error);
  int Port() const { return m_port; }
  std::string const& Token() const { return m_options.token; }
  // Serves until Stop; call after Bind.
  void Run();
  // From any thread: ends the streams and makes Run return.
  void Stop();

 private:
  void Route();

  HttpServerOptions m_options;
  MessagesHandler m_messages;
  ModelHandler m_model;
  EventLog& m_events;
  StaticFiles m_files;
  std::unique_ptr<AccessRules> m_access;
  std::unique_ptr<httplib::Server> m_server;
  int m_port = 0;
  std::shared_ptr<std::atomic<size_t>> m_streams = std::make_shared<std::atomic<size_t>>(0);
};
