// Routing and delivery of the host's message hub. Handlers and subscribers are
// called outside the hub's lock, so they may send messages or (un)subscribe.
#include "Host/KynClientFx/MessageHub.h"

#include <algorithm>

#include "Host/KynClientFx/HostClientApp.h"
#include "Host/KynClientFx/MessageText.h"
#include "Host/Util/JsonText.h"

// Passes messages two ways: SendMessage tells every subscriber, and Route gives a request to one
// handler that answers it. Sent messages are also kept as JSON in a bounded log, where a message
// that cannot be turned into JSON has a null value. One lock guards the handlers, the subscribers
// and the log; the lists are read under it and the calls are made after it is released.
Json::Value MessageJson(IMessage const& message) {
  if (auto const* json = dynamic_cast<JsonMessage const*>(&message)) return json->GetValue();
  if (auto const* rapid = dynamic_cast<RapidJsonMessage const*>(&message)) {
    Utf8String const text = ToJsonText(*rapid);
    Json::Value value;
    if (JsonText::Read(text.data(), text.size(), value).IsOk()) return value;
  }
  return Json::Value();
}

void MessageHub::SendMessage(IMessage const& message) {
  char const* type = message.GetType();
  std::vector<Subscriber> subscribers;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Recorded before delivery, so a subscriber already finds this message in Sent(). Beyond
    // SentLimit the oldest entries go first.
    m_sent.emplace_back(Utf8String(type), MessageJson(message));
    while (m_sent.size() > SentLimit) m_sent.pop_front();
    // Copied for use outside the lock. A subscriber removed while this message is being delivered
    // may still receive it.
    for (auto const& entry : m_subscribers) subscribers.push_back(entry.second);
  }
  for (Subscriber const& subscriber : subscribers) subscriber(message);
}

void MessageHub::AddHandler(IMessageHandler& handler) {
  // The handler is asked before the lock is taken, so its answer may itself use the hub.
  std::set<Utf8String> types = handler.GetMessageTypes();
  std::lock_guard<std::mutex> lock(m_mutex);
  for (HandlerEntry& entry : m_handlers) {
    if (entry.handler == &handler) {
      // Adding a handler again replaces its types but keeps its place in the order that Route
      // searches.
      entry.types = std::move(types);
      return;
    }
  }
  m_handlers.push_back(HandlerEntry{&handler, std::move(types)});
}

void MessageHub::RemoveHandler(IMessageHandler& handler) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_handlers.erase(std::remove_if(m_handlers.begin(), m_handlers.end(),
                                  [&](HandlerEntry const& entry) { return entry.handler == &handler; }),
                   m_handlers.end());
}

bool MessageHub::Route(IMessage const& request, MessageResponse& response) {
  char const* type = request.GetType();
  Utf8String const name(type);
  IMessageHandler* target = nullptr;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (HandlerEntry const& entry : m_handlers) {
      // When several handlers name the type, the one added first gets the request.
      if (entry.types.count(name)) {
        target = entry.handler;
        break;
      }
    }
  }
  if (!target) return false;
  // RemoveHandler does not wait for this call, so the handler must live until it returns.
  target->HandleMessage(request, response);
  return true;
}

int MessageHub::Subscribe(Subscriber subscriber) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Each call gets a new number, so the same function subscribed twice is called twice and each
  // subscription is removed by its own id.
  int const id = m_nextSubscription++;
  m_subscribers.emplace_back(id, std::move(subscriber));
  return id;
}

void MessageHub::Unsubscribe(int subscription) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // An id that is not in the list removes nothing.
  m_subscribers.erase(std::remove_if(m_subscribers.begin(), m_subscribers.end(),
                                     [&](auto const& entry) { return entry.first == subscription; }),
                      m_subscribers.end());
}

std::vector<std::pair<Utf8String, Json::Value>> MessageHub::Sent() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return {m_sent.begin(), m_sent.end()};
}

void MessageHub::ClearSent() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_sent.clear();
}

MessageHub& HostHub() { return HostClientApp::App().Hub(); }
