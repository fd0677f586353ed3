/*
 * Runs one PostgreSQL server for the whole test process, or borrows the one named by
 * CLX_PG_ADMIN_URL, and hands out connection URLs for it. Get runs Setup once, which makes the
 * data directory, starts the server and creates an empty password file. After that, tests ask for
 * a database and a user, and combine the two with UserUrl. An empty m_dataDir marks a borrowed
 * server, and the URL methods and Start branch on that.
 */
#include "support/PgTestServer.h"

#include <fcntl.h>
#include <grp.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "Host/Tamsync/PgConnection.h"
#include "Host/Tamsync/PgSchema.h"

namespace fs = std::filesystem;

namespace {

// Takes the last path in text order, so of versions 15 and 16 it returns the bin directory of 16.
// A missing parent directory sets ec instead of throwing and gives an empty string.
std::string FindBinDir() {
  std::error_code ec;
  std::vector<fs::path> found;
  for (auto const& entry : fs::directory_iterator("/usr/lib/postgresql", ec))
    if (fs::exists(entry.path() / "bin" / "postgres", ec)) found.push_back(entry.path() / "bin");
  std::sort(found.begin(), found.end());
  return found.empty() ? "" : found.back().string();
}

// Binding to port 0 lets the kernel choose a free port, which getsockname then reads back. The
// result is 0 when either call fails.
int FreePort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  close(fd);
  return port;
}

// Starts a program as the postgres user when this is root (the server refuses
// to run as root); it dies with the test process.
pid_t Spawn(std::vector<std::string> const& arguments, std::string const& logPath) {
  passwd const* postgres = geteuid() == 0 ? getpwnam("postgres") : nullptr;
  if (geteuid() == 0 && !postgres) return -1;
  // Everything the child needs is made before the fork: other threads may hold
  // the allocator's lock, so the child only calls what is safe after a fork.
  uid_t const uid = postgres ? postgres->pw_uid : 0;
  gid_t const gid = postgres ? postgres->pw_gid : 0;
  std::vector<char*> argv;
  for (auto const& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid != 0) return pid;
  // The order matters: once setuid has given up root, the process may no longer change its groups.
  if (postgres && (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)) _exit(126);
  // This has to follow the change of user, because Linux clears the parent-death signal when a
  // process changes its credentials. It survives the exec below.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (log >= 0) {
    dup2(log, 1);
    dup2(log, 2);
  }
  execv(argv[0], argv.data());
  _exit(127);
}

std::string RandomPassword() {
  std::random_device device;
  std::string text;
  char const letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  // The -1 leaves out the array's terminating null, so the index runs from 0 to 61. With letters
  // and digits only, a password needs no escaping in the password file, where a colon separates
  // the fields.
  for (int i = 0; i < 24; ++i) text += letters[device() % (sizeof(letters) - 1)];
  return text;
}

// Percent-encodes the bytes that could end or split a URL part. A colon, 0x3A, becomes %3A: the
// high half gives 3 and the low half, 10, gives A. The loop variable is unsigned so that bytes
// from 0x80 up cannot give a negative index.
std::string Encode(std::string const& value) {
  std::string out;
  char const hex[] = "0123456789ABCDEF";
  for (unsigned char c : value) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '/') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// The keyword values of a connection text, as libpq reads them.
std::string Option(std::string const& url, char const* keyword) {
  char* error = nullptr;
  // A text that cannot be parsed gives null here; the loop is then skipped and the result is
  // empty, the same as for a keyword without a value.
  PQconninfoOption* options = PQconninfoParse(url.c_str(), &error);
  if (error) PQfreemem(error);
  std::string value;
  for (PQconninfoOption* o = options; o && o->keyword; ++o)
    if (std::string(o->keyword) == keyword && o->val) value = o->val;
  PQconninfoFree(options);
  return value;
}

