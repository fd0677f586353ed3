// What the HTTP server does with the messages it is posted, on the library
// thread: one request object (or an array of them, answered in order) is
// answered as `run` answers its line, with the notifications the request sent
// in "notifications" and the error and warning lines it logged in "log"; every notification, every saved change and every change
// another process saved to the project goes to the event log for the streams.
// The project stays the one the server opened: "Host.OpenProject" and
// "Host.CloseProject" are refused.
//   event "notification": {"notification": T, "body": B}
//   event "changed":      {"type": T, "ids": [group ids the request named]}
//                         type null and ids empty for another process's change
//   event "selection":    {"ids": [...]} the host's selection after a "Host.Select"
#pragma once

#include <json/json.h>

#include <string>

#include "Host/Http/EventLog.h"
#include "Host/Http/HttpServer.h"
#include "apps/clustrel-host/HostSession.h"

class ServeMessages {
 public:
  ServeMessages(HostSession& session, EventLog& events) : m_session(session), m_events(events) {}

  // The answer to a posted body: 400 with the malformed-line answer when the body
  // or one of its messages is not well formed (nothing is run then).
  ApiAnswer Post(std::string const& body);
  // Between requests: another process's saved change, notifications sent meanwhile.
  void Idle();

  // The ids a request names ("id", "ObjectId", "...Id") and the "id" its answer gives.
  static Json::Value TouchedIds(Json::Value const& message, Json::Value const& answer);

 private:
  Json::Value AnswerOne(Json::Value const& message);
  void PublishNotifications(std::vector<Json::Value> const& notifications);
  void PublishChanged(Json::Value const& type, Json::Value const& ids);
  void PublishSelection();

  HostSession& m_session;
  EventLog& m_events;
};
