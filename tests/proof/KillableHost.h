// A clustrel-host process that a test can kill at any moment: request lines go
// in without waiting, answers are read with a deadline, and Kill() sends
// SIGKILL, as a crash or a power cut would end the process.
#pragma once

#include <sys/types.h>

#include <json/json.h>

#include <string>
#include <vector>

class KillableHost {
 public:
  // Starts binary with arguments; stderr goes to stderrPath.
  KillableHost(std::string const& binary, std::vector<std::string> const& arguments, std::string const& stderrPath);
  // Kills the process if it still runs.
  ~KillableHost();
  KillableHost(KillableHost const&) = delete;
  KillableHost& operator=(KillableHost const&) = delete;

  bool Started() const { return m_pid > 0; }

  // Writes one request line; its id is answered. -1 when the process no longer reads.
  int Send(std::string const& type, Json::Value const& request);
  // The next answer (notifications are skipped); null when none came within timeoutMs.
  Json::Value ReadAnswer(int timeoutMs);
  // Sends and waits up to a minute for the answer.
  Json::Value Request(std::string const& type, Json::Value const& request);

  // SIGKILL, then waits for the process to be gone.
  void Kill();
  // Ends the input and waits: the exit code, -1 when it did not exit normally.
  int Finish();

 private:
  pid_t m_pid = -1;
  int m_in = -1;
  int m_out = -1;
  std::string m_buffer;
  int m_nextId = 1;
};
