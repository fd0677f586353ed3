// "Host.Display" in a host session: the scene it sets is what the library's
// displayed-element requests see, from the session's start on.
#include <gtest/gtest.h>

#include <sstream>

#include "Clustrel/dispatch/ClxHelper.h"
#include "Clustrel/host/Strathel.h"
#include "Host/KynClientFx/HostVisibilityAdapter.h"
#include "apps/clustrel-host/JsonLine.h"
#include "support/SessionProjectFixture.h"

namespace {

// Each test opens a reference project of two assemblies in a session and drives it with request
// lines. Host.Display changes the scene held by the adapter that HostVisibility returns, and the
// library reads its displayed elements through that same adapter. The tests therefore check the
// scene from both sides, by a library request and by looking at the adapter directly. Ask relies
// on the answer being the last line a request produces.
class HostDisplayTest : public SessionProjectFixture {
 protected:
  void SetUp() override {
    ReferenceProjectOptions options;
    options.assemblies = 2;
    options.partsPerAssembly = 2;
    OpenReferenceProject("clx-display", options);
  }

  // The answer to one line: the last line the session wrote.
  Json::Value Ask(std::string const& line) {
    std::vector<Json::Value> const lines = Lines(line);
    // If the session wrote nothing, the null value yields an empty status, so the caller's
    // comparison fails instead of reading past an empty list.
    return lines.empty() ? Json::Value() : lines.back();
  }
  std::string Id(KynElementId id) { return std::to_string(id); }
};

TEST_F(HostDisplayTest, TheSessionStartsTheLibraryWithTheHostsAdapter) {
  ASSERT_NE(nullptr, ClxHelper::GetClxHelper());
  // The addresses are compared, because the library must use this very object and not another
  // adapter of the same kind.
  EXPECT_EQ(&HostVisibility(), &ClxHelper::GetClxHelper()->GetVisibilityAdapter());
}

TEST_F(HostDisplayTest, TheDisplayedElementsReachTheLibrary) {
  ReferenceAssembly const& a = m_project.assemblies.at(0);
  // One id goes as a number and the other as a string, and both must be accepted. They are sent in
  // reverse, while the answer below must list parts[0] first.
  Json::Value answer = Ask(R"({"type": "Host.Display", "request": {"ids": [)" + Id(a.parts[1]) + ", \"" +
                           Id(a.parts[0]) + R"("], "undisplayed": [)" + Id(a.id) + "]}}");
  EXPECT_EQ("success", answer["status"].asString());
  EXPECT_EQ(2u, answer["body"]["displayed"].asUInt64());
  EXPECT_EQ(1u, answer["body"]["undisplayed"].asUInt64());

  answer = Ask(R"({"id": 7, "type": "Clx.Query.GetDisplayedElements"})");
  EXPECT_EQ("success", answer["status"].asString());
  EXPECT_EQ(7, answer["id"].asInt());
  Json::Value const& ids = answer["body"]["KynElementIds"];
  ASSERT_EQ(2u, ids.size());
  EXPECT_EQ(a.parts[0], ids[0].asUInt64());
  EXPECT_EQ(a.parts[1], ids[1].asUInt64());

  // Adding the display to a group takes the displayed parts, not the undisplayed assembly.
  SqliteDb& db = *m_session->Project();
  RefCountedPtr<CustomGroup> created =
      CustomGroup::Create(*CustomGroupFolder::Get(db, m_project.rootFolder), 0, KynCode::CreateEmpty());
  RefCountedCPtr<CustomGroup> group = created->Insert();
  ASSERT_TRUE(group);
  // The new group is saved before the request adds to it.
  ASSERT_EQ(0, db.SaveChanges("test group"));
  answer = Ask(R"({"type": "Clx.Query.AddDisplayedElements", "request": {"id": )" + Id(group->GetElementId()) + "}}");
  EXPECT_EQ("success", answer["status"].asString());
  EXPECT_EQ(0, answer["body"]["return"].asInt());
  EXPECT_EQ((IdSet<KynElementId>{a.parts[0], a.parts[1]}), ElementGroupsMembers::QueryMembers(*group));
}

TEST_F(HostDisplayTest, ABadDisplayRequestKeepsTheScene) {
  KynElementId const part = m_project.assemblies.at(0).parts.at(0);
  ASSERT_EQ("success", Ask(R"({"type": "Host.Display", "request": {"ids": [)" + Id(part) + "]}}")["status"].asString());
  // The cases are no request at all, a list of the wrong type, a zero id, and an unknown id in
  // either list. The last one has an empty ids list, so applying that before checking undisplayed
  // would empty the scene.
  char const* const bad[] = {
      R"({"type": "Host.Display"})",
      R"({"type": "Host.Display", "request": {"ids": "all"}})",
      R"({"type": "Host.Display", "request": {"ids": [0]}})",
      R"({"type": "Host.Display", "request": {"ids": [987654321]}})",
      R"({"type": "Host.Display", "request": {"ids": [], "undisplayed": [987654321]}})",
  };
  for (char const* line : bad) {
    SCOPED_TRACE(line);
    Json::Value const answer = Ask(line);
    EXPECT_EQ("error", answer["status"].asString());
    EXPECT_TRUE(answer["body"]["error"].isString());
    // Comparing with the first scene after each line shows that a refused request is not applied
    // in part.
    EXPECT_EQ(IdSet<KynElementId>{part}, HostVisibility().Displayed());
  }
}

TEST_F(HostDisplayTest, ClosingTheProjectEmptiesTheScene) {
  KynElementId const part = m_project.assemblies.at(0).parts.at(0);
  Ask(R"({"type": "Host.Display", "request": {"ids": [)" + Id(part) + "]}}");
  EXPECT_EQ("success", Ask(R"({"type": "Host.CloseProject"})")["status"].asString());
  // The adapter is read directly, since it can still be reached after the project is closed.
  EXPECT_TRUE(HostVisibility().Scene().empty());
  // The lists hold no bad id, so the refusal comes from the closed project.
  EXPECT_EQ("error", Ask(R"({"type": "Host.Display", "request": {"ids": []}})")["status"].asString());
}

}  // namespace
