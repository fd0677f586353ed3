// The host's message hub: routes requests to the handler that answers their
// type and hands outgoing messages to subscribers (the user interface, tests).
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "Clustrel/host/Messages.h"

class MessageHub : public IMessageHub {
 public:
  using Subscriber = std::function<void(IMessage const&)>;

  // IMessageHub
  void SendMessage(IMessage const& message) override;
  // A handler's types are read once, here; adding it again reads them anew.
  void AddHandler(IMessageHandler& handler) override;
  void RemoveHandler(IMessageHandler& handler) override;

  // Delivers the request to the first handler (in order of adding) whose types
  // hold its type; false, and the response untouched, when none does.
  bool Route(IMessage const& request, MessageResponse& response);

  // Subscribers see every sent message, in order, on the sender's thread.
  int Subscribe(Subscriber subscriber);
  void Unsubscribe(int subscription);

  // The most recent sent messages (at most SentLimit), oldest first: the JSON of
  // a JsonMessage, the parsed text of a RapidJsonMessage, null for other kinds.
  std::vector<std::pair<Utf8String, Json::Value>> Sent() const;
  void ClearSent();
  static constexpr size_t SentLimit = 1000;

 private:
  struct HandlerEntry {
    IMessageHandler* handler;
    std::set<Utf8String> types;
  };

  mutable std::mutex m_mutex;
  std::vector<HandlerEntry> m_handlers;
  std::vector<std::pair<int, Subscriber>> m_subscribers;
  int m_nextSubscription = 1;
  std::deque<std::pair<Utf8String, Json::Value>> m_sent;
};

// The current application's hub, the one KynClientApp::App().Messages() answers.
MessageHub& HostHub();

// The JSON a message carries: the value of a JsonMessage, the parsed document of
// a RapidJsonMessage, null for other kinds.
Json::Value MessageJson(IMessage const& message);
