// Starting, feeding and killing clustrel-host.
#include "proof/KillableHost.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "apps/clustrel-host/JsonLine.h"
#include "support/ChildProcess.h"

KillableHost::KillableHost(std::string const& binary, std::vector<std::string> const& arguments,
                           std::string const& stderrPath) {
  ChildPipes const child = StartWithPipes(binary, arguments, stderrPath, StderrFile::Append);
  m_pid = child.pid;
  m_in = child.in;
  m_out = child.out;
}

KillableHost::~KillableHost() { Kill(); }

// Each call takes a fresh id, even when the write then fails, so an id is not used for two
// requests.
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
  // One deadline covers the whole call, so a stream of notifications cannot stretch the wait.
  auto const deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (m_out >= 0) {
    size_t end;
    // Lines left over from an earlier read come first: one read may bring several answers, and
    // poll would not report those again. Lines that do not parse are dropped.
    while ((end = m_buffer.find('\n')) != std::string::npos) {
      std::string const text = m_buffer.substr(0, end);
      m_buffer.erase(0, end + 1);
      Json::Value value;
      if (JsonLine::Parse(text, value).IsOk() && !value.isMember("notification")) return value;
    }
    auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // With exactly 0 ms left poll still looks once without waiting, so a timeout of 0 takes what
    // is already in the pipe.
    if (left.count() < 0) return Json::Value();
    pollfd ready{m_out, POLLIN, 0};
    int const polled = poll(&ready, 1, int(left.count()));
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) return Json::Value();
    char chunk[65536];
    ssize_t const n = read(m_out, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    // End of output and a read error give null just as a timeout does; an unfinished line stays in
    // m_buffer.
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
  // m_pid is -1 after Kill or Finish, which makes a second call and the destructor harmless.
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
  // Reading on until null keeps a full output pipe from blocking the host before it can exit; the
  // answers are discarded.
  while (!ReadAnswer(60000).isNull()) {
  }
  int status = 0;
  int code = -1;
  pid_t done = 0;
  // Up to 1000 looks 10 ms apart, counted from the end of the draining above.
  for (int waited = 0; waited < 1000 && (done = waitpid(m_pid, &status, WNOHANG)) == 0; ++waited) usleep(10000);
  if (done == 0) {
    kill(m_pid, SIGKILL);   // still running ten seconds after its input closed: hung
    waitpid(m_pid, &status, 0);
  } else if (done == m_pid && WIFEXITED(status)) {
    // A process ended by a signal has no exit code and leaves -1.
    code = WEXITSTATUS(status);
  }
  m_pid = -1;
  close(m_out);
  m_out = -1;
  return code;
}
