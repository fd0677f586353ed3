// The session's life cycle, project open/close and the line protocol.
#include "apps/clustrel-host/HostSession.h"

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <istream>
#include <utility>
#include <ostream>
#include <thread>

#include "Clustrel/host/NativeLogging.h"
#include "Clustrel/host/UiState.h"
#include "Clustrel/sharing/ClxSharingManager.h"
#include "Host/Tamsync/SharingHost.h"
#include "apps/clustrel-host/JsonLine.h"

namespace {

NativeLogger& Log() { return LoggingManager::GetLogger(L"KynClientFx.HostSession"); }

// Null tells an absent member from one that is present with a JSON null. The object must already
// be known to be a JSON object, which CheckMessage settles before Answer looks up its members.
Json::Value const* Member(Json::Value const& object, char const* name) {
  return object.isMember(name) ? &object[name] : nullptr;
}

HostApplicationOptions ApplicationOptions(HostSessionOptions const& session) {
  HostApplicationOptions options;
  options.userId = session.user;
  options.sharingStore = session.sharingStore.empty() ? Tamsync::DefaultSharingStoreDirectory() : session.sharingStore;
  return options;
}

}  // namespace

HostSession::HostSession(std::ostream& out, HostSessionOptions options)
    : m_out(out), m_options(std::move(options)), m_app(ApplicationOptions(m_options)) {
  // The callback only turns the message into JSON and queues it, because it may run on another
  // thread and m_out has no lock. The text goes out later, from WriteNotifications, or leaves
  // through TakeNotifications.
  m_subscription = m_app.Hub().Subscribe([this](IMessage const& message) {
    Json::Value line(Json::objectValue);
    line["notification"] = message.GetType();
    line["body"] = MessageJson(message);
    std::lock_guard<std::mutex> lock(m_pendingMutex);
    m_pending.push_back(std::move(line));
  });
  ClxHelper::Initialize(m_app.Visibility());
  ClxSharingManager::Initialize(m_options.projectSync);
  m_handler.Register();
  // The library's rule sets (generated and advanced query trees) are served by its locater.
  m_locater = GeneratedClxRuleSetLocater::Create();
  m_app.Presentation().GetLocaters().RegisterLocater(m_locater);
}

HostSession::~HostSession() {
  // Closing comes first because it calls ClxSharingManager::OnProjectClose, which has to run
  // before Uninitialize below, and while the handler and the subscription are still in place.
  CloseProject();
  m_app.Presentation().GetLocaters().UnregisterLocater(*m_locater);
  m_handler.Unregister();
  m_app.Hub().Unsubscribe(m_subscription);
  ClxSharingManager::Uninitialize();
}

HostStatus HostSession::OpenProject(Utf8String const& path, bool readonly) {
  // The old project is closed before the path is looked at, so a failed open leaves no project
  // open rather than the previous one.
  CloseProject();
  // With an error code, exists does not throw on a file system error; it answers false, and the
  // path is reported as missing.
  std::error_code ignored;
  if (path.empty() || !std::filesystem::exists(path.c_str(), ignored))
    return HostStatus::Error(HostError::NotFound, "no such file: " + path);
  if (!SqliteDb::IsProjectFile(path.c_str())) return HostStatus::Error(HostError::BadInput, "not a project: " + path);
  KynDbStatus status = 0;
  std::unique_ptr<SqliteDb> db = SqliteDb::Open(path.c_str(), readonly, &status);
  if (!db) return HostStatus::Database(status, "cannot open " + path + " (status " + std::to_string(status) + ")");
  OpenProject(std::move(db));
  return HostStatus::Ok();
}

void HostSession::OpenProject(std::unique_ptr<SqliteDb> db) {
  CloseProject();
  // Both values are read now because db is moved into the application before they are used.
  bool const readonly = db->IsReadonly();
  Utf8String const path = db->GetPath();
  m_app.OpenProject(std::move(db));
  ClxSharingManager::OnProjectOpen(readonly, path);
  Log().infov("opened %s%s", path.c_str(), readonly ? " read-only" : "");
}

