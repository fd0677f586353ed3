// Starting clustrel-host with pipes, and the line exchange with it.
#include "app/HostProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "Host/KynClientFx/Session/JsonLine.h"

namespace {

constexpr int AnswerTimeoutMs = 60000;

bool WriteAll(int fd, std::string const& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t const n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

}  // namespace

Json::Value HostReply::Notification(char const* type) const {
  for (auto it = notifications.rbegin(); it != notifications.rend(); ++it)
    if ((*it)["notification"].asString() == type) return (*it)["body"];
  return Json::Value();
}

HostProcess::HostProcess(std::string const& binary, std::vector<std::string> const& arguments,
                         std::string const& stderrPath) {
  int toChild[2], fromChild[2];
  if (pipe2(toChild, O_CLOEXEC) != 0) return;
  if (pipe2(fromChild, O_CLOEXEC) != 0) {
    close(toChild[0]);
    close(toChild[1]);
    return;
  }
  std::vector<std::string> argv{binary};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<char*> raw;
  for (std::string& argument : argv) raw.push_back(argument.data());
  raw.push_back(nullptr);

  m_pid = fork();
  if (m_pid == 0) {
    int const err = open(stderrPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    dup2(toChild[0], STDIN_FILENO);
    dup2(fromChild[1], STDOUT_FILENO);
    if (err >= 0) dup2(err, STDERR_FILENO);
    execv(raw[0], raw.data());
    _exit(127);
  }
  close(toChild[0]);
  close(fromChild[1]);
  m_in = toChild[1];
  m_out = fromChild[0];
  // A process that died must not take the test with it through SIGPIPE.
  signal(SIGPIPE, SIG_IGN);
}

HostProcess::~HostProcess() { Finish(); }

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
  if (m_in < 0) return reply;
  Json::Value line(Json::objectValue);
  line["id"] = m_nextId++;
  line["type"] = type;
  if (!request.isNull()) line["request"] = request;
  if (!WriteAll(m_in, JsonLine::Write(line) + "\n")) return reply;
  std::string text, error;
  while (ReadLine(text)) {
    Json::Value value;
    if (!JsonLine::Parse(text, value, error)) continue;
    if (value.isMember("notification")) {
      reply.notifications.push_back(std::move(value));
      continue;
    }
    reply.answer = std::move(value);
    break;
  }
  return reply;
}

int HostProcess::Finish() {
  if (m_pid <= 0) return m_exitCode;
  if (m_in >= 0) close(m_in);
  m_in = -1;
  // Whatever it still writes is read and dropped, so that it never blocks on a full pipe.
  std::string ignored;
  while (ReadLine(ignored)) {
  }
  if (m_timedOut) kill(m_pid, SIGKILL);   // hung: the test has failed already
  if (m_out >= 0) close(m_out);
  m_out = -1;
  int status = 0;
  if (waitpid(m_pid, &status, 0) == m_pid && WIFEXITED(status)) m_exitCode = WEXITSTATUS(status);
  m_pid = -1;
  return m_exitCode;
}
