// Starting, feeding and killing clustrel-host.
#include "proof/KillableHost.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "Host/KynClientFx/Session/JsonLine.h"

namespace {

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

KillableHost::KillableHost(std::string const& binary, std::vector<std::string> const& arguments,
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
  signal(SIGPIPE, SIG_IGN);   // writing to a killed process must not end the test
}

KillableHost::~KillableHost() { Kill(); }

int KillableHost::Send(std::string const& type, Json::Value const& request) {
  if (m_in < 0) return -1;
  Json::Value line(Json::objectValue);
  int const id = m_nextId++;
  line["id"] = id;
  line["type"] = type;
  if (!request.isNull()) line["request"] = request;
  return WriteAll(m_in, JsonLine::Write(line) + "\n") ? id : -1;
}

Json::Value KillableHost::ReadAnswer(int timeoutMs) {
  auto const deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (m_out >= 0) {
    size_t end;
    while ((end = m_buffer.find('\n')) != std::string::npos) {
      std::string const text = m_buffer.substr(0, end);
      m_buffer.erase(0, end + 1);
      Json::Value value;
      std::string error;
      if (JsonLine::Parse(text, value, error) && !value.isMember("notification")) return value;
    }
    auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() < 0) return Json::Value();
    pollfd ready{m_out, POLLIN, 0};
    int const polled = poll(&ready, 1, int(left.count()));
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) return Json::Value();
    char chunk[65536];
    ssize_t const n = read(m_out, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Json::Value();
    m_buffer.append(chunk, size_t(n));
  }
  return Json::Value();
}

Json::Value KillableHost::Request(std::string const& type, Json::Value const& request) {
  if (Send(type, request) < 0) return Json::Value();
  return ReadAnswer(60000);
}

void KillableHost::Kill() {
  if (m_pid <= 0) return;
  kill(m_pid, SIGKILL);
  int status = 0;
  waitpid(m_pid, &status, 0);
  m_pid = -1;
  if (m_in >= 0) close(m_in);
  if (m_out >= 0) close(m_out);
  m_in = m_out = -1;
}

int KillableHost::Finish() {
  if (m_pid <= 0) return -1;
  close(m_in);
  m_in = -1;
  while (!ReadAnswer(60000).isNull()) {
  }
  int status = 0;
  int code = -1;
  pid_t done = 0;
  for (int waited = 0; waited < 1000 && (done = waitpid(m_pid, &status, WNOHANG)) == 0; ++waited) usleep(10000);
  if (done == 0) {
    kill(m_pid, SIGKILL);   // still running ten seconds after its input closed: hung
    waitpid(m_pid, &status, 0);
  } else if (done == m_pid && WIFEXITED(status)) {
    code = WEXITSTATUS(status);
  }
  m_pid = -1;
  close(m_out);
  m_out = -1;
  return code;
}
