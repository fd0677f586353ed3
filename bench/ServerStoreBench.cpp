// The item store on a PostgreSQL server (a throw-away one, as the tests start
// it): each call of the sharing client beside the one SQL call it makes on the
// server, sent alone over the same kind of connection; listing 10,000 headers
// from the cache beside the cache's own query; and the time from one user's
// share to the other user's OnSyncOccurred beside a bare NOTIFY round trip.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "Host/KynClientFx/HostLogging.h"
#include "Host/Tamsync/ItemCache.h"
#include "Host/Tamsync/LocalSharingClient.h"
#include "Host/Tamsync/PgConnection.h"
#include "support/BenchRatios.h"
#include "support/PgTestServer.h"

namespace {

using Tamsync::PgAnswer;
using Tamsync::PgConnection;

// The benchmark names and the ratio label spell out 10,000 themselves, so they must change
// together with this number.
constexpr int ListedItems = 10000;

// Turns the callback into something a benchmark can wait for: each sync raises a counter under the
// mutex and wakes the waiters, who compare the counter with a value they noted earlier.
class SyncCountingModule : public Tamsync::SharingModuleBase {
 public:
  SyncCountingModule() : SharingModuleBase("Clustrel", 1, 2) {}
  void OnSyncOccurred() override {
    // Changing the count under the lock keeps a waiter from missing it between testing its
    // condition and going to sleep.
    std::lock_guard lock(mutex);
    ++syncs;
    synced.notify_all();
  }
  std::mutex mutex;
  std::condition_variable synced;
  int syncs = 0;
};

// One server database with the store, two users, and a data directory.
struct ServerFixture {
  // Null means that the benchmarks cannot run, whether the server, the database or a user is what
  // failed; why then holds the reason.
  PgTestServer* server = nullptr;
  std::string why, database, dataDir;

  ServerFixture() {
    HostLogging::EnableStderr(false);
    server = PgTestServer::Get(why);
    if (!server) return;
    database = server->NewStoreDatabase(why);
    // The chain stops at the first failure, so no later call can overwrite the reason in why.
    // Clearing the pointer lets NeedServer test one thing only.
    if (database.empty() || !server->EnsureUser("alice", why) || !server->EnsureUser("bob", why) ||
        !server->EnsureUser("carol", why))
      server = nullptr;
    // The process id keeps the caches of two runs at the same time apart.
    dataDir = (std::filesystem::temp_directory_path() / ("clx-bench-pg-" + std::to_string(getpid()))).string();
  }
  ~ServerFixture() {
    // With an error code, a directory that cannot be removed is passed over instead of throwing
    // out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(dataDir, ignored);
  }
  // Clients share the one database, but each machine name gets a cache directory of its own, so
  // two clients act like two hosts. The raw cache benchmarks look for the directories "file" and
  // "listing" by name, so those names must match on both sides.
  Tamsync::SharingSettings For(std::string const& user, std::string const& machine) const {
    Tamsync::SharingSettings settings;
    settings.storeDirectory = server->UserUrl(user, database);
    settings.userId = user;
    settings.cacheDirectory = dataDir + "/" + machine;
    return settings;
  }
  // A plain connection as the same kind of user to the same database, with no cache in between.
  // The result is null when connecting fails.
  std::unique_ptr<PgConnection> Raw(std::string const& user) const {
    auto connection = std::make_unique<PgConnection>(server->UserUrl(user, database), 30000);
    if (!connection->Connect().IsOk()) return nullptr;
    return connection;
  }
};

// Created on first use and kept until the process ends, so what one benchmark stores is still in
// the database when the next one runs.
ServerFixture& Server() {
  static ServerFixture fixture;
  return fixture;
}

// The module is declared before the client because members are built in that order and destroyed
// in reverse: it exists when it is registered, and the client goes first.
struct Client {
  std::shared_ptr<SyncCountingModule> module = std::make_shared<SyncCountingModule>();
  Tamsync::LocalSharingClient client;
  explicit Client(Tamsync::SharingSettings const& settings) : client(settings) { client.RegisterSharingModule(module); }

