// Building the fuzz project once and handing out copies of it.
#include "proof/fuzzing/FuzzProject.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <vector>

#include "Host/Application/HostApplication.h"
#include "Host/KynClientFx/HostLogging.h"
#include "Host/KynPlatform/ElementTable.h"
#include "Host/Sample/ReferenceProject.h"
#include "Host/Tamsync/LocalSharingClient.h"
#include "apps/clustrel-host/HostSession.h"
#include "apps/clustrel-host/JsonLine.h"
#include "support/StoreState.h"

namespace FuzzProject {

namespace {

std::string TemplatePath() { return WorkDirectory() + "/template.kyn"; }

// Sends one request line and answers its body. A failure aborts: every input
// would start from a project that is not the one the seeds name.
Json::Value Request(HostSession& session, std::ostringstream& out, std::string const& type, std::string const& request) {
  out.str("");
  session.HandleLine("{\"type\":\"" + type + "\",\"request\":" + request + "}");
  std::istringstream lines(out.str());
  std::string line;
  Json::Value answer;
  while (std::getline(lines, line))
    if (JsonLine::Parse(line, answer).IsOk() && answer.isMember("status")) break;
  if (answer["status"].asString() != "success") {
    std::fprintf(stderr, "fuzz project: %s %s failed: %s\n", type.c_str(), request.c_str(), out.str().c_str());
    std::abort();
  }
  return answer["body"];
}

std::string Id(unsigned long long id) { return std::to_string(id); }

Ids Build() {
  ReferenceProjectOptions options;   // the sample command's project
  options.sampleGuid = true;
  std::string const path = TemplatePath();
  RemoveProjectFiles(path);
  Ids ids{};
  {
    std::unique_ptr<SqliteDb> db = SqliteDb::Create(path.c_str(), ReferenceProjectGuid(options));
    if (!db) std::abort();
    ReferenceProject const project = BuildReferenceProject(*db, options);
    if (project.rootFolder == 0 || project.assemblies.size() < 2 || project.looseParts.empty()) std::abort();
    ids.rootFolder = project.rootFolder;
    ids.assembly = project.assemblies[0].id;
    ids.part = project.assemblies[0].parts.at(0);
    ids.secondPart = project.assemblies[1].parts.at(0);
    ids.loosePart = project.looseParts[0];
  }
  std::ostringstream out;
  HostSessionOptions sessionOptions;
  sessionOptions.user = "fuzz";
  sessionOptions.sharingStore = WorkDirectory() + "/template-store";
  HostSession session(out, sessionOptions);
  if (!session.OpenProject(path, false).IsOk()) std::abort();
  auto folder = [&](unsigned long long parent, char const* label) {
    return Request(session, out, "Clx.Query.CreateCustomGroupFolder",
                   "{\"id\":" + Id(parent) + ",\"label\":\"" + label + "\"}")["id"].asUInt64();
  };
  auto group = [&](unsigned long long parent, char const* label, char const* className, char const* type) {
    return Request(session, out, "Clx.Query.CreateCustomGroup",
                   "{\"id\":" + Id(parent) + ",\"label\":\"" + label + "\",\"className\":\"" + className +
                       "\",\"type\":\"" + type + "\"}")["id"]
        .asUInt64();
  };
  ids.level1 = folder(ids.rootFolder, "Level 1");
  ids.level2 = folder(ids.rootFolder, "Level 2");
  ids.walls = group(ids.level1, "Walls", "CustomGroupFolder", "manualClx");
  ids.doors = group(ids.walls, "Doors", "CustomGroup", "manualClx");
  ids.generated = group(ids.level2, "By material", "CustomGroupFolder", "generatedClx");
  Request(session, out, "Clx.Query.SetGroupProperties",
          "{\"id\":" + Id(ids.generated) +
              ",\"properties\":[{\"className\":\"ConstructionPartInfo\",\"name\":\"Material\"}]}");
  ids.queries = group(ids.level2, "Queries", "CustomGroupFolder", "manualClx");
  Request(session, out, "Clx.Query.AddAdvancedQuery",
      "{\"id\":" + Id(ids.queries) +
          ",\"displayLabel\":\"Steel\",\"label\":[{\"queries\":[{\"QoClass\":{\"QoClassName\":\"ConstructionPartInfo\"},"
          "\"QoProperty\":{\"QoPropertyName\":\"Material\"},\"Operator\":\"Equal\",\"Value\":\"Steel\"}]}]}");
  // The advanced query group is the only child of its folder.
  ids.advanced = Request(session, out, "Clx.Query.GetChildCustomGroupsInfo", "{\"id\":" + Id(ids.queries) + "}")[0]["id"]
                     .asUInt64();
  ids.importTarget = group(ids.level1, "Imported", "CustomGroupFolder", "manualClx");
  ids.roundTrip = group(ids.level2, "Imported", "CustomGroupFolder", "manualClx");
  Request(session, out, "Host.Select", "{\"ids\":[" + Id(ids.part) + "," + Id(ids.loosePart) + "]}");
  Request(session, out, "Clx.Query.AddSelectedElements", "{\"id\":" + Id(ids.walls) + "}");
  Request(session, out, "Host.Select", "{\"ids\":[" + Id(ids.secondPart) + "]}");
  Request(session, out, "Clx.Query.AddSelectedElements", "{\"id\":" + Id(ids.doors) + "}");
  session.CloseProject();
  return ids;
}

}  // namespace

std::string const& WorkDirectory() {
  // Never destroyed: the exit handler that removes the directory runs after static destructors.
  static std::string const* const directory = [] {
    std::filesystem::path base = std::filesystem::exists("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                                      : std::filesystem::temp_directory_path();
    std::filesystem::path const dir = base / ("clx-fuzz-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    HostLogging::EnableStderr(false);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(*directory, ignored);
    });
    return new std::string(dir.string());
  }();
  return *directory;
}

HostSessionOptions Session::Options() {
  HostSessionOptions options;
  options.user = "fuzz";
  options.sharingStore = WorkDirectory() + "/session-store";
  return options;
}

Session& TheSession() {
  // The project first: building it starts a session of its own, which takes over
  // the library's process-wide state and leaves it pointing at nothing.
  static Session* const session = (KnownIds(), new Session);   // lives until exit, like the host's
  return *session;
}

void UseStore(std::string const& store) {
  static auto* const cleared = new std::set<std::string>;   // lives until exit
  if (cleared->insert(store).second) {
    std::error_code ignored;
    std::filesystem::remove_all(store, ignored);
  }
  HostApplication::Current().ConfigureSharing(store, "fuzz");   // nothing happens when it already points there
}

bool EndInput(Session& session) {
  session.host.TakeNotifications();
  auto* const client = dynamic_cast<Tamsync::LocalSharingClient*>(&HostApplication::Current().Sharing());
  bool const emptied = client && client->EmptyStore().success;
  HostApplication::Current().Hub().ClearSent();
  session.out.str("");
  return emptied;
}

Ids const& KnownIds() {
  static Ids const ids = Build();
  return ids;
}

bool CopyTo(std::string const& path) {
  KnownIds();   // builds the project on first use
  RemoveProjectFiles(path);
  std::error_code error;
  std::filesystem::copy_file(TemplatePath(), path, std::filesystem::copy_options::overwrite_existing, error);
  return !error;
}

void RemoveProjectFiles(std::string const& path) {
  for (char const* suffix : {"", "-wal", "-shm", "-journal"}) std::remove((path + suffix).c_str());
}

namespace {

std::string MemoryUri(char const* name) { return std::string("file:/") + name + "?vfs=memdb"; }

// The name of the in-memory database that holds the project as Build made it.
constexpr char const* TemplateName = "clx-fuzz-template";

// The project in memory, copied once from the file Build wrote, under TemplateName
// so that the keepers can attach it.
sqlite3* MemoryTemplate() {
  static sqlite3* const connection = [] {
    KnownIds();   // builds the project on first use
    sqlite3* file = nullptr;
    sqlite3* memory = nullptr;
    bool ok = sqlite3_open_v2(TemplatePath().c_str(), &file, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
              // A rollback journal in the header: a copy in WAL mode would not open in memory.
              sqlite3_exec(file, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr) == SQLITE_OK &&
              sqlite3_open_v2(MemoryUri(TemplateName).c_str(), &memory,
                              SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI, nullptr) == SQLITE_OK;
    sqlite3_backup* backup = ok ? sqlite3_backup_init(memory, "main", file, "main") : nullptr;
    ok = backup && sqlite3_backup_step(backup, -1) == SQLITE_DONE;
    if (sqlite3_backup_finish(backup) != SQLITE_OK) ok = false;
    sqlite3_close(file);
    if (!ok) std::abort();
    return memory;
  }();
  return connection;
}

// A connection of the harness's own to the in-memory project name, open for the
// life of the process so that the project outlives the session's connection. The
// template is attached to it as "template", to restore rows from.
sqlite3* MemoryKeeper(char const* name) {
  static std::map<std::string, sqlite3*>* const keepers = new std::map<std::string, sqlite3*>;
  sqlite3*& keeper = (*keepers)[name];
  if (!keeper) {
    MemoryTemplate();   // attached below, so it must be there first
    std::string const attach = "ATTACH '" + MemoryUri(TemplateName) + "' AS template";
    if (sqlite3_open_v2(MemoryUri(name).c_str(), &keeper, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI,
                        nullptr) != SQLITE_OK ||
        sqlite3_exec(keeper, attach.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
      std::abort();
  }
  return keeper;
}

std::string Serialize(sqlite3* connection) {
  sqlite3_int64 size = 0;
  // An in-memory database hands out its own bytes, copied once here.
  if (unsigned char const* own = sqlite3_serialize(connection, "main", &size, SQLITE_SERIALIZE_NOCOPY))
    return std::string(reinterpret_cast<char const*>(own), size_t(size));
  unsigned char* bytes = sqlite3_serialize(connection, "main", &size, 0);
  std::string image(reinterpret_cast<char const*>(bytes), bytes ? size_t(size) : 0);
  sqlite3_free(bytes);
  return image;
}

// SQLite's data version as keeper reads it; the statement is kept per keeper
// (keepers are never closed), as the harness asks after every input.
int64_t DataVersion(sqlite3* keeper) {
  static auto* const statements = new std::map<sqlite3*, sqlite3_stmt*>;
  sqlite3_stmt*& statement = (*statements)[keeper];
  if (!statement) sqlite3_prepare_v2(keeper, "PRAGMA main.data_version", -1, &statement, nullptr);
  int64_t const version = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : -1;
  sqlite3_reset(statement);
  return version;
}

// The statements that replace main's rows by the template's in one transaction,
// table by table, the sequence of Element's ids last (inserting elements moves
// it). Prepared once: a restore then prepares nothing.
std::vector<sqlite3_stmt*> PrepareRestore(sqlite3* keeper) {
  std::string sql = "BEGIN IMMEDIATE;";
  sqlite3_stmt* tables = nullptr;
  sqlite3_prepare_v2(keeper,
                     "SELECT name FROM template.sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite_stat%' "
                     "ORDER BY name = 'sqlite_sequence'",
                     -1, &tables, nullptr);
  while (sqlite3_step(tables) == SQLITE_ROW) {
    std::string const table = "\"" + std::string(reinterpret_cast<char const*>(sqlite3_column_text(tables, 0))) + "\"";
    sql += "DELETE FROM main." + table + "; INSERT INTO main." + table + " SELECT * FROM template." + table + ";";
  }
  sqlite3_finalize(tables);
  sql += "COMMIT;";
  std::vector<sqlite3_stmt*> statements;
  for (char const* next = sql.c_str(); *next;) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(keeper, next, -1, &statement, &next) != SQLITE_OK) std::abort();
    if (statement) statements.push_back(statement);
  }
  return statements;
}

// False, with the transaction rolled back, when a statement fails.
bool RunRestore(sqlite3* keeper, std::vector<sqlite3_stmt*> const& statements) {
  for (sqlite3_stmt* statement : statements) {
    int const rc = sqlite3_step(statement);
    sqlite3_reset(statement);
    if (rc != SQLITE_DONE) {
      sqlite3_exec(keeper, "ROLLBACK", nullptr, nullptr, nullptr);
      return false;
    }
  }
  return true;
}

struct KeptProject {
  std::unique_ptr<SqliteDb> db;   // between inputs; null while an input has it
  int64_t freshVersion = -1;      // the keeper's data version when the project was last made fresh
  int64_t checkedVersion = -1;    // the keeper's data version when the check last passed; -1: check again
  std::vector<sqlite3_stmt*> restore;   // PrepareRestore's, on the keeper, made on the first restore
};

std::map<std::string, KeptProject>& KeptProjects() {
  static auto* const kept = new std::map<std::string, KeptProject>;   // lives until exit
  return *kept;
}

}  // namespace

bool CopyToMemory(char const* name) {
  sqlite3* const source = MemoryTemplate();
  sqlite3_backup* backup = sqlite3_backup_init(MemoryKeeper(name), "main", source, "main");
  bool const copied = backup && sqlite3_backup_step(backup, -1) == SQLITE_DONE;
  return sqlite3_backup_finish(backup) == SQLITE_OK && copied;
}

std::unique_ptr<SqliteDb> FreshProject(char const* name) {
  KeptProject& kept = KeptProjects()[name];
  if (kept.db) return std::move(kept.db);
  if (!CopyToMemory(name)) return nullptr;
  kept.freshVersion = DataVersion(MemoryKeeper(name));
  kept.checkedVersion = -1;
  return SqliteDb::OpenInMemory(name);
}

bool KeepProject(char const* name, std::unique_ptr<SqliteDb> db) {
  KeptProject& kept = KeptProjects()[name];
  if (!db) return false;
  sqlite3* const keeper = MemoryKeeper(name);
  {
    // The session's connection lets go of its view, so that the keeper may write.
    std::lock_guard lock(db->Mutex());
    sqlite3_exec(db->GetConnection(), "ROLLBACK", nullptr, nullptr, nullptr);
  }
  // Only an input that saved something moved the data version; most leave the project as it was.
  if (DataVersion(keeper) != kept.freshVersion) {
    if (kept.restore.empty()) kept.restore = PrepareRestore(keeper);
    kept.checkedVersion = -1;   // the keeper's own commit does not move its version
    if (!RunRestore(keeper, kept.restore)) return false;
    kept.freshVersion = DataVersion(keeper);
  }
  // The connection takes in the restored rows as another connection's commit, so
  // the next input meets no news of one; and whatever this input had cached goes,
  // so an input frees what it took and libFuzzer's leak check does not run it again.
  db->RefreshView();
  db->ElementData().DropSnapshots();
  {
    std::lock_guard lock(db->Mutex());
    sqlite3_db_release_memory(db->GetConnection());
  }
  sqlite3_db_release_memory(keeper);
  kept.db = std::move(db);
  return true;
}

Utf8String IntegrityCheck(char const* name, SqliteDb& db) {
  KeptProject& kept = KeptProjects()[name];
  // The keeper cannot read the version (-1) while db holds a write.
  int64_t const version = DataVersion(MemoryKeeper(name));
  bool const committed = version >= 0 && !HoldsWrite(db);
  if (committed && version == kept.checkedVersion) return "ok";
  Utf8String const check = db.IntegrityCheck();
  if (check != "ok")
    kept.checkedVersion = -1;
  else if (committed)
    kept.checkedVersion = version;
  return check;
}

int64_t MemoryDataVersion(char const* name) { return DataVersion(MemoryKeeper(name)); }

bool HoldsWrite(SqliteDb& db) {
  std::lock_guard lock(db.Mutex());
  return sqlite3_txn_state(db.GetConnection(), "main") == SQLITE_TXN_WRITE;
}

std::string MemoryImage(char const* name) { return Serialize(MemoryKeeper(name)); }

std::string ImageOf(SqliteDb& db) {
  std::lock_guard lock(db.Mutex());
  return Serialize(db.GetConnection());
}

std::string DumpImage(std::string const& image) {
  sqlite3* connection = nullptr;
  if (sqlite3_open(":memory:", &connection) != SQLITE_OK) return "(no connection)";
  auto* bytes = static_cast<unsigned char*>(sqlite3_malloc64(image.size()));
  std::copy(image.begin(), image.end(), bytes);
  // SQLite owns the bytes from here on, even when it refuses them.
  int const rc = sqlite3_deserialize(connection, "main", bytes, sqlite3_int64(image.size()),
                                     sqlite3_int64(image.size()), SQLITE_DESERIALIZE_FREEONCLOSE);
  std::string const dump = rc == SQLITE_OK ? DumpDatabase(connection) : "(unreadable image)";
  sqlite3_close(connection);
  return dump;
}

}  // namespace FuzzProject
