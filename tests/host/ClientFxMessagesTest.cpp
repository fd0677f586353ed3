// Message envelopes, the one-answer response and the host's message hub.
#include <gtest/gtest.h>

#include "Clustrel/host/KynClientApp.h"
#include "Host/Application/HostApplication.h"
#include "Host/KynClientFx/HostMessageResponse.h"
#include "Host/KynClientFx/MessageHub.h"
#include "Host/KynClientFx/MessageText.h"

namespace {

// Answers its types with a body naming itself; may send a message while handling.
class NamedHandler : public IMessageHandler {
 public:
  // The type set is taken by value and moved in, so callers can pass a braced list.
  NamedHandler(char const* name, std::set<Utf8String> types) : m_name(name), m_types(std::move(types)) {}
  // Sends first and answers second, so a test that sets m_hub exercises a send nested inside
  // Route. With m_hub null the handler only answers.
  void HandleMessage(IMessage const& message, MessageResponse& response) override {
    if (m_hub) m_hub->SendMessage(JsonMessage("Test.During", Json::Value(m_name), false));
    Json::Value body;
    body["by"] = m_name;
    body["type"] = message.GetType();
    response.SetSuccess(std::move(body));
  }
  std::set<Utf8String> GetMessageTypes() override { return m_types; }

  Utf8String m_name;
  // Public so that a test can change the set after the hub has read it.
  std::set<Utf8String> m_types;
  // Borrowed and null by default; it points at the hub that holds this handler when a nested send
  // is wanted.
  MessageHub* m_hub = nullptr;
};

// Routes one bare request; the handler's name, "" when unanswered, "none" when not routed.
Utf8String RouteTo(MessageHub& hub, char const* type) {
  JsonMessage request(type, Json::Value(), false);
  HostMessageResponse response;
  // An answer together with a false Route means a handler ran although the hub denies it. The odd
  // string matches no expected name, so the caller's comparison fails.
  if (!hub.Route(request, response)) return response.IsAnswered() ? "answered but not routed" : "none";
  // A null body indexed by "by" gives another null, and asString turns that into the empty string.
  return response.GetValue()["by"].asString();
}

// Answered, success and has-value are checked together because they vary separately: an error with
// a body clears only success, while a bare error is answered but has neither of the other two.
TEST(MessageResponse, EachSetCallLeavesItsOwnState) {
  HostMessageResponse success;
  success.SetSuccess(Json::Value(3));
  EXPECT_TRUE(success.IsAnswered() && success.IsSuccess() && success.HasValue());
  EXPECT_EQ(Json::Value(3), success.GetValue());

  HostMessageResponse error;
  Json::Value body;
  body["return"] = 32768;
  error.SetError(std::move(body));
  EXPECT_TRUE(error.IsAnswered() && error.HasValue());
  EXPECT_FALSE(error.IsSuccess());
  EXPECT_EQ(32768, error.GetValue()["return"].asInt());

  // Checked before SetError too, so that silence can be told apart from an error without a body.
  HostMessageResponse bare;
  EXPECT_FALSE(bare.IsAnswered());
  bare.SetError();
  EXPECT_TRUE(bare.IsAnswered());
  EXPECT_FALSE(bare.IsSuccess() || bare.HasValue());
  EXPECT_TRUE(bare.GetValue().isNull());

  HostMessageResponse nullSuccess;   // a null body is still a body
  nullSuccess.SetSuccess(Json::Value());
  EXPECT_TRUE(nullSuccess.HasValue());
}

TEST(RapidJsonMessage, KeepsItsOwnCopyAndWritesCompactJson) {
  auto document = std::make_unique<rapidjson::Document>();
  document->Parse("{ \"ids\" : [1, 2, 3], \"name\": \"a b\" }");
  ASSERT_FALSE(document->HasParseError());
  RapidJsonMessage message("CustomGroupWidget.Messages.ExpandHierarchy", *document, false);
  (*document)["name"].SetString("changed");
  // Destroying the document frees its allocator and the strings and arrays in it. A message that
  // still pointed there would read freed memory, and one that shared the name would show
  // "changed".
  document.reset();
  EXPECT_STREQ("CustomGroupWidget.Messages.ExpandHierarchy", message.GetType());
  // The spaces between tokens are gone, while the one inside "a b" stays.
  EXPECT_EQ("{\"ids\":[1,2,3],\"name\":\"a b\"}", ToJsonText(message));
}

// T.B is held by both handlers and goes to the one added earlier.
TEST(MessageHubRouting, FirstHandlerHoldingTheTypeAnswers) {
  MessageHub hub;
  NamedHandler first("first", {"T.A", "T.B"});
  NamedHandler second("second", {"T.B", "T.C"});
  hub.AddHandler(first);
  hub.AddHandler(second);

  struct Case {
    char const* type;
    char const* answeredBy;
  };
  // Types match exactly: "T.c" differs in case and "T.A " in a trailing space, so neither is
  // routed, and the empty type finds nobody.
  for (Case const& c : {Case{"T.A", "first"}, Case{"T.B", "first"}, Case{"T.C", "second"}, Case{"T.c", "none"},
                        Case{"T.A ", "none"}, Case{"", "none"}}) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(c.answeredBy, RouteTo(hub, c.type));
  }

  // Removing first uncovers second for the shared T.B, so the hub must not lose second's claim
  // while first answers. T.A had no other holder and becomes unrouted.
  hub.RemoveHandler(first);
  EXPECT_EQ("second", RouteTo(hub, "T.B"));
  EXPECT_EQ("none", RouteTo(hub, "T.A"));
  hub.RemoveHandler(second);
  EXPECT_EQ("none", RouteTo(hub, "T.C"));
}