  // The guid and the id triple are derived from the name: "created 7" gives "guid-created 7" and
  // "guid-created 7::". Different names are therefore what makes items different.
  Tamsync::SharingHeaderPtr Header(std::string const& name, bool shared) const {
    auto header = std::make_shared<Tamsync::SharingHeader>(client.GetSettings().userId, module);
    header->SetName(name);
    header->SetCategory("Group");
    header->SetIsShared(shared);
    header->SetItemGuid("guid-" + name);
    header->SetIdTriple("guid-" + name + "::");
    return header;
  }
};

// A file of about 100 KB, as a large group's document is.
Json::Value LargeFile() {
  Json::Value file;
  std::string data;
  // Each element is 25 characters long, as the ids keep seven digits, so the loop stops after
  // 4,000 of them at exactly 100,000. As JSON the text grows by 8,000, because the two quotes in
  // each element are escaped.
  for (int i = 0; data.size() < 100000; ++i) data += "<Selection Id=\"" + std::to_string(1000000 + i) + "\"/>";
  file["GroupData"] = data;
  file["LastDumpId"] = "dump";
  return file;
}

// The empty indentation gives JSON without line breaks. The raw benchmarks call this before their
// loops, so making the text is not part of their time.
std::string FileText(Json::Value const& file) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  return Json::writeString(builder, file);
}

// The values stand in the order of $1 to $10 in RAW_INSERT, as text even where they are numbers or
// booleans. The guid and triple are formed as in Client::Header, so both sides store items of the
// same shape.
Tamsync::PgParams InsertParams(std::string const& name, std::string const& file) {
  return {"Clustrel", "1.2", name, "Group", "guid-" + name + "::", "f", "0", "0", "guid-" + name, file};
}

Tamsync::PgStatement const RAW_INSERT{"bench_insert",
                                      "SELECT id FROM clustrel.insert_item($1, $2, $3, $4, $5, $6, $7, $8, $9, $10)"};
// Only the id, the name and the file vary; the rest is fixed in the SQL, so callers pass three
// values in that order.
Tamsync::PgStatement const RAW_UPDATE{"bench_update",
                                      "SELECT id FROM clustrel.update_item($1, 'Clustrel', 0, $2, 'Group', '', false, 0, "
                                      "0, true, $3)"};
Tamsync::PgStatement const RAW_DELETE{"bench_delete", "SELECT clustrel.delete_item($1, 'Clustrel')"};

// False, with the benchmark skipped, when no server could be started.
bool NeedServer(benchmark::State& state) {
  // The first call starts the server, before the caller's loop and so outside its timing.
  if (Server().server) return true;
  state.SkipWithError(("no test server: " + Server().why).c_str());
  return false;
}

void BM_PgStoreCreateItem100KB(benchmark::State& state) {
  if (!NeedServer(state)) return;
  Client alice(Server().For("alice", "create"));
  Json::Value const file = LargeFile();
  // The number gives each pass a new name, and with it a new guid and triple, so each pass creates
  // an item instead of meeting the one before.
  int n = 0;
  for (auto _ : state) {
    auto header = alice.Header("created " + std::to_string(n++), false);
    if (!alice.client.CreateItem(header, file).GetResult().success) state.SkipWithError("CreateItem failed");
  }
}
BENCHMARK(BM_PgStoreCreateItem100KB)->Unit(benchmark::kMillisecond);

void BM_PgRawInsert100KB(benchmark::State& state) {
  if (!NeedServer(state)) return;
  auto raw = Server().Raw("alice");
  std::string const file = FileText(LargeFile());
  int n = 0;
  for (auto _ : state)
    if (!raw->Run(RAW_INSERT, InsertParams("raw " + std::to_string(n++), file)).Ok()) state.SkipWithError("insert failed");
}
BENCHMARK(BM_PgRawInsert100KB)->Unit(benchmark::kMillisecond);

void BM_PgStoreUpdateItem100KB(benchmark::State& state) {
  if (!NeedServer(state)) return;
  Client alice(Server().For("alice", "update"));
  Json::Value const file = LargeFile();
  auto header = alice.Header("updated", false);
  // The item is created once, outside the timing. The loop then updates it again and again through
  // the same header with the same file.
  if (!alice.client.CreateItem(header, file).GetResult().success) return state.SkipWithError("CreateItem failed");
  for (auto _ : state)
    if (!alice.client.UpdateItem(header, file).GetResult().success) state.SkipWithError("UpdateItem failed");
}
BENCHMARK(BM_PgStoreUpdateItem100KB)->Unit(benchmark::kMillisecond);

void BM_PgRawUpdate100KB(benchmark::State& state) {
  if (!NeedServer(state)) return;
  auto raw = Server().Raw("alice");
  std::string const file = FileText(LargeFile());
  PgAnswer made = raw->Run(RAW_INSERT, InsertParams("raw updated", file));
  if (!made.Ok()) return state.SkipWithError("insert failed");
  // The insert returns the new id in its first row and column; as text it goes straight back in as
  // $1 of the update.
  std::string const id = made.Text(0, 0);
  for (auto _ : state)
    if (!raw->Run(RAW_UPDATE, {id, "raw updated", file}).Ok()) state.SkipWithError("update failed");
}
BENCHMARK(BM_PgRawUpdate100KB)->Unit(benchmark::kMillisecond);

