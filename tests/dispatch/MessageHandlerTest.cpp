// Dispatch by the message table.
#include <gtest/gtest.h>

#include "Clustrel/host/KynClientApp.h"
#include "Host/KynClientFx/HostMessageResponse.h"
#include "Host/KynClientFx/MessageHub.h"
#include "support/ProjectFixture.h"

namespace {

// Checks the way of a message from its type name to a response: the table lists the types, the
// handler looks up the exact name, and the status of the handler found decides between success and
// error. Messages go in through the fixture, straight into the handler, or through the host hub,
// which reaches the handler only between Register and Unregister.
TEST(MessageTable, ListsEveryTypeInByteOrder) {
  ClxMessageHandler handler;
  std::set<Utf8String> const types = handler.GetMessageTypes();
  ASSERT_EQ(45u, types.size());
  std::vector<Utf8String> const ordered(types.begin(), types.end());
  EXPECT_TRUE(std::is_sorted(ordered.begin(), ordered.end()));
  size_t const queries = std::count_if(ordered.begin(), ordered.end(),
                                       [](Utf8String const& t) { return t.rfind("Clx.Query.", 0) == 0; });
  EXPECT_EQ(37u, queries);
  // With byte order, the 37 query types fill the indexes 0 to 36 and the others follow. Searching
  // backwards from position 0 matches only a prefix, so the result is 0 or npos.
  for (size_t i = 0; i < ordered.size(); ++i)
    EXPECT_EQ(i < 37 ? 0u : std::string::npos, ordered[i].rfind("Clx.Query.", 0)) << ordered[i];
  EXPECT_TRUE(types.count("Clx.SharingQuery.ExportBimDataToCacheDbDataFile"));
  EXPECT_TRUE(types.count("Clx.Query.InvalidateCacheOfRuleSetEntries"));
}

class DispatchTest : public ProjectFixture {};

TEST_F(DispatchTest, UnknownTypesGetAnErrorWithoutValueAndNoLogLine) {
  // Near misses of a real name, differing in case or by one blank, show that names are neither
  // folded nor trimmed.
  for (char const* type : {"clx.query.GetGroupType", "Clx.query.GetGroupType", "Clx.Query.GetGroupType ",
                           " Clx.Query.GetGroupType", "Clx.Query.", "", "Host.Select"}) {
    SCOPED_TRACE(type);
    Answer const answer = Send(type, Parse("{\"id\": 1}"));
    EXPECT_FALSE(answer.success);
    EXPECT_FALSE(answer.hasBody);
  }
  EXPECT_TRUE(m_log->Lines().empty());
}

TEST_F(DispatchTest, StatusDecidesSuccessOrError) {
  Answer ok = Send("Clx.Query.GetRootCustomGroupFolder", Json::Value());
  EXPECT_TRUE(ok.success);
  EXPECT_EQ(m_project.rootFolder, ok.body["id"].asUInt64());

  // An empty object lacks the id, so the handler itself refuses; an unknown type would bring no
  // body at all.
  Answer refused = Send("Clx.Query.GetGroupType", Json::Value(Json::objectValue));
  EXPECT_FALSE(refused.success);
  EXPECT_TRUE(refused.hasBody);   // the handler's (null) body travels with the error
  EXPECT_TRUE(refused.body.isNull());
}

// A message that carries no JSON reaches the handler with a null request.
class BareMessage : public IMessage {
 public:
  char const* GetType() const override { return "Clx.Query.GetRootCustomGroupFolder"; }
};

TEST_F(DispatchTest, MessagesWithoutJsonCarryANullRequest) {
  HostMessageResponse response;
  m_handler.HandleMessage(BareMessage(), response);
  EXPECT_TRUE(response.IsSuccess());
  EXPECT_EQ(m_project.rootFolder, response.GetValue()["id"].asUInt64());
}

TEST_F(DispatchTest, RegisterAttachesToTheHostHub) {
  JsonMessage message("Clx.Query.GetRootCustomGroupFolder", Json::Value(), false);
  HostMessageResponse before;
  EXPECT_FALSE(HostHub().Route(message, before));

  m_handler.Register();
  HostMessageResponse routed;
  EXPECT_TRUE(HostHub().Route(message, routed));
  EXPECT_TRUE(routed.IsSuccess());
  // Detaches the handler again, so that later messages on the shared hub do not reach it.
  m_handler.Unregister();

  HostMessageResponse after;
  EXPECT_FALSE(HostHub().Route(message, after));
}

}  // namespace