// The hub works from the set it got at AddHandler. A handler whose types change stays reachable
// under the old ones until it is added again.
TEST(MessageHubRouting, TypesAreReadWhenTheHandlerIsAdded) {
  MessageHub hub;
  NamedHandler handler("h", {"T.Old"});
  hub.AddHandler(handler);
  handler.m_types = {"T.New"};
  EXPECT_EQ("h", RouteTo(hub, "T.Old"));
  EXPECT_EQ("none", RouteTo(hub, "T.New"));

  hub.AddHandler(handler);   // again: types read anew, still one entry
  EXPECT_EQ("none", RouteTo(hub, "T.Old"));
  EXPECT_EQ("h", RouteTo(hub, "T.New"));
  // One removal is enough after two adds, which shows that no second entry was left behind.
  hub.RemoveHandler(handler);
  EXPECT_EQ("none", RouteTo(hub, "T.New"));
}

TEST(MessageHubRouting, RequestValueReachesTheHandler) {
  class Echo : public IMessageHandler {
   public:
    void HandleMessage(IMessage const& message, MessageResponse& response) override {
      // The reference cast throws if the message is not a JsonMessage, so this also shows that the
      // hub hands on the caller's own kind of message.
      response.SetSuccess(Json::Value(dynamic_cast<JsonMessage const&>(message).GetValue()));
    }
    std::set<Utf8String> GetMessageTypes() override { return {"T.Echo"}; }
  } echo;
  MessageHub hub;
  hub.AddHandler(echo);
  Json::Value request;
  request["id"] = 42;
  HostMessageResponse response;
  ASSERT_TRUE(hub.Route(JsonMessage("T.Echo", request, false), response));
  EXPECT_EQ(request, response.GetValue());
}

TEST(MessageHubSending, SubscribersSeeMessagesInOrderUntilUnsubscribed) {
  MessageHub hub;
  std::vector<Utf8String> a, b;
  // The id is kept for this subscriber alone, since the other one stays to the end and must still
  // get N.3.
  int const first = hub.Subscribe([&](IMessage const& m) { a.push_back(m.GetType()); });
  hub.Subscribe([&](IMessage const& m) { b.push_back(m.GetType()); });
  hub.SendMessage(JsonMessage("N.1", Json::Value(), false));
  hub.SendMessage(JsonMessage("N.2", Json::Value(), false));
  hub.Unsubscribe(first);
  hub.SendMessage(JsonMessage("N.3", Json::Value(), false));
  EXPECT_EQ((std::vector<Utf8String>{"N.1", "N.2"}), a);
  EXPECT_EQ((std::vector<Utf8String>{"N.1", "N.2", "N.3"}), b);
}

TEST(MessageHubSending, SentKeepsTheJsonOfEachKind) {
  MessageHub hub;
  Json::Value value;
  value["x"] = 1;
  hub.SendMessage(JsonMessage("N.Json", value, false));
  rapidjson::Document document;
  document.Parse("{\"ids\":[\"5\"]}");
  hub.SendMessage(RapidJsonMessage("N.Rapid", document, false));

  // A copy, so it can still be read whatever happens to the hub's own record.
  auto const sent = hub.Sent();
  ASSERT_EQ(2u, sent.size());
  EXPECT_EQ("N.Json", sent[0].first);
  EXPECT_EQ(value, sent[0].second);
  EXPECT_EQ("N.Rapid", sent[1].first);
  EXPECT_EQ("5", sent[1].second["ids"][0].asString());

  hub.ClearSent();
  EXPECT_TRUE(hub.Sent().empty());
}

TEST(MessageHubSending, SentDropsTheOldestPastItsLimit) {
  MessageHub hub;
  // Sends the numbers 0 to SentLimit + 2, three more than fit. So 0, 1 and 2 are dropped, the
  // front is 3 and the back is SentLimit + 2.
  for (size_t i = 0; i < MessageHub::SentLimit + 3; ++i)
    hub.SendMessage(JsonMessage("N", Json::Value(Json::UInt64(i)), false));
  auto const sent = hub.Sent();
  ASSERT_EQ(MessageHub::SentLimit, sent.size());
  EXPECT_EQ(3u, sent.front().second.asUInt64());
  EXPECT_EQ(MessageHub::SentLimit + 2, sent.back().second.asUInt64());
}

// A hub that held a plain mutex across the handler call would deadlock here, because the handler
// sends on the same thread.
TEST(MessageHubSending, HandlersMaySendWhileTheyAnswer) {
  MessageHub hub;
  NamedHandler handler("h", {"T.A"});
  handler.m_hub = &hub;
  hub.AddHandler(handler);
  std::vector<Utf8String> seen;
  hub.Subscribe([&](IMessage const& m) { seen.push_back(m.GetType()); });
  EXPECT_EQ("h", RouteTo(hub, "T.A"));
  EXPECT_EQ(std::vector<Utf8String>{"Test.During"}, seen);
}

TEST(KynClientApp, StartsWithTheHostHub) {
  // Must exist before App() is called, which stops the process when no application is running.
  HostApplication application;
  EXPECT_EQ(static_cast<IMessageHub*>(&HostHub()), &KynClientApp::App().Messages());
  EXPECT_EQ(&KynClientApp::App(), &KynClientApp::App());
}

}  // namespace