void BM_PgStoreDeleteItem(benchmark::State& state) {
  if (!NeedServer(state)) return;
  Client alice(Server().For("alice", "delete"));
  int n = 0;
  for (auto _ : state) {
    // Each pass needs an item of its own to delete, so one is created while the clock is stopped.
    state.PauseTiming();
    auto header = alice.Header("deleted " + std::to_string(n++), false);
    bool made = alice.client.CreateItem(header, Json::Value()).GetResult().success;
    state.ResumeTiming();
    // The outcome of the creation is tested only after the clock runs again, so pausing and
    // resuming stay paired on failure too. Nothing is deleted when nothing was made.
    if (!made || !alice.client.DeleteItem(header).GetResult().success) state.SkipWithError("DeleteItem failed");
  }
}
BENCHMARK(BM_PgStoreDeleteItem)->Unit(benchmark::kMillisecond);

void BM_PgRawDelete(benchmark::State& state) {
  if (!NeedServer(state)) return;
  auto raw = Server().Raw("alice");
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // The file is empty here, as the client's side of this comparison also stores no document.
    PgAnswer made = raw->Run(RAW_INSERT, InsertParams("raw deleted " + std::to_string(n++), ""));
    state.ResumeTiming();
    if (!made.Ok() || !raw->Run(RAW_DELETE, {made.Text(0, 0)}).Ok()) state.SkipWithError("delete failed");
  }
}
BENCHMARK(BM_PgRawDelete)->Unit(benchmark::kMillisecond);

void BM_PgStoreGetCachedFile100KB(benchmark::State& state) {
  if (!NeedServer(state)) return;
  Client alice(Server().For("alice", "file"));
  auto header = alice.Header("with a file", false);
  // Creating the item through this client comes before the loop, so only fetching its file is
  // timed. The cache stays on disk after the client is gone, and the raw benchmark below reads it.
  if (!alice.client.CreateItem(header, LargeFile()).GetResult().success) return state.SkipWithError("create failed");
  for (auto _ : state)
    if (!alice.client.GetCachedFile(header).GetResult().success) state.SkipWithError("GetCachedFile failed");
}
BENCHMARK(BM_PgStoreGetCachedFile100KB)->Unit(benchmark::kMillisecond);