bool RunOnce(std::string const& url, char const* sql, std::string& error) {
  Tamsync::PgConnection connection(url, 30000);
  if (HostStatus connected = connection.Connect(); !connected.IsOk()) {
    error = connected.Message();
    return false;
  }
  Tamsync::PgAnswer answer = connection.Exec(sql);
  error = answer.error;
  return answer.Ok();
}

}  // namespace

bool PgTestServer::NoServerBinary() {
  char const* outside = std::getenv("CLX_PG_ADMIN_URL");
  return !(outside && *outside) && FindBinDir().empty();
}

PgTestServer* PgTestServer::Get(std::string& why) {
  static std::unique_ptr<PgTestServer> server;
  static std::string failure;
  static bool tried = false;
  if (!tried) {
    // Set before Setup runs, so a failed setup is not tried again: later callers get null and the
    // same reason at once.
    tried = true;
    server.reset(new PgTestServer());
    if (!server->Setup(failure)) server.reset();
  }
  why = failure;
  return server.get();
}

bool PgTestServer::Setup(std::string& why) {
  // A variable that is set but empty counts as not set, here as in NoServerBinary.
  if (char const* outside = std::getenv("CLX_PG_ADMIN_URL"); outside && *outside) {
    m_outsideUrl = outside;
  } else {
    m_binDir = FindBinDir();
    if (m_binDir.empty()) {
      why = "no PostgreSQL server binary under /usr/lib/postgresql (install postgresql, or set CLX_PG_ADMIN_URL)";
      return false;
    }
    char pattern[] = "/tmp/clx-pg-XXXXXX";
    char* made = mkdtemp(pattern);
    if (!made) {
      why = "cannot make a temporary directory";
      return false;
    }
    m_root = made;
    m_dataDir = m_root + "/data";
    m_socketDir = m_root + "/sock";
    fs::create_directories(m_socketDir);
    if (passwd const* postgres = geteuid() == 0 ? getpwnam("postgres") : nullptr) {
      // mkdtemp makes the directory for its owner alone, so without the chown the postgres user
      // could not enter it to create the data directory or the socket.
      for (auto const& path : {m_root, m_socketDir})
        if (chown(path.c_str(), postgres->pw_uid, postgres->pw_gid) != 0) {
          why = "cannot hand the server's directory to the postgres user";
          return false;
        }
    }
    pid_t initdb = Spawn({m_binDir + "/initdb", "-D", m_dataDir, "-U", "postgres", "--auth-local=trust",
                          "--auth-host=scram-sha-256", "-E", "UTF8", "--no-sync", "--no-instructions"},
                         m_root + "/initdb.log");
    int status = 0;
    if (initdb < 0 || waitpid(initdb, &status, 0) != initdb || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      why = "initdb failed (see " + m_root + "/initdb.log)";
      return false;
    }
    m_port = FreePort();
    if (!Start()) {
      why = "the test server did not start (see " + m_root + "/server.log)";
      return false;
    }
  }
  m_passFile = (m_root.empty() ? fs::temp_directory_path().string() + "/clx-pg-pass-" + std::to_string(getpid())
                               : m_root + "/passwords");
  // The file is made empty and closed to others before any password goes in. libpq ignores a
  // password file that group or others can access.
  std::ofstream(m_passFile, std::ios::trunc).close();
  fs::permissions(m_passFile, fs::perms::owner_read | fs::perms::owner_write);
  return true;
}

