// One running clustrel-host process driven over its standard input and output,
// as a user interface drives it: a request line goes in, the notifications it
// caused and then its answer come back. Standard error goes to a file, where
// the tests read the library's log lines.
#pragma once

#include <sys/types.h>

#include <json/json.h>

#include <string>
#include <vector>

struct HostReply {
  Json::Value answer;                       // null when the process gave none in time
  std::vector<Json::Value> notifications;   // in the order sent
  bool Succeeded() const { return answer["status"].asString() == "success"; }
  Json::Value const& Body() const { return answer["body"]; }
  // The body of the last notification of that type; null when none came.
  Json::Value Notification(char const* type) const;
};

class HostProcess {
 public:
  // Starts binary with arguments; stderr is appended to stderrPath.
  HostProcess(std::string const& binary, std::vector<std::string> const& arguments, std::string const& stderrPath);
  // Finish, if not done yet.
  ~HostProcess();
  HostProcess(HostProcess const&) = delete;
  HostProcess& operator=(HostProcess const&) = delete;

  bool Started() const { return m_pid > 0; }
  // One request; waits up to a minute for its answer.
  HostReply Send(std::string const& type, Json::Value const& request = Json::Value());
  // Reads what the process writes of its own accord until a notification of
  // type comes (a minute at most); false when none came.
  bool WaitForNotification(std::string const& type);
  // Ends the input and waits for the process: its exit code, -1 when it did not exit normally.
  int Finish();

 private:
  bool ReadLine(std::string& line);

  pid_t m_pid = -1;
  int m_in = -1;    // the process's standard input
  int m_out = -1;   // its standard output
  std::string m_buffer;
  int m_nextId = 1;
  int m_exitCode = -1;
  bool m_timedOut = false;
};
