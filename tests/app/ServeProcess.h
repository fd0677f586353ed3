// One running `clustrel-host serve` process as a browser page talks to it: the
// ready line it prints, an HTTP client that carries the token and the server's
// own Host, and an event stream reader. Standard error goes to a file, where the
// tests read the log lines. The process is killed when the object goes.
#pragma once

#include <httplib.h>
#include <json/json.h>
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/TextFile.h"


struct StreamEvent {
  std::string id, name, data;
};

class ServeProcess {
 public:
  // Starts `serve` with arguments and waits for its ready line.
  ServeProcess(std::vector<std::string> const& arguments, std::string const& stderrPath);
  ~ServeProcess();
  ServeProcess(ServeProcess const&) = delete;
  ServeProcess& operator=(ServeProcess const&) = delete;

  bool Ready() const { return !m_ready.isNull(); }
  Json::Value const& ReadyLine() const { return m_ready; }
  int Port() const { return m_ready["port"].asInt(); }
  std::string Token() const { return m_ready["token"].asString(); }
  // "127.0.0.1:PORT", the Host a page on this server sends.
  std::string HostHeader() const { return "127.0.0.1:" + std::to_string(Port()); }

  // A client whose requests carry the token (unless told not to).
  httplib::Client Client(bool withToken = true) const;
  // POST /api/messages with that body; the answer parsed (null when it is not JSON).
  httplib::Result Post(std::string const& body) const;
  Json::Value PostJson(Json::Value const& body) const;
  // Up to count events from one stream (sending Last-Event-ID when given), waiting
  // until timeout; what came.
  std::vector<StreamEvent> ReadEvents(size_t count, std::chrono::milliseconds timeout,
                                      std::string const& lastEventId = "") const;

  // Sends the signal and waits for the process: its exit code, -1 when it did not exit normally.
  int Stop(int signal);
  // The exit code when it ended without a ready line (refused its start).
  int WaitForExit();

 private:
  pid_t m_pid = -1;
  int m_out = -1;
  Json::Value m_ready;
};

// Reads SSE text into events; what is left of an unfinished event stays in buffer.
std::vector<StreamEvent> ParseEvents(std::string& buffer);

// A message object {"id", "type", "request"}.
Json::Value Message(int id, std::string const& type, Json::Value const& request = Json::Value());
