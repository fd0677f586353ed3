// One libpq connection of the sharing client to the item store's server. The URL
// is handed to libpq as it is, so the password comes only the ways libpq takes
// it (PGPASSWORD, ~/.pgpass, a service file) and is never in a log line: every
// text this class makes names the server by host, port and database only.
// Every wait has a deadline, so a server that stops answering fails the call
// instead of hanging the host; a lost connection is closed, and the next call
// connects again and prepares its statements again.
#pragma once

#include <libpq-fe.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Clustrel/host/Tamsync.h"
#include "Host/Util/HostStatus.h"

namespace Tamsync {

// Whether a text names a PostgreSQL server rather than a store directory.
bool IsPostgresUrl(Utf8String const& location);
// Ok when libpq reads url and it holds no password: a password on a command
// line is seen by every user of the machine, so it comes the ways libpq takes
// it besides (PGPASSWORD, a password file, a service file).
HostStatus CheckServerUrl(Utf8String const& url);

struct PgResultFree {
  void operator()(PGresult* result) const { PQclear(result); }
};
using PgResultPtr = std::unique_ptr<PGresult, PgResultFree>;

// A statement the connection prepares the first time it runs it.
struct PgStatement {
  char const* name;
  char const* sql;
};

// What one call came back with.
struct PgAnswer {
  PgResultPtr result;        // the rows; null when the call failed
  Utf8String error;          // the server's message, or why the call did not finish
  Utf8String sqlState;       // the server's error code; empty when none came back
  bool connectionLost = false;   // the call may or may not have been carried out

  bool Ok() const { return result != nullptr; }
  int Rows() const { return result ? PQntuples(result.get()) : 0; }
  bool IsNull(int row, int column) const { return PQgetisnull(result.get(), row, column) != 0; }
  Utf8String Text(int row, int column) const { return PQgetvalue(result.get(), row, column); }
  int64_t Int(int row, int column) const;
  bool Bool(int row, int column) const { return Text(row, column) == "t"; }
};

using PgParams = std::vector<std::optional<std::string>>;

class PgConnection {
 public:
  // callTimeoutMs bounds every call; connecting has the URL's connect_timeout,
  // or connectTimeoutS when the URL has none.
  PgConnection(Utf8String url, int callTimeoutMs, int connectTimeoutS = 5);
  ~PgConnection();
  PgConnection(PgConnection const&) = delete;
  PgConnection& operator=(PgConnection const&) = delete;

  bool IsOpen() const { return m_connection != nullptr; }
  HostStatus Connect();
  void Close();

  // Runs statement (prepared on first use on this connection) with text
  // parameters, std::nullopt for NULL.
  PgAnswer Run(PgStatement const& statement, PgParams const& params);
  // Runs SQL text with no parameters, for fixed commands (BEGIN, LISTEN).
  PgAnswer Exec(char const* sql);

  // Waits up to timeoutMs for a notification, or for wake to become readable
  // (a descriptor of the caller's, -1 for none). True when one came; false on
  // timeout, on wake or when the connection was lost (then it is closed).
  bool WaitForNotification(int timeoutMs, int wake);

  // "host:port/database" of the open connection, for log lines.
  Utf8String ServerName() const;
  PGconn* Raw() const { return m_connection; }

 private:
  PgAnswer Finish(bool sent);
  PgAnswer Lost(Utf8String what);

  Utf8String m_url;
  int m_callTimeoutMs;
  int m_connectTimeoutS;
  PGconn* m_connection = nullptr;
  std::set<std::string> m_prepared;
};

}  // namespace Tamsync
