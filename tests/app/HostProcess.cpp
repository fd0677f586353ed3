// Starting clustrel-host with pipes, and the line exchange with it.
#include "app/HostProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "apps/clustrel-host/JsonLine.h"
#include "support/ChildProcess.h"

namespace {

// Limits one poll, not a whole exchange: the minute starts anew whenever output arrives.
constexpr int AnswerTimeoutMs = 60000;


}  // namespace

// Searches from the back, so of two notifications of the same type the later one's body is
// returned.
Json::Value HostReply::Notification(char const* type) const {
  for (auto it = notifications.rbegin(); it != notifications.rend(); ++it)
    if ((*it)["notification"].asString() == type) return (*it)["body"];
  return Json::Value();
}

HostProcess::HostProcess(std::string const& binary, std::vector<std::string> const& arguments,
                         std::string const& stderrPath) {
  ChildPipes const child = StartWithPipes(binary, arguments, stderrPath, StderrFile::Append);
  m_pid = child.pid;
  m_in = child.in;
  m_out = child.out;
}

HostProcess::~HostProcess() { Finish(); }

// One read may bring several lines or part of one. With "a\nb\nc" buffered, two calls return "a"
// and "b" without polling, and "c" waits for its newline. Text the process leaves without a
// newline at its end is not returned.
bool HostProcess::ReadLine(std::string& line) {
  while (true) {
    size_t const end = m_buffer.find('\n');
    if (end != std::string::npos) {
      line = m_buffer.substr(0, end);
      m_buffer.erase(0, end + 1);
      return true;
    }
    pollfd ready{m_out, POLLIN, 0};
    int const polled = poll(&ready, 1, AnswerTimeoutMs);
    if (polled < 0 && errno == EINTR) continue;
    // Stays set, since Finish decides by it whether to kill the process.
    if (polled == 0) m_timedOut = true;
    if (polled <= 0) return false;
    char chunk[65536];
    ssize_t const n = read(m_out, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    m_buffer.append(chunk, size_t(n));
  }
}

HostReply HostProcess::Send(std::string const& type, Json::Value const& request) {
  HostReply reply;
  // Finish sets m_in to -1, so a later Send returns a null answer at once.
  if (m_in < 0) return reply;
  Json::Value line(Json::objectValue);
  line["id"] = m_nextId++;
  line["type"] = type;
  if (!request.isNull()) line["request"] = request;
  if (!WriteAll(m_in, JsonLine::Write(line) + "\n")) return reply;
  std::string text;
  while (ReadLine(text)) {
    Json::Value value;
    if (!JsonLine::Parse(text, value).IsOk()) continue;
    if (value.isMember("notification")) {
      reply.notifications.push_back(std::move(value));
      continue;
    }
    // The id is not compared: with one request sent at a time, the first parsed line that is no
    // notification counts as the answer.
    reply.answer = std::move(value);
    break;
  }
  return reply;
}

bool HostProcess::WaitForNotification(std::string const& type) {
  std::string text;
  while (ReadLine(text)) {
    Json::Value value;
    if (JsonLine::Parse(text, value).IsOk() && value["notification"].asString() == type) return true;
  }
  return false;
}

int HostProcess::Finish() {
  if (m_pid <= 0) return m_exitCode;
  // Must come before the reading below: a process still waiting for input would not end, and the
  // loop would run into the timeout.
  if (m_in >= 0) close(m_in);
  m_in = -1;
  // Whatever it still writes is read and dropped, so that it never blocks on a full pipe.
  std::string ignored;
  while (ReadLine(ignored)) {
  }
  // waitpid below has no time limit, so a hung process must be killed first.
  if (m_timedOut) kill(m_pid, SIGKILL);   // hung: the test has failed already
  if (m_out >= 0) close(m_out);
  m_out = -1;
  int status = 0;
  if (waitpid(m_pid, &status, 0) == m_pid && WIFEXITED(status)) m_exitCode = WEXITSTATUS(status);
  // Makes a second call, such as the destructor's, return the stored exit code instead of waiting
  // again.
  m_pid = -1;
  return m_exitCode;
}
