// The HTTP server of `clustrel-host serve`.
#include "Host/Http/HttpServer.h"

#include <httplib.h>
#include <sys/socket.h>
#include <json/json.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "Clustrel/host/NativeLogging.h"
#include "Host/Http/ConnectionThreads.h"
#include "Host/Util/Gzip.h"

namespace {

NativeLogger& Log() { return LoggingManager::GetLogger(L"Http.Server"); }

constexpr std::chrono::seconds StreamKeepAlive{5};
// How long a stream waits for events before it looks whether its reader is still there.
constexpr std::chrono::milliseconds StreamSlice{200};

// The writer escapes text, so a reason may quote header values. The empty indentation keeps the
// object on one line.
std::string ErrorJson(std::string const& text) {
  Json::Value body(Json::objectValue);
  body["error"] = text;
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  return Json::writeString(writer, body);
}

// The body set here is what logRefusal later reads the reason from, so a refusal needs no logging
// of its own.
void Refuse(httplib::Response& response, int status, std::string const& reason) {
  response.status = status;
  response.set_content(ErrorJson(reason), "application/json");
}

// A body sent as it is: a content provider with a length is never compressed by the library.
void SendBody(httplib::Response& response, std::shared_ptr<std::string const> body, std::string const& type) {
  // The lambda owns a reference to body, because the library sends the bytes after the handler has
  // returned. It asks for them piece by piece, and the min keeps the last piece inside the body.
  size_t const length = body->size();
  response.set_content_provider(length, type, [body](size_t offset, size_t size, httplib::DataSink& sink) {
    return sink.write(body->data() + offset, std::min(size, body->size() - offset));
  });
}

std::shared_ptr<std::string const> ReadFile(std::string const& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return nullptr;
  auto text = std::make_shared<std::string>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return text;
}

// The reason a refusal gives, for its log line.
std::string ReasonOf(httplib::Response const& response) {
  Json::Value body;
  Json::CharReaderBuilder reader;
  std::string ignored;
  std::istringstream in(response.body);
  // Two shapes are read: {"error": "..."} as ErrorJson writes it, and the same object nested under
  // "body". The isObject tests come first because jsoncpp throws when a string or number is
  // indexed by name. Anything else falls back to the status number.
  if (Json::parseFromStream(reader, in, &body, &ignored) && body.isObject()) {
    if (body["error"].isString()) return body["error"].asString();
    if (body["body"].isObject() && body["body"]["error"].isString()) return body["body"]["error"].asString();
  }
  return "status " + std::to_string(response.status);
}

// If-None-Match names etag (weakly or not) or is "*".
bool MatchesEtag(std::string const& ifNoneMatch, std::string const& etag) {
  // Walks the comma-separated list. For W/"a", "b" the items compared are "a" and "b", still with
  // their quotes, which etag must have too.
  size_t start = 0;
  while (start < ifNoneMatch.size()) {
    size_t end = ifNoneMatch.find(',', start);
    if (end == std::string::npos) end = ifNoneMatch.size();
    std::string item = ifNoneMatch.substr(start, end - start);
    // For a blank item the first erase removes everything; the second then starts at npos + 1,
    // which wraps to 0, so an empty item passes through without an exception.
    item.erase(0, item.find_first_not_of(" \t"));
    item.erase(item.find_last_not_of(" \t") + 1);
    if (item.rfind("W/", 0) == 0) item.erase(0, 2);
    if (item == "*" || item == etag) return true;
    start = end + 1;
  }
  return false;
}

uint64_t LastEventId(httplib::Request const& request, uint64_t newest) {
  std::string const text = request.get_header_value("Last-Event-ID");
  // Nineteen digits are below 2^64, so stoull cannot throw here. A missing or malformed id gives
  // newest, and the stream then begins with the next event published.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 19) return newest;
  return std::stoull(text);
}

}  // namespace

