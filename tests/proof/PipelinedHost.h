// A clustrel-host process fed many request lines at once, as a busy user
// interface would queue them: the lines are written while the answers are read,
// so neither pipe can fill up and stall the other. Notifications are dropped;
// the answers come back in the order they were read.
#pragma once

#include <sys/types.h>

#include <json/json.h>

#include <string>
#include <vector>

class PipelinedHost {
 public:
  // Starts binary with arguments; stderr goes to stderrPath.
  PipelinedHost(std::string const& binary, std::vector<std::string> const& arguments, std::string const& stderrPath);
  ~PipelinedHost();
  PipelinedHost(PipelinedHost const&) = delete;
  PipelinedHost& operator=(PipelinedHost const&) = delete;

  bool Started() const { return m_pid > 0; }

  // Writes every line (each without its line feed) and reads one answer per line.
  // False, with a reason, when the process stops answering for a minute, dies or
  // writes a line that is not JSON.
  bool Exchange(std::vector<std::string> const& lines, std::vector<Json::Value>& answers, std::string& error);

  // The process's resident memory in KiB (VmRSS), -1 when it cannot be read.
  long ResidentKiB() const;

  // Ends the input, keeps what the process still writes (answer lines nobody
  // asked for) and waits for it: the exit code, -1 when it did not exit normally.
  int Finish(std::vector<std::string>& unexpectedLines);

 private:
  enum class Read { Line, Nothing, Closed };
  Read ReadLine(std::string& line, int timeoutMs);

  pid_t m_pid = -1;
  int m_in = -1;
  int m_out = -1;
  std::string m_buffer;
};