// The cache's read of that file and its parse, as the client must do them.
void BM_RawCacheReadFile100KB(benchmark::State& state) {
  if (!NeedServer(state)) return;
  std::string path;
  // The cache file is found by its extension, so its name within the directory need not be known
  // here.
  for (auto const& entry : std::filesystem::recursive_directory_iterator(Server().dataDir + "/file"))
    if (entry.path().extension() == ".db") path = entry.path().string();
  sqlite3* db = nullptr;
  if (path.empty() || sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
    return state.SkipWithError("cannot open the cache (run BM_PgStoreGetCachedFile100KB first)");
  sqlite3_stmt* statement = nullptr;
  // Takes the row with the highest id, since the directory can hold several items: the library may
  // call the benchmark above more than once, and each call creates one.
  sqlite3_prepare_v2(db, "SELECT FileData FROM Item ORDER BY Id DESC LIMIT 1", -1, &statement, nullptr);
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  for (auto _ : state) {
    if (sqlite3_step(statement) != SQLITE_ROW) state.SkipWithError("no file");
    // The text belongs to the statement and is valid only until the next step or reset, so it is
    // parsed before the reset below. Asking for the text first also makes the byte count that of
    // its UTF-8 form.
    char const* text = reinterpret_cast<char const*>(sqlite3_column_text(statement, 0));
    Json::Value file;
    reader->parse(text, text + sqlite3_column_bytes(statement, 0), &file, nullptr);
    benchmark::DoNotOptimize(file);
    // Makes the next step run the query from the start; otherwise the second pass would find no
    // further row.
    sqlite3_reset(statement);
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
}
BENCHMARK(BM_RawCacheReadFile100KB)->Unit(benchmark::kMillisecond);

// A sync that finds nothing new: what a host does on every announcement.
void BM_PgStoreSyncUnchanged(benchmark::State& state) {
  if (!NeedServer(state)) return;
  Client bob(Server().For("bob", "sync"));
  // This first sync takes in what the earlier benchmarks left in the database, so that the timed
  // ones have nothing to fetch.
  if (!bob.client.Sync().success) return state.SkipWithError("Sync failed");
  for (auto _ : state)
    if (!bob.client.Sync().success) state.SkipWithError("Sync failed");
}
BENCHMARK(BM_PgStoreSyncUnchanged)->Unit(benchmark::kMillisecond);

void BM_PgRawChangesSinceCursor(benchmark::State& state) {
  if (!NeedServer(state)) return;
  auto raw = Server().Raw("bob");
  Tamsync::PgStatement const cursor{"bench_cursor", "SELECT clustrel.read_cursor()"};
  Tamsync::PgStatement const changes{"bench_changes", "SELECT id, revision, gone FROM clustrel.changes($1)"};
  for (auto _ : state) {
    // Repeatable read gives both queries one snapshot, so a commit by someone else between them
    // cannot come after the cursor and still show up in the changes.
    bool ok = raw->Exec("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY").Ok();
    PgAnswer now = raw->Run(cursor, {});
    // The cursor's text is read only once its query has succeeded, and the commit is reached only
    // when both queries have.
    ok = ok && now.Ok() && raw->Run(changes, {now.Text(0, 0)}).Ok() && raw->Exec("COMMIT").Ok();
    if (!ok) state.SkipWithError("the read failed");
  }
}
BENCHMARK(BM_PgRawChangesSinceCursor)->Unit(benchmark::kMillisecond);

// 10,000 items of carol's (and no others), listed by a client that has them cached.
struct ListedStore {
  std::unique_ptr<Client> carol;
  // Stays false on each early return, so a partly filled store is not measured.
  bool ready = false;
  ListedStore() {
    if (!Server().server) return;
    carol = std::make_unique<Client>(Server().For("carol", "listing"));
    auto raw = Server().Raw("carol");
    // One transaction spares a commit for each of the 10,000 inserts and makes them all or
    // nothing: on an early return the connection closes without a commit, and the server drops the
    // rows.
    if (!raw || !raw->Exec("BEGIN").Ok()) return;
    for (int i = 0; i < ListedItems; ++i)
      if (!raw->Run(RAW_INSERT, InsertParams("listed " + std::to_string(i), "{}")).Ok()) return;
    // The sync has to follow the commit, because the client cannot see the rows of another
    // connection's open transaction.
    ready = raw->Exec("COMMIT").Ok() && carol->client.Sync().success;
  }
};

// Built after the server fixture and so destroyed before it: carol's client is gone by the time
// the data directory is removed.
ListedStore& Listed() {
  static ListedStore store;
  return store;
}

void BM_PgStoreList10000Headers(benchmark::State& state) {
  if (!NeedServer(state)) return;
  ListedStore& listed = Listed();
  if (!listed.ready) return state.SkipWithError("the items were not stored");
  size_t count = 0;
  for (auto _ : state) {
    Tamsync::CachedItemsTask task = listed.carol->client.GetCachedItems(listed.carol->module, "", "");
    // A missing list counts as 0. The count is reported, so it can be held against the row count
    // of the raw query.
    count = task.GetResult().items ? task.GetResult().items->size() : 0;
  }
  state.counters["headers"] = double(count);
}
BENCHMARK(BM_PgStoreList10000Headers)->Unit(benchmark::kMillisecond);

// The cache's own query for the same rows, on its file.
void BM_RawCacheList10000Rows(benchmark::State& state) {
  if (!NeedServer(state)) return;
  ListedStore& listed = Listed();
  if (!listed.ready) return state.SkipWithError("the items were not stored");
  std::string path;
  for (auto const& entry : std::filesystem::recursive_directory_iterator(Server().dataDir + "/listing"))
    if (entry.path().extension() == ".db") path = entry.path().string();
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
    return state.SkipWithError("cannot open the cache");
  sqlite3_stmt* statement = nullptr;
  // The filter on module and owner selects what GetCachedItems is asked for above: carol's items
  // of the one registered module.
  sqlite3_prepare_v2(db,
                     "SELECT Id, Owner, Name, Category, IdTriple, IsShared, ParentClassId, ParentId, ItemGuid, "
                     "CreateTime, UpdateTime FROM Item WHERE Module = 'Clustrel' AND Owner = 'carol' ORDER BY Id",
                     -1, &statement, nullptr);
  size_t rows = 0;
  for (auto _ : state) {
    rows = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) {
      // Fetches column 2, the name, from each row; the other columns are selected but not read,
      // and no header objects are built.
      benchmark::DoNotOptimize(sqlite3_column_text(statement, 2));
      ++rows;
    }
    sqlite3_reset(statement);
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  state.counters["rows"] = double(rows);
}
BENCHMARK(BM_RawCacheList10000Rows)->Unit(benchmark::kMillisecond);

// Alice shares an item; bob's client hears the announcement, syncs, and his
// module's OnSyncOccurred runs.
void BM_PgShareToOthersOnSyncOccurred(benchmark::State& state) {
  if (!NeedServer(state)) return;
  Client alice(Server().For("alice", "share"));
  Client bob(Server().For("bob", "hear"));
  // Catches up on the items already stored, so that old changes are not left for the first timed
  // sync.
  bob.client.Sync();
  // The handler holds a reference to bob, so it is taken off again at the end, while bob still
  // exists.
  bob.client.SetChangeHandler([&bob] { bob.client.Sync(); });
  // Waits up to 500 x 10 ms = 5 seconds for the listening to begin, because a change announced
  // before that would not reach bob as a notification.
  for (int i = 0; i < 500 && !bob.client.ListeningForChanges(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  auto header = alice.Header("shared", false);
  if (!alice.client.CreateItem(header, Json::Value()).GetResult().success) return state.SkipWithError("create failed");
  bool shared = false;
  for (auto _ : state) {
    state.PauseTiming();
    // The next change announced: unshare and share in turn, each seen by bob.
    shared = !shared;
    header->SetIsShared(shared);
    int before;
    {
      std::lock_guard lock(bob.module->mutex);
      // Noted before the update: bob may sync before UpdateItem even returns, and a count taken
      // afterwards would include that sync and leave the wait below without an end but its
      // timeout.
      before = bob.module->syncs;
    }
    state.ResumeTiming();
    if (!alice.client.UpdateItem(header).GetResult().success) state.SkipWithError("update failed");
    std::unique_lock lock(bob.module->mutex);
    // Returns at once if bob has already synced. Testing for more than before, not for exactly one
    // more, allows for several syncs after one change; the 10 seconds keep a lost announcement
    // from hanging the run.
    if (!bob.module->synced.wait_for(lock, std::chrono::seconds(10), [&] { return bob.module->syncs > before; }))
      state.SkipWithError("bob heard nothing");
  }
  bob.client.SetChangeHandler({});
}
BENCHMARK(BM_PgShareToOthersOnSyncOccurred)->Unit(benchmark::kMillisecond);

void BM_PgRawNotifyRoundTrip(benchmark::State& state) {
  if (!NeedServer(state)) return;
  auto listener = Server().Raw("bob");
  auto sender = Server().Raw("alice");
  // LISTEN must be in effect before the first NOTIFY, since the server delivers a notification
  // only to sessions already listening.
  if (!listener || !sender || !listener->Exec("LISTEN bench_channel").Ok()) return state.SkipWithError("no connection");
  for (auto _ : state) {
    // One thread sends and then waits, on two separate connections, so a pass covers the way to
    // the server and back out to the other session.
    if (!sender->Exec("NOTIFY bench_channel").Ok() || !listener->WaitForNotification(10000, -1))
      state.SkipWithError("no notification");
  }
}
BENCHMARK(BM_PgRawNotifyRoundTrip)->Unit(benchmark::kMillisecond);

// Each entry names the client's benchmark first and the bare call second, spelled exactly as the
// functions above. The two cache comparisons have SQLite as their base; the others have a
// PostgreSQL connection.
bool const registered =
    RegisterBenchRatio({"server store CreateItem", "100 KB file", "BM_PgStoreCreateItem100KB", "BM_PgRawInsert100KB"}) &&
    RegisterBenchRatio({"server store UpdateItem", "100 KB file", "BM_PgStoreUpdateItem100KB", "BM_PgRawUpdate100KB"}) &&
    RegisterBenchRatio({"server store DeleteItem", "one item", "BM_PgStoreDeleteItem", "BM_PgRawDelete"}) &&
    RegisterBenchRatio({"server store GetCachedFile", "100 KB file", "BM_PgStoreGetCachedFile100KB",
                        "BM_RawCacheReadFile100KB"}) &&
    RegisterBenchRatio({"server store Sync, nothing new", "one cursor", "BM_PgStoreSyncUnchanged",
                        "BM_PgRawChangesSinceCursor"}) &&
    RegisterBenchRatio({"server store GetCachedItems", "10,000 headers", "BM_PgStoreList10000Headers",
                        "BM_RawCacheList10000Rows"}) &&
    RegisterBenchRatio({"share to the other host's OnSyncOccurred", "one item", "BM_PgShareToOthersOnSyncOccurred",
                        "BM_PgRawNotifyRoundTrip"});

}  // namespace
