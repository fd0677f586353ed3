// Starting `clustrel-host serve` and talking HTTP to it.
#include "app/ServeProcess.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "apps/clustrel-host/JsonLine.h"
#include "support/ChildProcess.h"

namespace {

// Starts the server as a child process, reads its ready line from a pipe and talks HTTP to it over
// the loopback address. The constructor fills m_ready, which supplies the port and token, so
// Ready() has to hold before a request is made. m_pid stays positive until the child has been
// waited for; after that Stop, WaitForExit and the destructor leave the process alone. ReadEvents
// passes the raw stream to ParseEvents, which keeps an unfinished event in the caller's buffer.
constexpr int ReadyTimeoutMs = 30000;

int ExitCode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

}  // namespace

ServeProcess::ServeProcess(std::vector<std::string> const& arguments, std::string const& stderrPath) {
  std::vector<std::string> all{"serve"};
  all.insert(all.end(), arguments.begin(), arguments.end());
  ChildPipes const child = StartWithPipes(CLX_HOST_BINARY, all, stderrPath, StderrFile::Truncate);
  m_pid = child.pid;
  m_out = child.out;
  if (child.in >= 0) close(child.in);
  std::string line;
  while (m_out >= 0 && line.find('\n') == std::string::npos) {
    pollfd ready{m_out, POLLIN, 0};
    // The limit applies to each wait, so output that arrives in pieces starts the 30 seconds
    // again. An interrupted wait is repeated; a timeout or the end of the output leaves the loop.
    int const polled = poll(&ready, 1, ReadyTimeoutMs);
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) break;
    char chunk[4096];
    ssize_t const n = read(m_out, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    line.append(chunk, size_t(n));
  }
  Json::Value value;
  // Only a complete line that parses sets m_ready. In other cases it stays null, which is how
  // Ready() reports a failed start.
  if (line.find('\n') != std::string::npos && JsonLine::Parse(line.substr(0, line.find('\n')), value).IsOk())
    m_ready = value;
}

ServeProcess::~ServeProcess() {
  if (m_pid > 0) {
    // SIGKILL cannot be caught or ignored, so the wait that follows ends, and it also keeps the
    // child from staying behind as a zombie.
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
  }
  if (m_out >= 0) close(m_out);
}

httplib::Client ServeProcess::Client(bool withToken) const {
  httplib::Client client("127.0.0.1", Port());
  client.set_read_timeout(60, 0);
  if (withToken) client.set_bearer_token_auth(Token());
  return client;
}

httplib::Result ServeProcess::Post(std::string const& body) const {
  return Client().Post("/api/messages", body, "application/json");
}

Json::Value ServeProcess::PostJson(Json::Value const& body) const {
  httplib::Result const result = Post(JsonLine::Write(body));
  Json::Value value;
  if (!result || !JsonLine::Parse(result->body, value).IsOk()) return Json::Value();
  return value;
}

std::vector<StreamEvent> ServeProcess::ReadEvents(size_t count, std::chrono::milliseconds timeout,
                                                  std::string const& lastEventId) const {
  httplib::Client client = Client();
  // The cast drops fractions: 1500 ms becomes 1 s, and the added second makes it 2. The read
  // timeout is thus longer than the deadline, and a short timeout does not turn into 0.
  client.set_read_timeout(std::chrono::duration_cast<std::chrono::seconds>(timeout).count() + 1, 0);
  httplib::Headers headers;
  if (!lastEventId.empty()) headers.emplace("Last-Event-ID", lastEventId);
  std::vector<StreamEvent> events;
  std::string buffer;
  auto const deadline = std::chrono::steady_clock::now() + timeout;
  client.Get("/api/events", headers, [&](char const* data, size_t length) {
    buffer.append(data, length);
    for (StreamEvent& event : ParseEvents(buffer)) events.push_back(std::move(event));
    // Returning false ends the request. This runs only when data arrives, so a silent stream is
    // ended by the read timeout instead.
    return events.size() < count && std::chrono::steady_clock::now() < deadline;
  });
  return events;
}

int ServeProcess::Stop(int signal) {
  if (m_pid <= 0) return -1;
  kill(m_pid, signal);
  return WaitForExit();
}

int ServeProcess::WaitForExit() {
  if (m_pid <= 0) return -1;
  int status = 0;
  waitpid(m_pid, &status, 0);
  // Once the child is reaped the system may reuse its id, so it is forgotten here and no later
  // signal can reach another process.
  m_pid = -1;
  return ExitCode(status);
}

std::vector<StreamEvent> ParseEvents(std::string& buffer) {
  std::vector<StreamEvent> events;
  size_t end;
  while ((end = buffer.find("\n\n")) != std::string::npos) {
    // The block keeps the first of the two newlines, so each of its lines ends in one and the
    // search below always finds it. With "event: a", two newlines and "id: 2", end is 8, the block
    // has 9 characters, 10 are erased and "id: 2" waits for more data.
    std::string const block = buffer.substr(0, end + 1);
    buffer.erase(0, end + 2);
    StreamEvent event;
    size_t start = 0;
    while (start < block.size()) {
      size_t const lineEnd = block.find('\n', start);
      std::string const line = block.substr(start, lineEnd - start);
      start = lineEnd + 1;
      size_t const colon = line.find(": ");
      if (colon == std::string::npos) continue;
      std::string const field = line.substr(0, colon), value = line.substr(colon + 2);
      if (field == "id") event.id = value;
      if (field == "event") event.name = value;
      if (field == "data") event.data = value;
    }
    // A block without an event name, such as a bare comment, is dropped.
    if (!event.name.empty()) events.push_back(std::move(event));
  }
  return events;
}

Json::Value Message(int id, std::string const& type, Json::Value const& request) {
  Json::Value message(Json::objectValue);
  message["id"] = id;
  message["type"] = type;
  if (!request.isNull()) message["request"] = request;
  return message;
}