// m_files reads m_options.webRoot, so m_options must stay declared before it in the class. The
// event log is held by reference and must outlive the server.
HttpServer::HttpServer(HttpServerOptions options, MessagesHandler messages, EventLog& events, ModelHandler model)
    : m_options(std::move(options)),
      m_messages(std::move(messages)),
      m_model(std::move(model)),
      m_events(events),
      m_files(m_options.webRoot),
      m_server(std::make_unique<httplib::Server>()) {
  // HasToken refuses everything when the token is empty, so one is made up here; Token() hands it
  // to whoever has to pass it on.
  if (m_options.token.empty()) m_options.token = AccessRules::RandomToken();
  // The library takes ownership of the returned queue. Its limit is 64 + 16 = 80 threads, and
  // since at most 64 can hold streams, 16 remain for other requests.
  m_server->new_task_queue = [] { return new ConnectionThreads(MaxStreams + RequestThreads); };
  m_server->set_payload_max_length(MaxBody);
  // A response goes out as headers, then body: without this the body waits for the peer's delayed ACK.
  m_server->set_tcp_nodelay(true);
  // A page keeps its few connections for many requests.
  m_server->set_keep_alive_max_count(1000);
  // The library's default shares the port with any other server on it; a busy port must be an error.
  m_server->set_socket_options([](int socket) {
    // On Linux this still lets a restarted server bind while connections of the previous one are
    // in TIME_WAIT.
    int const yes = 1;
    setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  Route();
}

HttpServer::~HttpServer() { Stop(); }

bool HttpServer::Bind(std::string& error) {
  // With port 0 the system chooses the port and the library returns it, or a negative number on
  // failure. That is turned into 0, so the one test below covers both ways of binding.
  if (m_options.port == 0) {
    m_port = m_server->bind_to_any_port(m_options.bind);
    if (m_port <= 0) m_port = 0;
  } else if (m_server->bind_to_port(m_options.bind, m_options.port)) {
    m_port = m_options.port;
  }
  if (m_port == 0) {
    error = "cannot listen on " + m_options.bind + ":" + std::to_string(m_options.port) +
            " (the port is taken or the address is not one of this machine's)";
    return false;
  }
  // The rules need the real port, which is known only now when 0 was asked for. The pre-routing
  // handler uses m_access without a null test, so Run must come after a Bind that succeeded.
  m_access = std::make_unique<AccessRules>(m_options.bind, m_port, m_options.token);
  return true;
}

void HttpServer::Run() { m_server->listen_after_bind(); }

// The log is closed first: that wakes the streams waiting in After, whose providers then see
// IsClosed and end, so their threads can be joined when the library shuts its queue down. The
// destructor calls this again, which changes nothing in the log.
void HttpServer::Stop() {
  m_events.Close();
  m_server->stop();
}

void HttpServer::Route() {
  // Runs before any route is chosen; Handled ends the request with the response as it stands,
  // Unhandled lets routing go on. The Host is checked first because the Origin is then compared
  // with it. Only paths under /api/ need the token, since a browser opening the page cannot add an
  // Authorization header to that load.
  m_server->set_pre_routing_handler([this](httplib::Request const& request, httplib::Response& response) {
    std::string const host = request.get_header_value("Host");
    if (!m_access->IsOwnHost(host)) {
      Refuse(response, 403, "the Host \"" + host + "\" is not this server");
      return httplib::Server::HandlerResponse::Handled;
    }
    if (!m_access->IsOwnOrigin(request.get_header_value("Origin"), host)) {
      Refuse(response, 403, "requests from the origin \"" + request.get_header_value("Origin") + "\" are refused");
      return httplib::Server::HandlerResponse::Handled;
    }
    if (request.path.rfind("/api/", 0) == 0 && !m_access->HasToken(request.get_header_value("Authorization"))) {
      response.set_header("WWW-Authenticate", "Bearer");
      Refuse(response, 401, "the request needs the server's token as \"Authorization: Bearer TOKEN\"");
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });

  // One line for every refusal, ours or the library's (a body over the limit, a bad request line).
  httplib::Server::HandlerWithResponse const logRefusal = [](httplib::Request const& request,
                                                             httplib::Response& response) {
    // Refuse fills the body, so an empty one usually means that the library turned the request
    // down itself. It gets a JSON reason here, in the same form as the other refusals.
    if (response.body.empty()) {
      std::string const reason = response.status == 413 ? "the body is over 64 MiB"
                                                        : "the request is not one this server reads";
      response.set_content(ErrorJson(reason), "application/json");
    }
    Log().errorv("%s %s refused with %d: %s", request.method.c_str(), request.path.c_str(), response.status,
                 ReasonOf(response).c_str());
    return httplib::Server::HandlerResponse::Handled;
  };
  m_server->set_error_handler(logRefusal);

  m_server->Post("/api/messages", [this](httplib::Request const& request, httplib::Response& response) {
    ApiAnswer answer = m_messages(request.body);
    // An error goes through set_content, not SendBody: a content provider leaves response.body
    // empty, and logRefusal would then replace the handler's answer with its own text.
    if (answer.status >= 400) {
      response.status = answer.status;
      response.set_content(answer.json, "application/json");
      return;
    }
    SendBody(response, std::make_shared<std::string const>(std::move(answer.json)), "application/json");
  });

  m_server->Get("/api/events", [this](httplib::Request const& request, httplib::Response& response) {
    // The stream's callbacks get their own reference to the counter, so the release at the end
    // does not depend on this object's member.
    std::shared_ptr<std::atomic<size_t>> streams = m_streams;
    // Counting first and comparing the result makes the check atomic: two requests arriving
    // together cannot both take place 64. The one that gets 65 gives its place back before
    // refusing.
    if (++*streams > MaxStreams) {
      --*streams;
      return Refuse(response, 503, "already " + std::to_string(MaxStreams) + " event streams are open");
    }
    // The provider is called again and again, so the id last sent lives in shared storage that
    // carries over between calls.
    auto sent = std::make_shared<uint64_t>(LastEventId(request, m_events.LastId()));
    response.set_header("Cache-Control", "no-cache");
    response.set_chunked_content_provider(
        "text/event-stream",
        [this, sent](size_t offset, httplib::DataSink& sink) {
          // The offset is 0 only until something has been written, so this goes out once. It tells
          // the browser to reconnect one second after a lost connection.
          if (offset == 0) {
            std::string const start = "retry: 1000\n\n";
            if (!sink.write(start.data(), start.size())) return false;
          }
          // Waits in short slices: a reader that went away frees its stream within one.
          auto const quietUntil = std::chrono::steady_clock::now() + StreamKeepAlive;
          std::vector<ServerEvent> events;
          // Five seconds hold about 25 slices of 200 ms. An event ends the wait at once, so the
          // slice length does not delay delivery.
          while (events.empty() && std::chrono::steady_clock::now() < quietUntil) {
            events = m_events.After(*sent, StreamSlice);
            // Returning false ends the stream, and the release callback then frees its place in
            // the count.
            if (m_events.IsClosed() || !sink.is_writable()) return false;
          }
          // A comment when nothing happened keeps the connection from looking idle.
          std::string text = events.empty() ? std::string(": keep-alive\n\n") : std::string();
          for (ServerEvent const& event : events) text += EventLog::Format(event);
          // Advancing before the write loses nothing: if the write fails the stream ends, and a
          // reconnecting reader names the last id it really received.
          if (!events.empty()) *sent = events.back().id;
          return sink.write(text.data(), text.size());
        },
        [streams](bool) { --*streams; });
  });

  m_server->Get("/api/model", [this](httplib::Request const& request, httplib::Response& response) {
    // The answer shares ownership of the bytes, so they stay alive while being sent even if the
    // project drops its own reference.
    ModelAnswer const model = m_model ? m_model() : ModelAnswer();
    if (!model.data) return Refuse(response, 404, "the project has no model");
    std::string const etag = "\"" + model.hash + "\"";
    response.set_header("ETag", etag);
    // Kept, but asked again each time: the same path serves another project after a restart.
    response.set_header("Cache-Control", "no-cache");
    response.set_header("Vary", "Accept-Encoding");
    // Tested before any unpacking, so a client with a current copy costs little. The hash is of
    // the unpacked bytes, so one tag serves both the packed and the unpacked form.
    if (MatchesEtag(request.get_header_value("If-None-Match"), etag)) {
      response.status = 304;
      return;
    }
    if (model.encoding.empty()) return SendBody(response, model.data, "application/octet-stream");
    if (model.encoding == "gzip" && StaticFiles::Accepts(request.get_header_value("Accept-Encoding"), "gzip")) {
      response.set_header("Content-Encoding", "gzip");
      return SendBody(response, model.data, "application/octet-stream");
    }
    // Reached when the client does not take gzip or the encoding is an unknown one. The first test
    // catches the unknown encoding before Unpack is tried. The bytes are unpacked anew for each
    // such request.
    auto unpacked = std::make_shared<std::string>();
    if (model.encoding != "gzip" || !Gzip::Unpack(*model.data, *unpacked))
      return Refuse(response, 500, "the project's model file cannot be unpacked");
    SendBody(response, unpacked, "application/octet-stream");
  });

  // The library tries patterns in the order they were registered. These catch-alls must follow the
  // real API routes, which they would hide, and precede ".*", which would look up an unknown API
  // path as a file.
  m_server->Get("/api/.*", [](httplib::Request const& request, httplib::Response& response) {
    Refuse(response, 404, "no API " + request.path);
  });
  m_server->Post("/api/.*", [](httplib::Request const& request, httplib::Response& response) {
    Refuse(response, 404, "no API " + request.path);
  });

  m_server->Get(".*", [this](httplib::Request const& request, httplib::Response& response) {
    StaticFile file;
    if (!m_files.Find(request.path, request.get_header_value("Accept-Encoding"), file))
      return Refuse(response, 404, "no file " + request.path);
    std::shared_ptr<std::string const> content = ReadFile(file.path);
    // Find saw the file, but it can disappear or be unreadable by the time it is opened.
    if (!content) return Refuse(response, 404, "cannot read " + request.path);
    response.set_header("Cache-Control", file.cacheControl);
    response.set_header("Vary", "Accept-Encoding");
    response.set_header("X-Content-Type-Options", "nosniff");
    if (!file.contentEncoding.empty()) response.set_header("Content-Encoding", file.contentEncoding);
    // The body may be a .br or .gz twin, so it must go out byte for byte under the
    // Content-Encoding set above.
    SendBody(response, content, file.contentType);
  });
}