// The returned database is dropped at once, and its unique_ptr destroys it.
void HostSession::CloseProject() { CloseProjectKeepingDb(); }

std::unique_ptr<SqliteDb> HostSession::CloseProjectKeepingDb() {
  SqliteDb* project = Project();
  if (!project) return nullptr;
  project->AbandonChanges();
  ClxSharingManager::OnProjectClose();
  Utf8String const path = project->GetPath();
  m_levels = PresentationEngine::TreeLevels();   // they were drawn from this project
  std::unique_ptr<SqliteDb> db = m_app.CloseProjectKeepingDb();   // its selection and the views' scene go with it
  Log().infov("closed %s", path.c_str());
  return db;
}

void HostSession::Serve(std::istream& in) {
  // Lines are read on a thread of their own, so that news of other users' changes
  // is acted on while no line comes; both are handled here, one at a time.
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::string> lines;
  bool ended = false, othersChanged = false;
  // The handler only raises a flag, so several announcements that arrive while a line is being
  // handled lead to one sync. It captures locals of this function by reference and must be removed
  // before they go.
  m_app.Sharing().SetChangeHandler([&] {
    std::lock_guard lock(mutex);
    othersChanged = true;
    wake.notify_one();
  });
  std::thread reader([&] {
    std::string line;
    // The blocking read happens without the mutex; it is taken only to queue a finished line, so a
    // silent input never holds up the loop.
    while (std::getline(in, line)) {
      std::lock_guard lock(mutex);
      lines.push_back(std::move(line));
      wake.notify_one();
    }
    std::lock_guard lock(mutex);
    ended = true;
    wake.notify_one();
  });
  for (;;) {
    std::unique_lock lock(mutex);
    wake.wait(lock, [&] { return ended || othersChanged || !lines.empty(); });
    // A pending sync goes ahead of queued lines. If lines A and B are queued and a change is
    // announced while A is handled, the order is A, sync, B. The end of input counts only when
    // neither is left, so lines read before it are still answered.
    if (othersChanged) {
      othersChanged = false;
      // Released before the work, so that the reader can go on queueing and the change handler can
      // take the mutex meanwhile.
      lock.unlock();
      SyncWithOthers();
    } else if (!lines.empty()) {
      std::string line = std::move(lines.front());
      lines.pop_front();
      lock.unlock();
      HandleLine(line);
    } else {
      break;
    }
  }
  m_app.Sharing().SetChangeHandler({});
  // Does not block for long: the loop ends only after the reader has set ended, its last step but
  // the wake-up.
  reader.join();
  WriteNotifications();
  CloseProject();
}

void HostSession::SyncWithOthers() {
  Tamsync::SyncResult const result = m_app.Sharing().Sync();
  if (!result.success) return;   // the client logged why; the next announcement or request tries again
  WriteNotifications();
}

void HostSession::HandleLine(std::string const& raw) {
  std::string line = raw;
  // getline removes only the newline, so a line ended by CR LF still carries the CR.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.find_first_not_of(" \t") == std::string::npos) return;

  Json::Value message;
  HostStatus const parsed = JsonLine::Parse(line, message);
  Json::Value const answer = parsed.IsOk() ? Answer(message) : MalformedAnswer(nullptr, "not JSON: " + parsed.Message());
  // Handling has finished by now, so what it queued is written before the answer. A client that
  // has read the answer has already seen those notifications.
  WriteNotifications();
  WriteLine(JsonLine::Write(answer));
}

Json::Value HostSession::CheckMessage(Json::Value const& message) {
  if (!message.isObject()) return MalformedAnswer(nullptr, "not a JSON object");
  Json::Value const* type = Member(message, "type");
  // The id, if there is one, goes into the error so that the sender can still match it to its
  // message.
  if (!type || !type->isString()) return MalformedAnswer(Member(message, "id"), "no string \"type\"");
  return Json::Value();
}

