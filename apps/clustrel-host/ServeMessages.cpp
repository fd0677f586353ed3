// The server's messages on the library thread.
#include "apps/clustrel-host/ServeMessages.h"

#include "Clustrel/host/NativeLogging.h"
#include "Host/KynClientFx/HostLogging.h"
#include "apps/clustrel-host/JsonLine.h"

namespace {

NativeLogger& Log() { return LoggingManager::GetLogger(L"Serve.Messages"); }

// The project is the one the server was started on: a page names no file to open.
bool ChangesTheProject(std::string const& type) { return type == "Host.OpenProject" || type == "Host.CloseProject"; }

// The error and warning lines a request left, for the page to show why it was refused;
// the HTTP server's own lines are other connections'.
Json::Value LogOf(HostLogging::Capture const& capture) {
  Json::Value lines(Json::arrayValue);
  // Severity values run from the gravest upward, so "at or below LOG_WARNING" keeps warnings and
  // everything worse.
  for (HostLogging::Line const& line : capture.Lines())
    if (line.severity <= NativeSeverity::LOG_WARNING && line.logger != "Http.Server") lines.append(line.Format());
  return lines;
}

// JsonCpp's isUInt64 also takes zero and whole-valued reals such as 5.0. Negative numbers, null
// and empty text are no ids.
bool IsIdValue(Json::Value const& value) { return value.isUInt64() || (value.isString() && !value.asString().empty()); }

// The match is case-sensitive and on the end of the name: "ObjectId" counts, "ids" and "GroupIds"
// do not. The size test keeps the subtraction from wrapping on short names and leaves out a bare
// "Id".
bool NamesAnId(std::string const& name) {
  return name == "id" || (name.size() > 2 && name.compare(name.size() - 2, 2, "Id") == 0);
}

}  // namespace

ApiAnswer ServeMessages::Post(std::string const& body) {
  Json::Value message;
  if (HostStatus const parsed = JsonLine::Parse(body, message); !parsed.IsOk())
    return {400, JsonLine::Write(HostSession::MalformedAnswer(nullptr, "not JSON: " + parsed.Message()))};
  if (!message.isArray()) {
    Json::Value const malformed = HostSession::CheckMessage(message);
    if (!malformed.isNull()) return {400, JsonLine::Write(malformed)};
    return {200, JsonLine::Write(AnswerOne(message))};
  }
  // All messages are checked before the first is run, so a malformed third one cannot leave the
  // first two carried out behind a 400.
  for (Json::Value const& each : message) {
    Json::Value const malformed = HostSession::CheckMessage(each);
    if (!malformed.isNull()) return {400, JsonLine::Write(malformed)};
  }
  Json::Value answers(Json::arrayValue);
  // A message that fails still adds its answer and the next one runs; an empty array is answered
  // with [].
  for (Json::Value const& each : message) answers.append(AnswerOne(each));
  return {200, JsonLine::Write(answers)};
}

// Runs one message that Post has already checked. The order matters to the streams: another
// process's change first, then the notifications, then this request's own saved change, then the
// selection.
Json::Value ServeMessages::AnswerOne(Json::Value const& message) {
  std::string const type = message["type"].asString();
  if (ChangesTheProject(type)) {
    Log().errorv("%s refused: the server keeps the project it was started on", type.c_str());
    Json::Value answer(Json::objectValue);
    if (message.isMember("id")) answer["id"] = message["id"];
    answer["type"] = type;
    answer["status"] = "error";
    answer["body"]["error"] = "the server keeps the project it was started on";
    return answer;
  }
  // Null when no project is open. The pointer may be used again after the answer because the
  // messages that would replace the project were refused above.
  SqliteDb const* project = m_session.Project();
  int64_t const savedBefore = project ? project->SavedChanges() : 0;
  Json::Value answer;
  Json::Value log;
  {
    // The capture spans the answer alone, so lines logged while publishing do not end up in this
    // request's "log". It has to be read before the block ends it.
    HostLogging::Capture capture;
    answer = m_session.Answer(message);
    log = LogOf(capture);
  }
  if (!log.empty()) answer["log"] = std::move(log);
  // Kept in a local because the same list goes both to the event log and into the answer.
  std::vector<Json::Value> const notifications = m_session.TakeNotifications();

  if (m_session.TakeCaughtUp()) PublishChanged(Json::Value(), Json::Value(Json::arrayValue));
  PublishNotifications(notifications);
  if (!notifications.empty()) {
    Json::Value& list = answer["notifications"] = Json::Value(Json::arrayValue);
    for (Json::Value const& notification : notifications) list.append(notification);
  }
  // A count that moved means the request saved something: 4 before and 7 after still gives one
  // "changed" event, and an equal count gives none.
  if (project && project->SavedChanges() != savedBefore)
    PublishChanged(message["type"], TouchedIds(message, answer));
  if (type == "Host.Select" && answer["status"].asString() == "success") PublishSelection();
  return answer;
}

// Does what AnswerOne does around a request, without a request: a change found by catching up is
// published with null type and no ids.
void ServeMessages::Idle() {
  if (m_session.CatchUp()) PublishChanged(Json::Value(), Json::Value(Json::arrayValue));
  PublishNotifications(m_session.TakeNotifications());
}

Json::Value ServeMessages::TouchedIds(Json::Value const& message, Json::Value const& answer) {
  Json::Value ids(Json::arrayValue);
  auto add = [&ids](Json::Value const& id) {
    // JsonCpp compares the type as well, so 5 and "5" stay two ids.
    for (Json::Value const& known : ids)
      if (known == id) return;
    ids.append(id);
  };
  Json::Value const& request = message["request"];
  // Only the top level of the request is searched: {"id": "7", "GroupId": "7", "name": "x"} gives
  // ["7"], and ids inside nested objects or arrays are not found.
  if (request.isObject())
    for (std::string const& name : request.getMemberNames())
      if (NamesAnId(name) && IsIdValue(request[name])) add(request[name]);
  Json::Value const& body = answer["body"];
  // The isObject test must come first, since JsonCpp rejects a lookup by name on text or an array.
  if (body.isObject() && IsIdValue(body["id"])) add(body["id"]);
  return ids;
}

void ServeMessages::PublishNotifications(std::vector<Json::Value> const& notifications) {
  for (Json::Value const& notification : notifications) m_events.Publish("notification", JsonLine::Write(notification));
}

// The selection is no saved change, yet every page shows it: each one hears it as it now is.
void ServeMessages::PublishSelection() {
  Json::Value request(Json::objectValue);
  request["type"] = "Host.Selection";
  m_events.Publish("selection", JsonLine::Write(m_session.Answer(request)["body"]));
}

void ServeMessages::PublishChanged(Json::Value const& type, Json::Value const& ids) {
  Json::Value data(Json::objectValue);
  data["type"] = type;
  data["ids"] = ids;
  m_events.Publish("changed", JsonLine::Write(data));
}
