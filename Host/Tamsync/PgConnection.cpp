// Calls go out with libpq's asynchronous functions and are waited for with poll,
// so each wait has a deadline of this class's own.
#include "Host/Tamsync/PgConnection.h"

#include <poll.h>

#include <chrono>
#include <cstdlib>

namespace Tamsync {

namespace {

using Clock = std::chrono::steady_clock;

int RemainingMs(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

// Waits until the socket is ready for what libpq needs next; false on timeout.
bool WaitSocket(PGconn* connection, bool forWrite, Clock::time_point deadline, int wake = -1) {
  pollfd fds[2] = {{PQsocket(connection), static_cast<short>(forWrite ? POLLOUT : POLLIN), 0}, {wake, POLLIN, 0}};
  int ready = poll(fds, wake >= 0 ? 2 : 1, RemainingMs(deadline));
  return ready > 0 && fds[0].revents != 0;
}

// libpq's messages on one line, as a log line takes them.
Utf8String TrimmedMessage(char const* message) {
  Utf8String text;
  for (char const* c = message ? message : ""; *c; ++c) {
    bool space = *c == '\n' || *c == '\t' || *c == '\r' || *c == ' ';
    if (space && (text.empty() || text.back() == ' ')) continue;
    text += space ? ' ' : *c;
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The server's notices (a schema that exists already, a shutdown coming) are
// no failure of a call; they are not printed.
void IgnoreNotice(void*, char const*) {}

}  // namespace

bool IsPostgresUrl(Utf8String const& location) {
  return location.starts_with("postgresql://") || location.starts_with("postgres://");
}

HostStatus CheckServerUrl(Utf8String const& url) {
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(url.c_str(), &error);
  if (!options) {
    // libpq's reason names the part it could not read, never a password's value.
    HostStatus refused = HostStatus::Error(HostError::BadInput,
                                           "libpq cannot read the server URL: " + TrimmedMessage(error));
    if (error) PQfreemem(error);
    return refused;
  }
  bool password = false;
  for (PQconninfoOption* option = options; option->keyword; ++option)
    if (std::string(option->keyword) == "password" && option->val && *option->val) password = true;
  PQconninfoFree(options);
  if (password)
    return HostStatus::Error(HostError::Refused,
                             "the server URL holds a password: give it by PGPASSWORD, ~/.pgpass or a service file");
  return HostStatus::Ok();
}

int64_t PgAnswer::Int(int row, int column) const { return std::strtoll(PQgetvalue(result.get(), row, column), nullptr, 10); }

PgConnection::PgConnection(Utf8String url, int callTimeoutMs, int connectTimeoutS)
    : m_url(std::move(url)), m_callTimeoutMs(callTimeoutMs), m_connectTimeoutS(connectTimeoutS) {}

PgConnection::~PgConnection() { Close(); }

void PgConnection::Close() {
  if (m_connection) PQfinish(m_connection);
  m_connection = nullptr;
  m_prepared.clear();
}

HostStatus PgConnection::Connect() {
  Close();
  // The URL comes after these defaults, so a value of its own wins. Keepalives
  // tell a server that vanished without a word (a cable, a machine switched
  // off) within a minute instead of hours, also to a listener waiting idle.
  std::string timeout = std::to_string(m_connectTimeoutS);
  char const* keywords[] = {"connect_timeout", "application_name", "keepalives_idle", "keepalives_interval",
                            "keepalives_count", "dbname", nullptr};
  char const* values[] = {timeout.c_str(), "clustrel-host", "30", "10", "3", m_url.c_str(), nullptr};
  PGconn* connection = PQconnectdbParams(keywords, values, 1);
  if (!connection) return HostStatus::Error(HostError::Io, "cannot connect to the item store's server: out of memory");
  if (PQstatus(connection) != CONNECTION_OK) {
    // libpq's message names host, port and user, never the password.
    Utf8String error = "cannot connect to the item store's server: " + TrimmedMessage(PQerrorMessage(connection));
    PQfinish(connection);
    return HostStatus::Error(HostError::Io, error);
  }
  PQsetNoticeProcessor(connection, IgnoreNotice, nullptr);
  if (PQsetnonblocking(connection, 1) != 0) {
    PQfinish(connection);
    return HostStatus::Error(HostError::Io, "cannot use the item store's connection without blocking");
  }
  m_connection = connection;
  return HostStatus::Ok();
}

Utf8String PgConnection::ServerName() const {
  if (!m_connection) return "no server";
  return Utf8String(PQhost(m_connection)) + ":" + PQport(m_connection) + "/" + PQdb(m_connection);
}

PgAnswer PgConnection::Lost(Utf8String what) {
  PgAnswer answer;
  answer.connectionLost = true;
  answer.error = std::move(what);
  if (m_connection) {
    Utf8String detail = TrimmedMessage(PQerrorMessage(m_connection));
    if (!detail.empty()) answer.error += ": " + detail;
  }
  Close();
  return answer;
}

PgAnswer PgConnection::Finish(bool sent) {
  if (!sent) return Lost("cannot send the call to the item store's server");
  auto deadline = Clock::now() + std::chrono::milliseconds(m_callTimeoutMs);
  int flushing;
  while ((flushing = PQflush(m_connection)) == 1)
    if (!WaitSocket(m_connection, true, deadline)) return Lost("the item store's server did not take the call in time");
  if (flushing < 0) return Lost("cannot send the call to the item store's server");
  PgResultPtr last;
  for (;;) {
    while (PQisBusy(m_connection)) {
      if (!WaitSocket(m_connection, false, deadline)) {
        // The call may be running still: ask the server to stop it, and start afresh.
        if (PGcancel* cancel = PQgetCancel(m_connection)) {
          char ignored[256];
          PQcancel(cancel, ignored, sizeof(ignored));
          PQfreeCancel(cancel);
        }
        return Lost("the item store's server did not answer in time");
      }
      if (!PQconsumeInput(m_connection)) return Lost("the connection to the item store's server was lost");
    }
    PGresult* next = PQgetResult(m_connection);
    if (!next) break;
    last.reset(next);
  }
  if (PQstatus(m_connection) == CONNECTION_BAD) return Lost("the connection to the item store's server was lost");
  PgAnswer answer;
  ExecStatusType status = last ? PQresultStatus(last.get()) : PGRES_FATAL_ERROR;
  if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) {
    answer.result = std::move(last);
    return answer;
  }
  if (!last) return Lost("the item store's server sent no answer");
  char const* state = PQresultErrorField(last.get(), PG_DIAG_SQLSTATE);
  answer.sqlState = state ? state : "";
  char const* primary = PQresultErrorField(last.get(), PG_DIAG_MESSAGE_PRIMARY);
  answer.error = primary ? primary : TrimmedMessage(PQresultErrorMessage(last.get()));
  return answer;
}

PgAnswer PgConnection::Run(PgStatement const& statement, PgParams const& params) {
  if (!m_connection) return Lost("not connected to the item store's server");
  if (!m_prepared.contains(statement.name)) {
    PgAnswer prepared = Finish(PQsendPrepare(m_connection, statement.name, statement.sql, 0, nullptr) == 1);
    if (!prepared.Ok()) return prepared;
    m_prepared.insert(statement.name);
  }
  std::vector<char const*> values;
  values.reserve(params.size());
  for (auto const& param : params) values.push_back(param ? param->c_str() : nullptr);
  return Finish(PQsendQueryPrepared(m_connection, statement.name, static_cast<int>(values.size()), values.data(),
                                    nullptr, nullptr, 0) == 1);
}

PgAnswer PgConnection::Exec(char const* sql) {
  if (!m_connection) return Lost("not connected to the item store's server");
  return Finish(PQsendQuery(m_connection, sql) == 1);
}

bool PgConnection::WaitForNotification(int timeoutMs, int wake) {
  if (!m_connection) return false;
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (PGnotify* notify = PQnotifies(m_connection)) {
      PQfreemem(notify);
      // Several changes in a row are one reason to look.
      while ((notify = PQnotifies(m_connection))) PQfreemem(notify);
      return true;
    }
    if (!WaitSocket(m_connection, false, deadline, wake)) return false;
    if (!PQconsumeInput(m_connection)) {
      Close();
      return false;
    }
  }
}

}  // namespace Tamsync
