// Driving clustrel-host with both pipes polled at once.
#include "proof/PipelinedHost.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

#include "apps/clustrel-host/JsonLine.h"
#include "support/ChildProcess.h"

namespace {

// Limits one wait in poll, not a whole exchange: each time poll reports something, the next wait
// starts again from the full minute.
constexpr int SilenceLimitMs = 60000;

}  // namespace

PipelinedHost::PipelinedHost(std::string const& binary, std::vector<std::string> const& arguments,
                             std::string const& stderrPath) {
  ChildPipes const child = StartWithPipes(binary, arguments, stderrPath, StderrFile::Truncate);
  m_pid = child.pid;
  m_in = child.in;
  m_out = child.out;
  // Only the input end is non-blocking. POLLOUT promises some room, not room for all pending
  // bytes, so a blocking write could wait on a host that is itself stuck writing answers nobody
  // reads.
  if (m_in >= 0) fcntl(m_in, F_SETFL, fcntl(m_in, F_GETFL) | O_NONBLOCK);
}

PipelinedHost::~PipelinedHost() {
  std::vector<std::string> ignored;
  Finish(ignored);
}

PipelinedHost::Read PipelinedHost::ReadLine(std::string& line, int timeoutMs) {
  while (true) {
    // One read can bring several lines, so those already buffered are handed out before the pipe
    // is polled again.
    size_t const end = m_buffer.find('\n');
    if (end != std::string::npos) {
      line = m_buffer.substr(0, end);
      m_buffer.erase(0, end + 1);
      return Read::Line;
    }
    pollfd ready{m_out, POLLIN, 0};
    int const polled = poll(&ready, 1, timeoutMs);
    if (polled < 0 && errno == EINTR) continue;
    if (polled == 0) return Read::Nothing;
    if (polled < 0) return Read::Closed;
    char chunk[65536];
    ssize_t const n = read(m_out, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Read::Closed;
    m_buffer.append(chunk, size_t(n));
  }
}

bool PipelinedHost::Exchange(std::vector<std::string> const& lines, std::vector<Json::Value>& answers,
                             std::string& error) {
  answers.clear();
  if (m_in < 0) {
    error = "no process";
    return false;
  }
  std::string pending;
  for (std::string const& line : lines) pending += line + "\n";
  size_t written = 0;
  while (answers.size() < lines.size()) {
    // Once everything is written, no events are asked for on the input; a pipe with room would
    // otherwise wake poll at once on every pass.
    pollfd fds[2] = {{m_out, POLLIN, 0}, {m_in, short(written < pending.size() ? POLLOUT : 0), 0}};
    int const polled = poll(fds, 2, SilenceLimitMs);
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) {
      error = "no answer for a minute after " + std::to_string(answers.size()) + " answers";
      return false;
    }
    if (written < pending.size() && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t const n = write(m_in, pending.data() + written, pending.size() - written);
      // A full pipe (EAGAIN) leaves written as it was, and the rest is offered again after the
      // next poll.
      if (n < 0 && errno != EAGAIN && errno != EINTR) {
        error = "the process closed its input";
        return false;
      }
      if (n > 0) written += size_t(n);
    }
    // The wake-up may have been for writing only, and m_out still blocks, so reading here without
    // data would stall both directions.
    if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    char chunk[65536];
    ssize_t const n = read(m_out, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = "the process ended after " + std::to_string(answers.size()) + " answers";
      return false;
    }
    m_buffer.append(chunk, size_t(n));
    // A chunk may end in the middle of a line: from {"a":1}\n{"b" the first object is parsed and
    // {"b" stays in m_buffer until the next read completes it.
    for (size_t end; (end = m_buffer.find('\n')) != std::string::npos;) {
      std::string const text = m_buffer.substr(0, end);
      m_buffer.erase(0, end + 1);
      Json::Value value;
      if (!JsonLine::Parse(text, value).IsOk()) {
        error = "not JSON: " + text.substr(0, 200);
        return false;
      }
      if (!value.isMember("notification")) answers.push_back(std::move(value));
    }
  }
  return true;
}

long PipelinedHost::ResidentKiB() const {
  std::ifstream status("/proc/" + std::to_string(m_pid) + "/status");
  std::string key;
  while (status >> key) {
    if (key == "VmRSS:") {
      long kib = -1;
      status >> kib;
      return kib;
    }
    status.ignore(1 << 20, '\n');
  }
  return -1;
}

int PipelinedHost::Finish(std::vector<std::string>& unexpectedLines) {
  if (m_pid <= 0) return -1;
  // Closing the input gives the host its end of file. Its output is then drained before waitpid,
  // since a host blocked on a full pipe would never exit.
  if (m_in >= 0) close(m_in);
  m_in = -1;
  std::string line;
  Read read;
  while ((read = ReadLine(line, SilenceLimitMs)) == Read::Line) unexpectedLines.push_back(line);
  if (read == Read::Nothing) kill(m_pid, SIGKILL);   // hung: the caller fails on the exit code
  close(m_out);
  m_out = -1;
  int status = 0;
  int code = -1;
  // An exit code counts only if the output reached its end; after a timeout the result stays -1,
  // even if the process exited by itself just before the kill.
  if (waitpid(m_pid, &status, 0) == m_pid && WIFEXITED(status) && read == Read::Closed) code = WEXITSTATUS(status);
  // Makes a second call, such as the destructor's after an explicit Finish, return at once.
  m_pid = -1;
  return code;
}