bool PgTestServer::Start() {
  if (!OwnServer()) return false;
  // Turning fsync off does not hurt the tests that call Crash: only the server's processes die,
  // and what they had written stays in the kernel's cache.
  m_pid = Spawn({m_binDir + "/postgres", "-D", m_dataDir, "-k", m_socketDir, "-p", std::to_string(m_port), "-c",
                 "listen_addresses=127.0.0.1", "-c", "fsync=off", "-c", "max_connections=200"},
                m_root + "/server.log");
  if (m_pid < 0) return false;
  std::string url = AdminUrl("postgres");
  // Up to 200 pings with 50 ms between them give the server about ten seconds. On a timeout m_pid
  // stays set, so the destructor still stops the process.
  for (int i = 0; i < 200; ++i) {
    if (PQping(url.c_str()) == PQPING_OK) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

void PgTestServer::Crash() {
  if (m_pid <= 0) return;
  kill(m_pid, SIGQUIT);
  int status = 0;
  // Waiting until the process is gone lets Start use the same port and data directory again. The
  // -1 below keeps the destructor from signalling a pid that is no longer ours.
  waitpid(m_pid, &status, 0);
  m_pid = -1;
}

PgTestServer::~PgTestServer() {
  if (m_pid > 0) {
    kill(m_pid, SIGINT);   // fast shutdown
    int status = 0;
    // The server must have ended before its directory is removed, or it could still be writing
    // there.
    waitpid(m_pid, &status, 0);
  }
  std::error_code ec;
  if (!m_root.empty()) fs::remove_all(m_root, ec);
  else if (!m_passFile.empty()) fs::remove(m_passFile, ec);
}

std::string PgTestServer::AdminUrl(std::string const& database) const {
  if (!OwnServer()) {
    // Only host, port, user and password are taken over from the outside URL, since the database
    // has to be replaced; its other options are dropped.
    std::string url = "postgresql:///" + Encode(database) + "?host=" + Encode(Option(m_outsideUrl, "host")) +
                      "&port=" + Encode(Option(m_outsideUrl, "port")) + "&user=" + Encode(Option(m_outsideUrl, "user"));
    if (std::string password = Option(m_outsideUrl, "password"); !password.empty()) url += "&password=" + Encode(password);
    return url;
  }
  // libpq takes a host that begins with a slash as a socket directory, which is why Encode leaves
  // slashes alone.
  return "postgresql:///" + database + "?host=" + Encode(m_socketDir) + "&port=" + std::to_string(m_port) +
         "&user=postgres";
}

std::string PgTestServer::UserUrl(std::string const& user, std::string const& database) const {
  std::string host = OwnServer() ? "127.0.0.1" : Option(m_outsideUrl, "host");
  std::string port = OwnServer() ? std::to_string(m_port) : Option(m_outsideUrl, "port");
  return "postgresql:///" + database + "?host=" + Encode(host) + "&port=" + Encode(port) + "&user=" + Encode(user) +
         "&passfile=" + Encode(m_passFile);
}

std::string PgTestServer::NewStoreDatabase(std::string& error) {
  // Process 4711 gets clx_test_4711_1 first, then clx_test_4711_2. The pid keeps test processes
  // apart that share an outside server.
  std::string name = "clx_test_" + std::to_string(getpid()) + "_" + std::to_string(++m_nextDatabase);
  // The name is made here of digits and letters; CREATE DATABASE takes no parameters.
  if (!RunOnce(AdminUrl("postgres"), ("CREATE DATABASE " + name).c_str(), error)) return "";
  Tamsync::PgSetupResult init = Tamsync::InitPgStore(AdminUrl(name));
  if (!init.status.IsOk()) {
    error = init.status.Message();
    return "";
  }
  return name;
}

bool PgTestServer::EnsureUser(std::string const& user, std::string& error) {
  std::ifstream known(m_passFile);
  // The password file doubles as the list of users already made. With a colon on both sides,
  // looking for ann does not match the line of joann.
  std::string line, mark = ":" + user + ":";
  while (std::getline(known, line))
    if (line.find(mark) != std::string::npos) return true;
  std::string password = RandomPassword();
  Tamsync::PgSetupResult added = Tamsync::AddPgStoreUser(AdminUrl("postgres"), user, password);
  if (!added.status.IsOk()) {
    error = added.status.Message();
    return false;
  }
  // The three stars match any host, port and database, so one line serves the user in each test's
  // database. It is written only after the role was added, so a failed attempt is not taken for a
  // known user.
  std::ofstream(m_passFile, std::ios::app) << "*:*:*:" << user << ":" << password << "\n";
  return true;
}
