// The calls of LocalSharingClient. Each public call queues one job on the worker;
// the job opens the store and the cache when needed (so a store that could not be
// opened is tried again by every later call), fills the cache from the store the
// first time, and then does its one piece of work. Failures are logged here, on
// the worker, because the callers only look at the success flag.
#include "Host/Tamsync/LocalSharingClient.h"

#include <filesystem>

#include "Clustrel/host/NativeLogging.h"
#include "Host/Util/JsonText.h"
#include "Host/Tamsync/ItemCache.h"
#include "Host/Tamsync/PgChangeListener.h"
#include "Host/Tamsync/PgItemStore.h"
#include "Host/Tamsync/SqliteItemStore.h"

namespace Tamsync {

namespace {

// Compact JSON: with an empty indentation the writer puts the whole value on one line, which is
// the form the item rows keep as file text.
Utf8String JsonText(Json::Value const& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  return Json::writeString(builder, value);
}

// An empty or unreadable time gives nullopt instead of an error, so one bad time in a row leaves
// that header without a time and does not fail the whole call. FromString answers 0 on success.
std::optional<DateTime> TimeFromText(Utf8String const& text) {
  DateTime time;
  if (text.empty() || DateTime::FromString(time, text.c_str()) != 0) return std::nullopt;
  return time;
}

// Decides whether Configure rebuilds anything. A setting missing from this comparison would reach
// m_settings, but the worker would go on with its old copy, so a new field of SharingSettings that
// the worker uses belongs here too.
bool SameSettings(SharingSettings const& a, SharingSettings const& b) {
  return a.storeDirectory == b.storeDirectory && a.userId == b.userId && a.busyTimeoutMs == b.busyTimeoutMs &&
         a.cacheDirectory == b.cacheDirectory && a.callTimeoutMs == b.callTimeoutMs;
}

// The two stores take different limits: the server store gets callTimeoutMs, the directory store
// busyTimeoutMs. Only the directory store is handed the fault plan.
std::unique_ptr<ItemStore> MakeStore(SharingSettings const& settings, FaultPlan& faults) {
  if (IsPostgresUrl(settings.storeDirectory))
    return std::make_unique<PgItemStore>(settings.storeDirectory, settings.userId, settings.callTimeoutMs);
  return std::make_unique<SqliteItemStore>(settings.storeDirectory, settings.busyTimeoutMs, faults);
}

// A server's caches go to a folder of that store's own, so two servers never
// share one; a directory store keeps them beside its file.
Utf8String CacheDirectoryFor(SharingSettings const& settings, ItemStore const& store) {
  // With cacheDirectory "/var/cache/u" and a StoreId of "a1" the result is
  // "/var/cache/u/server-a1". PrepareStorage asks for it only after the store has opened.
  auto const* server = dynamic_cast<PgItemStore const*>(&store);
  if (!server) return settings.storeDirectory;
  return (std::filesystem::path(settings.cacheDirectory.c_str()) / ("server-" + server->StoreId())).string();
}

}  // namespace

// Jobs on the worker use this without a lock, because one thread runs them one after another. Code
// on a caller's thread must go through m_worker to reach it; the constructor is the exception,
// since no job is queued yet.
struct LocalSharingClient::WorkerState {
  SharingSettings settings;
  std::unique_ptr<ItemStore> store;
  std::unique_ptr<ItemCache> cache;
  // id -> revision of what this client has seen, by a refresh or by its own writes;
  // a refresh that finds anything else found changes of others.
  std::map<uint64_t, int64_t> known;
  // Set by the first successful Refresh. While it is false PrepareStorage tries the fill again,
  // and Refresh reports no change.
  bool filled = false;
  FaultPlan faults;   // consulted by the store and the cache before each write
};

LocalSharingClient::LocalSharingClient() : LocalSharingClient(SharingSettings{}) {}

// The settings are held twice: m_settings for callers, under m_mutex, and the worker's own copy,
// read without a lock. The parameter is copied first and moved last, as both need it. No listener
// starts here; that waits for SetChangeHandler.
LocalSharingClient::LocalSharingClient(SharingSettings settings)
    : m_settings(settings), m_state(std::make_unique<WorkerState>()) {
  m_state->settings = std::move(settings);
}

// The listener goes first, while the members its callback may use still exist. It is moved out
// under the lock but destroyed after the inner block, because its destructor joins a thread that
// may be waiting for m_mutex in the callback.
LocalSharingClient::~LocalSharingClient() {
  std::unique_ptr<PgChangeListener> listener;
  {
    std::lock_guard lock(m_mutex);
    listener = std::move(m_listener);
  }
}

// The new listener starts before the old one is stopped, so for a moment both may call the
// handler; a handler must bear an extra call. With no handler, or with a directory store,
// m_listener is left null and listening ends.
std::unique_ptr<PgChangeListener> LocalSharingClient::RestartListener() {
  std::unique_ptr<PgChangeListener> old = std::move(m_listener);
  if (m_changeHandler && IsPostgresUrl(m_settings.storeDirectory))
    m_listener = std::make_unique<PgChangeListener>(m_settings.storeDirectory, m_changeHandler);
  return old;
}

// An empty function ends the listening. The old listener is destroyed on return, after the lock is
// released, so the old handler is no longer running when this call comes back. It must not be
// called from inside the handler, since the listener would then have to join its own thread.
void LocalSharingClient::SetChangeHandler(std::function<void()> changed) {
  std::unique_ptr<PgChangeListener> old;
  {
    std::lock_guard lock(m_mutex);
    m_changeHandler = std::move(changed);
    old = RestartListener();
  }
}

// False as well when there is no listener, as with a directory store or before a handler is set.
bool LocalSharingClient::ListeningForChanges() const {
  std::lock_guard lock(m_mutex);
  return m_listener && m_listener->Listening();
}

// Settings equal to the current ones leave the listener, the open store and the cache as they are.
// Otherwise the order is: swap the listener, stop the old one, let the worker drop its state, and
// last tell the modules, whose headers belong to the former store.
void LocalSharingClient::Configure(SharingSettings settings) {
  bool changed;
  std::unique_ptr<PgChangeListener> old;   // stopped outside the lock: its callback may take it
  {
    std::lock_guard lock(m_mutex);
    changed = !SameSettings(m_settings, settings);
    m_settings = settings;
    if (changed) old = RestartListener();
  }
  // Joins the old listener's thread. Neither m_mutex nor the worker is held up at this point, so a
  // callback that is just running a Sync can finish.
  old.reset();
  if (!changed) return;
  m_worker
      .Run<SharingResult>([this, settings] {
        *m_state = WorkerState{};
        // The old store, cache, revisions and planned faults went with the old state. Nothing is
        // opened here: the next call opens the new store and fills its cache, so a bad setting
        // shows up there and not in Configure.
        m_state->settings = settings;
        return SharingResult{true, {}};
      })
      .Wait();
  // The list is copied so that ResetHeaders runs without the lock; a module may then register,
  // unregister or call the client from it.
  std::vector<std::shared_ptr<SharingModuleBase>> modules;
  {
    std::lock_guard lock(m_mutex);
    modules = m_modules;
  }
  for (auto const& module : modules) module->ResetHeaders();
}

// Gives a copy. During a Configure it can already show the new settings while the worker is still
// finishing a call with the old ones.
SharingSettings LocalSharingClient::GetSettings() const {
  std::lock_guard lock(m_mutex);
  return m_settings;
}

// Null is ignored, and so is a module already in the list, compared by pointer. A second entry
// would make one sync call the same module back twice.
void LocalSharingClient::RegisterSharingModule(std::shared_ptr<SharingModuleBase> module) {
  if (!module) return;
  std::lock_guard lock(m_mutex);
  for (auto const& known : m_modules)
    if (known == module) return;
  m_modules.push_back(std::move(module));
}

// An unknown module is no error. A Sync or Configure that has already copied the list may still
// call this module once after it is removed here.
void LocalSharingClient::UnregisterSharingModule(std::shared_ptr<SharingModuleBase> const& module) {
  std::lock_guard lock(m_mutex);
  std::erase(m_modules, module);
}

std::vector<std::shared_ptr<SharingModuleBase>> LocalSharingClient::RegisteredModules() const {
  std::lock_guard lock(m_mutex);
  return m_modules;
}

template <class Result>
Result LocalSharingClient::Answered(HostStatus const& status, Result result, char const* call) const {
  // Both fields are set from status whatever result held, which is why callers can pass a
  // default-made result.
  result.success = status.IsOk();
  result.error = status.Message();
  if (!result.success)
    LoggingManager::GetLogger(L"Tamsync.SharingClient").errorv("SharingClient.%s failed: %s", call, result.error.c_str());
  return result;
}

// The first step of the jobs that touch items; List, Gone, Insert, Write, Remove and LoadFile rely
// on it for an open store and cache. It refreshes only while the first fill is outstanding, so
// later calls work on the cache as the last Sync and this client's own writes left it.
HostStatus LocalSharingClient::PrepareStorage() {
  WorkerState& state = *m_state;
  if (state.settings.storeDirectory.empty())
    return HostStatus::Error(HostError::Refused, "sharing is not configured: no store directory");
  if (state.settings.userId.empty())
    return HostStatus::Error(HostError::Refused, "sharing is not configured: no signed-in user");
  // Only a server needs this directory; a directory store has its cache beside its own file.
  if (IsPostgresUrl(state.settings.storeDirectory) && state.settings.cacheDirectory.empty())
    return HostStatus::Error(HostError::Refused,
                             "sharing is not configured: no directory for the cache of the server's items");
  // The store object is kept when Open fails, and the next call tries Open again on the same
  // object.
  if (!state.store) state.store = MakeStore(state.settings, state.faults);
  HostStatus opened = state.store->Open();
  if (!opened.IsOk()) return opened;
  if (!state.cache) {
    Utf8String directory = CacheDirectoryFor(state.settings, *state.store);
    // With the error_code form a failure becomes a status instead of an exception. A directory
    // that already exists leaves ec clear.
    std::error_code ec;
    std::filesystem::create_directories(directory.c_str(), ec);
    if (ec) return HostStatus::Error(HostError::Io, "cannot create the cache directory " + directory + ": " + ec.message());
    state.cache = std::make_unique<ItemCache>(directory, state.settings.userId, state.settings.busyTimeoutMs,
                                              state.faults);
  }
  opened = state.cache->Open();
  if (!opened.IsOk()) return opened;
  // A failed fill fails the call as well, because an answer from an unfilled cache would look like
  // an empty store.
  if (!state.filled) {
    bool changed = false;
    HostStatus first = Refresh(changed);
    if (!first.IsOk()) return first;
  }
  return HostStatus::Ok();
}

// Brings the cache level with the store. With cached {1:3, 2:1, 4:2} and visible {1:4, 2:1, 5:1},
// items 1 and 5 are fetched and 4 is removed. The change flag compares visible with known, not
// with cached, so this client's own writes, already remembered there, do not count. On failure
// known stays as it was, and the next successful refresh still reports the change.
HostStatus LocalSharingClient::Refresh(bool& changed) {
  WorkerState& state = *m_state;
  std::map<uint64_t, int64_t> cached, visible;
  std::vector<ItemRecord> fetched;
  HostStatus step = state.cache->Revisions(cached);
  if (step.IsOk()) step = state.store->ReadVisible(state.settings.userId, cached, visible, fetched);
  // After a failed read visible may be empty and this list would then name the whole cache; it is
  // used only when step is ok.
  std::vector<uint64_t> removed;
  for (auto const& entry : cached)
    if (!visible.contains(entry.first)) removed.push_back(entry.first);
  if (step.IsOk()) {
    step = state.cache->Apply(fetched, removed);
    // The store moved on; the cache did not, so the next read starts from nothing.
    if (!step.IsOk()) state.store->RestartReading();
  }
  if (!step.IsOk()) return step;
  // The first fill is the starting point, not a change.
  changed = state.filled && visible != state.known;
  // Must follow the comparison above, which needs the previous known and an intact visible.
  state.known = std::move(visible);
  state.filled = true;
  return HostStatus::Ok();
}

// Called only once the cache has taken the row. Remembering a row the cache lacks would hide it
// from the next change comparison.
void LocalSharingClient::Remember(ItemRecord const& row) { m_state->known[row.id] = row.revision; }

// The worker reads and the calling thread tells the modules, so OnSyncOccurred can queue calls of
// its own and wait for them. On the first call PrepareStorage fills the cache and a second read
// follows; only what changed between the two counts as a change.
SyncResult LocalSharingClient::Sync() {
  auto task = m_worker.Run<SyncResult>([this] {
    SyncResult result;
    HostStatus status = PrepareStorage();
    if (status.IsOk()) status = Refresh(result.changed);
    return Answered(status, std::move(result), "Sync");
  });
  SyncResult result = task.GetResult();
  if (result.success && result.changed) {
    std::vector<std::shared_ptr<SharingModuleBase>> modules;
    {
      std::lock_guard lock(m_mutex);
      modules = m_modules;
    }
    for (auto const& module : modules) module->OnSyncOccurred();
  }
  return result;
}

// Id 0 marks a header that no store has numbered yet. The class id is checked because a key of
// another class could carry the number of an unrelated item.
HostStatus LocalSharingClient::CheckItemKey(SharingHeaderPtr const& header) const {
  if (!header) return HostStatus::Error(HostError::BadInput, "no header");
  if (header->GetKey().GetClassId() != ITEM_CLASS_ID || header->GetKey().GetInstanceId() == 0)
    return HostStatus::Error(HostError::BadInput, "the header's key is not one of this client's items");
  return HostStatus::Ok();
}

// Answers from the cache alone. The headers carry neither file data, which LoadFile brings, nor
// the revision, which Write looks up in known by id.
HostStatus LocalSharingClient::List(std::shared_ptr<SharingModuleBase> const& module, Utf8String const& category,
                                    Utf8String const& owner, std::vector<SharingHeaderPtr>& headers) {
  if (!module) return HostStatus::Error(HostError::BadInput, "no module");
  std::vector<ItemRecord> rows;
  HostStatus listed = m_state->cache->List(module->GetName(), category, owner, rows);
  if (!listed.IsOk()) return listed;
  headers.reserve(rows.size());
  for (auto const& row : rows) {
    auto header = std::make_shared<SharingHeader>(row.owner, module);
    header->SetKey(QoInstanceKey(ITEM_CLASS_ID, row.id));
    header->SetName(row.name);
    header->SetCategory(row.category);
    header->SetIdTriple(row.idTriple);
    header->SetIsShared(row.isShared);
    header->SetParentKey(row.parentKey);
    header->SetItemGuid(row.itemGuid);
    header->SetIsMine(row.owner == m_state->settings.userId);
    header->SetCreateTime(TimeFromText(row.createTime));
    header->SetUpdateTime(TimeFromText(row.updateTime));
    headers.push_back(std::move(header));
  }
  return HostStatus::Ok();
}

// The headers made here have no parent key, times or shared flag set. The records are read in full
// before the first one is added, so a failed read leaves items untouched.
HostStatus LocalSharingClient::Gone(std::shared_ptr<SharingModuleBase> const& module, std::vector<GoneItem>& items) {
  if (!module) return HostStatus::Error(HostError::BadInput, "no module");
  // Asked of the store itself, not the cache: only the store knows what went
  // while this user's cache was not looking.
  std::vector<GoneRecord> records;
  HostStatus read = m_state->store->ReadGone(m_state->settings.userId, module->GetName(), records);
  if (!read.IsOk()) return read;
  for (GoneRecord const& record : records) {
    auto header = std::make_shared<SharingHeader>(record.item.owner, module);
    header->SetKey(QoInstanceKey(ITEM_CLASS_ID, record.item.id));
    header->SetName(record.item.name);
    header->SetCategory(record.item.category);
    header->SetIdTriple(record.item.idTriple);
    header->SetItemGuid(record.item.itemGuid);
    header->SetIsMine(record.item.owner == m_state->settings.userId);
    items.push_back({std::move(header), record.deleted ? GoneReason::Deleted : GoneReason::Unshared});
  }
  return HostStatus::Ok();
}

// The header is changed only after the store has accepted the item, so a refused one keeps its old
// key and can be tried again.
HostStatus LocalSharingClient::Insert(SharingHeaderPtr const& header, Json::Value const& file) {
  if (!header) return HostStatus::Error(HostError::BadInput, "no header");
  if (header->GetModuleName().empty()) return HostStatus::Error(HostError::BadInput, "the header has no module");
  WorkerState& state = *m_state;
  // The store keeps whatever owner it is given, so the client is where an item
  // made out in another user's name is stopped.
  if (header->GetOwner() != state.settings.userId)
    return HostStatus::Error(HostError::Refused, "an item can only be created for the signed-in user");
  ItemRecord record;
  record.module = header->GetModuleName();
  // The header may have a module name but no module object; the version is then "0.0". Otherwise
  // major 2 and minor 7 give "2.7".
  auto module = header->GetModule();
  record.moduleVersion = module ? std::to_string(module->GetMajorVersion()) + "." +
                                      std::to_string(module->GetMinorVersion())
                                : Utf8String("0.0");
  record.owner = state.settings.userId;
  record.name = header->GetName();
  record.category = header->GetCategory();
  record.idTriple = header->GetIdTriple();
  record.isShared = header->IsShared();
  record.parentKey = header->GetParentKey();
  record.itemGuid = header->GetItemGuid();
  // A null value leaves fileText as it is, which makes an item without a file, not one whose file
  // is the text "null".
  if (!file.isNull()) record.fileText = JsonText(file);
  HostStatus stored = state.store->Insert(record);
  if (!stored.IsOk()) return stored;
  // With this key the header passes CheckItemKey, so it can be updated, deleted and loaded from
  // now on.
  header->SetKey(QoInstanceKey(ITEM_CLASS_ID, record.id));
  header->SetIsMine(true);
  header->SetCreateTime(TimeFromText(record.createTime));
  header->SetUpdateTime(TimeFromText(record.updateTime));
  // The store has the item whatever happens to the cache; a cache that missed it
  // is set right by the next refresh, which then counts it as a change.
  if (state.cache->Apply({record}, {}).IsOk()) Remember(record);
  return HostStatus::Ok();
}

// A null pointer leaves the stored file alone; a pointer to a null value asks the store to write
// the item with no file text. If known has item 7 at revision 3 and the store is at 4, the update
// is refused, and so is a repeat until a refresh brings 4 into known.
HostStatus LocalSharingClient::Write(SharingHeaderPtr const& header, Json::Value const* file) {
  HostStatus checked = CheckItemKey(header);
  if (!checked.IsOk()) return checked;
  WorkerState& state = *m_state;
  ItemRecord changes;
  changes.id = header->GetKey().GetInstanceId();
  changes.module = header->GetModuleName();
  changes.name = header->GetName();
  changes.category = header->GetCategory();
  changes.idTriple = header->GetIdTriple();
  changes.isShared = header->IsShared();
  changes.parentKey = header->GetParentKey();
  // The revision this client last saw: a change made since by another session
  // is refused as a conflict instead of being overwritten.
  if (auto seen = state.known.find(changes.id); seen != state.known.end()) changes.revision = seen->second;
  if (file && !file->isNull()) changes.fileText = JsonText(*file);
  ItemRecord stored;
  HostStatus written = state.store->Update(changes, file != nullptr, state.settings.userId, stored);
  if (!written.IsOk()) return written;
  // The header gets only the new time, while the cache gets the whole row as stored. If the cache
  // fails, known keeps the old revision until the next refresh.
  header->SetUpdateTime(TimeFromText(stored.updateTime));
  if (state.cache->Apply({stored}, {}).IsOk()) Remember(stored);
  return HostStatus::Ok();
}

// No revision is sent, so unlike Write this does not notice that another session has changed the
// item meanwhile.
HostStatus LocalSharingClient::Remove(SharingHeaderPtr const& header) {
  HostStatus checked = CheckItemKey(header);
  if (!checked.IsOk()) return checked;
  WorkerState& state = *m_state;
  uint64_t id = header->GetKey().GetInstanceId();
  HostStatus removed = state.store->Delete(id, header->GetModuleName(), state.settings.userId);
  if (!removed.IsOk()) return removed;
  // If the cache fails, the id stays in both; the next refresh finds it no longer visible, removes
  // it and reports a change.
  if (state.cache->Apply({}, {id}).IsOk()) state.known.erase(id);
  return HostStatus::Ok();
}

// Reads the cache, not the store. A missing item is an error, while an item without a file sets
// null file data. Text that does not parse leaves the header's data as it was.
HostStatus LocalSharingClient::LoadFile(SharingHeaderPtr const& header) {
  HostStatus checked = CheckItemKey(header);
  if (!checked.IsOk()) return checked;
  uint64_t id = header->GetKey().GetInstanceId();
  bool found = false;
  std::optional<Utf8String> text;
  HostStatus read = m_state->cache->ReadFile(id, header->GetModuleName(), found, text);
  if (!read.IsOk()) return read;
  if (!found) return HostStatus::Error(HostError::NotFound, "there is no item " + std::to_string(id) + " in the cache");
  Json::Value file;
  if (text) {
    // The name before :: is looked up without regard to functions, so this is the Read of the
    // included header and not the JsonText function above.
    HostStatus const parsed = JsonText::Read(text->data(), text->size(), file);
    if (!parsed.IsOk())
      return HostStatus::Error(HostError::BadInput,
                               "the file of item " + std::to_string(id) + " is not JSON: " + parsed.Message());
  }
  header->SetFileData(std::move(file));
  return HostStatus::Ok();
}

// The arguments are captured by value because the job may run after the caller has returned. Items
// are handed over only on success.
CachedItemsTask LocalSharingClient::GetCachedItems(std::shared_ptr<SharingModuleBase> const& module,
                                                   Utf8String const& category, Utf8String const& owner) {
  return m_worker.Run<CachedItemsResult>([this, module, category, owner] {
    CachedItemsResult result;
    std::vector<SharingHeaderPtr> headers;
    HostStatus status = PrepareStorage();
    if (status.IsOk()) status = List(module, category, owner, headers);
    if (status.IsOk()) result.items = std::move(headers);
    return Answered(status, std::move(result), "GetCachedItems");
  });
}

// The file is copied now, but the header is shared and read when the job runs; a caller must not
// alter it before the task is done.
SharingTask LocalSharingClient::CreateItem(SharingHeaderPtr const& header, Json::Value const& file) {
  return m_worker.Run<SharingResult>([this, header, file] {
    HostStatus status = PrepareStorage();
    if (status.IsOk()) status = Insert(header, file);
    return Answered(status, SharingResult{}, "CreateItem");
  });
}

// The address is that of the job's own copy of the file, which lives as long as the job.
SharingTask LocalSharingClient::UpdateItem(SharingHeaderPtr const& header, Json::Value const& file) {
  return m_worker.Run<SharingResult>([this, header, file] {
    HostStatus status = PrepareStorage();
    if (status.IsOk()) status = Write(header, &file);
    return Answered(status, SharingResult{}, "UpdateItem");
  });
}

// Passes no file, so only the item's fields are written.
SharingTask LocalSharingClient::UpdateItem(SharingHeaderPtr const& header) {
  return m_worker.Run<SharingResult>([this, header] {
    HostStatus status = PrepareStorage();
    if (status.IsOk()) status = Write(header, nullptr);
    return Answered(status, SharingResult{}, "UpdateItem");
  });
}

SharingTask LocalSharingClient::DeleteItem(SharingHeaderPtr const& header) {
  return m_worker.Run<SharingResult>([this, header] {
    HostStatus status = PrepareStorage();
    if (status.IsOk()) status = Remove(header);
    return Answered(status, SharingResult{}, "DeleteItem");
  });
}

// The file arrives in the header itself; the result tells only success or failure.
SharingTask LocalSharingClient::GetCachedFile(SharingHeaderPtr const& header) {
  return m_worker.Run<SharingResult>([this, header] {
    HostStatus status = PrepareStorage();
    if (status.IsOk()) status = LoadFile(header);
    return Answered(status, SharingResult{}, "GetCachedFile");
  });
}

GoneItemsTask LocalSharingClient::GetGoneItems(std::shared_ptr<SharingModuleBase> const& module) {
  return m_worker.Run<GoneItemsResult>([this, module] {
    GoneItemsResult result;
    HostStatus status = PrepareStorage();
    if (status.IsOk()) status = Gone(module, result.items);
    return Answered(status, std::move(result), "GetGoneItems");
  });
}

// Opens nothing. On a client that has not worked yet, the writes of the opening and first fill can
// use up the countdown.
void LocalSharingClient::FailWrites(WriteFault const& fault) {
  m_worker
      .Run<SharingResult>([this, fault] {
        m_state->faults.Arm(fault);
        return SharingResult{true, {}};
      })
      .Wait();
}

void LocalSharingClient::ClearFaults() {
  m_worker
      .Run<SharingResult>([this] {
        m_state->faults.Clear();
        return SharingResult{true, {}};
      })
      .Wait();
}

// The local variable can be captured by reference because Wait holds this function until the job
// has set it.
int LocalSharingClient::PlannedFailures() {
  int failed = 0;
  m_worker
      .Run<SharingResult>([this, &failed] {
        failed = m_state->faults.Failed();
        return SharingResult{true, {}};
      })
      .Wait();
  return failed;
}

// When the storage cannot be prepared, the answer is that failure's message, so a caller needs
// only to compare with "ok".
Utf8String LocalSharingClient::StoreIntegrityCheck() {
  Utf8String answer;
  m_worker
      .Run<SharingResult>([this, &answer] {
        HostStatus prepared = PrepareStorage();
        answer = prepared.IsOk() ? m_state->store->IntegrityCheck() : prepared.Message();
        return SharingResult{true, {}};
      })
      .Wait();
  return answer;
}

// The store is emptied before the cache. If the cache then fails, known and filled are kept, and
// the next refresh removes the leftover rows as an ordinary change.
SharingResult LocalSharingClient::EmptyStore() {
  SharingResult result = m_worker
                             .Run<SharingResult>([this] {
                               HostStatus status = PrepareStorage();
                               // The store may be null after a failed preparation; the cast then
                               // gives null, and the first failure is the one reported.
                               auto* directoryStore = dynamic_cast<SqliteItemStore*>(m_state->store.get());
                               if (status.IsOk() && !directoryStore)
                                 status = HostStatus::Error(HostError::Refused, "only a directory store can be emptied");
                               if (status.IsOk()) status = directoryStore->Empty();
                               if (status.IsOk()) status = m_state->cache->Empty();
                               // The next call fills the cache afresh, which is no change of others.
                               if (status.IsOk()) {
                                 m_state->known.clear();
                                 m_state->filled = false;
                               }
                               return Answered(status, SharingResult{}, "EmptyStore");
                             })
                             .GetResult();
  if (!result.success) return result;
  for (auto const& module : RegisteredModules()) module->ResetHeaders();
  return result;
}

}  // namespace Tamsync