Json::Value HostSession::Answer(Json::Value const& message) {
  Json::Value malformed = CheckMessage(message);
  if (!malformed.isNull()) return malformed;
  Json::Value const* id = Member(message, "id");
  Utf8String const type = message["type"].asString();
  Json::Value const* request = Member(message, "request");
  HostMessageResponse response;
  Utf8String const what = DispatchGuarded(type, request ? *request : Json::Value::nullSingleton(), response);
  // Empty text means that nothing was thrown.
  if (!what.empty()) {
    // Whatever the handler answered before it threw does not stand.
    Log().errorv("%s ended with an exception: %s", type.c_str(), what.c_str());
    response = HostMessageResponse();
    Json::Value body(Json::objectValue);
    body["error"] = "the request ended with an exception: " + what;
    response.SetError(std::move(body));
  }
  return AnswerObject(id, type, response);
}

Utf8String HostSession::DispatchGuarded(Utf8String const& type, Json::Value const& request, MessageResponse& response) {
  try {
    Dispatch(type, request, response);
  } catch (std::exception const& e) {
    // An exception with an empty text needs a substitute, because Answer would take an empty
    // result for a request that ended normally.
    return e.what()[0] ? e.what() : "an exception without a message";
  } catch (...) {
    return "an unknown exception";
  }
  return "";
}

void HostSession::Dispatch(Utf8String const& type, Json::Value const& request, MessageResponse& response) {
  // Another process may have the project open too: every request reads what it committed.
  if (CatchUp()) m_caughtUp = true;
  // The session's own table is asked first; a type found there never reaches the hub.
  auto const host = HostRequests().find(type);
  if (host != HostRequests().end()) {
    (this->*host->second)(request, response);
    return;
  }
  JsonMessage message(type.c_str(), request, false);
  // A message that the hub does not route gets an error without a reason.
  if (!m_app.Hub().Route(message, response)) response.SetError();
}

bool HostSession::CatchUp() {
  // Without a project, or when RefreshView reports nothing new, the caches and the counter stay as
  // they are.
  SqliteDb* project = Project();
  if (!project || !project->RefreshView()) return false;
  m_app.Presentation().GetLocaters().InvalidateCache(nullptr);
  ++m_outsideChanges;
  return true;
}

// Reads and clears the flag in one step: after three requests that took in changes, the first call
// gives true and the next false.
bool HostSession::TakeCaughtUp() { return std::exchange(m_caughtUp, false); }

Json::Value HostSession::AnswerObject(Json::Value const* id, Utf8String const& type, HostMessageResponse const& response) {
  Json::Value answer(Json::objectValue);
  if (id) answer["id"] = *id;
  answer["type"] = type;
  // An unanswered response counts as an error, so every message gets a definite status.
  answer["status"] = response.IsAnswered() && response.IsSuccess() ? "success" : "error";
  if (response.HasValue()) answer["body"] = response.GetValue();
  if (!response.IsAnswered()) Log().errorv("%s was routed but not answered", type.c_str());
  return answer;
}

Json::Value HostSession::MalformedAnswer(Json::Value const* id, std::string const& reason) {
  Json::Value answer(Json::objectValue);
  if (id) answer["id"] = *id;
  answer["status"] = "error";
  answer["body"]["error"] = reason;
  return answer;
}

std::vector<Json::Value> HostSession::TakeNotifications() {
  std::vector<Json::Value> pending;
  // The swap leaves m_pending empty and keeps the lock short; the caller writes the batch without
  // holding it, so other threads can queue more meanwhile.
  std::lock_guard<std::mutex> lock(m_pendingMutex);
  pending.swap(m_pending);
  return pending;
}

void HostSession::WriteNotifications() {
  for (Json::Value const& notification : TakeNotifications()) WriteLine(JsonLine::Write(notification));
}

void HostSession::WriteLine(Utf8String const& text) {
  m_out << text << '\n';
  // Flushed after each line, since a client on a pipe may be waiting for this answer before it
  // sends anything else.
  m_out.flush();
}
