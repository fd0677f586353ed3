// A throw-away PostgreSQL server for the tests of the server store: initdb into a
// temporary directory, then the server in the foreground on a socket directory
// there and a free port of 127.0.0.1, started on first use and stopped (and its
// directory removed) when the test process ends. As root, the server runs as the
// postgres user. With CLX_PG_ADMIN_URL set, the tests use that server instead
// (a superuser's URL) and the tests that stop the server are skipped.
//
// Each test gets a database of its own with the item store set up in it; login
// roles are made once per server (roles belong to the server, not a database),
// with passwords in a password file that the user URLs name.
#pragma once

#include <sys/types.h>

#include <string>

class PgTestServer {
 public:
  // The process's server, started when first asked for; null with why set when
  // no server can be had (no server binary on this machine, or it did not start).
  static PgTestServer* Get(std::string& why);
  // Whether this machine has no server binary: the one reason to skip rather than fail.
  static bool NoServerBinary();

  // A new database with the item store set up in it (store init); empty on failure.
  std::string NewStoreDatabase(std::string& error);
  // The superuser's URL of database.
  std::string AdminUrl(std::string const& database) const;
  // user's URL of database, over TCP with the user's password from the password file.
  std::string UserUrl(std::string const& user, std::string const& database) const;
  // Makes the login role (store add-user) unless it exists; false with error.
  bool EnsureUser(std::string const& user, std::string& error);

  // Whether Crash/Start can be used: only for a server of the tests' own.
  bool OwnServer() const { return !m_dataDir.empty(); }
  // Stops the server the way a crash does (immediate shutdown: no checkpoint).
  void Crash();
  // Starts it again on the same port; false when it did not answer in time.
  bool Start();

  ~PgTestServer();

 private:
  PgTestServer() = default;
  bool Setup(std::string& why);

  std::string m_root;      // temporary directory of everything below
  std::string m_dataDir;   // empty: an outside server (CLX_PG_ADMIN_URL)
  std::string m_socketDir;
  std::string m_passFile;
  std::string m_binDir;
  std::string m_outsideUrl;
  int m_port = 0;
  pid_t m_pid = -1;
  int m_nextDatabase = 0;
};
