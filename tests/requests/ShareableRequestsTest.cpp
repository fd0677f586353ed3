// "Clx.Query.CreateShareableGroupOnBim" through the dispatcher: the group that
// receives a shared item, made in a folder with its DataId, and every request
// that must make nothing.
#include <gtest/gtest.h>

#include <string>

#include "Clustrel/sharing/GroupDataDocument.h"
#include "Clustrel/store/ClxManager.h"
#include "Host/KynClientFx/HostClientApp.h"
#include "requests/TreeRequestsFixture.h"
#include "support/StoreState.h"

namespace {

// Sends one request type through the dispatcher and compares the answer, the stored group, the
// change history and the error lines with what each case expects. Requests are written with
// ${NAME} placeholders that the fixture turns into ids, and Created follows the id of a successful
// answer back to the stored group. The refusal cases run through the fixture's shared table, while
// a closed project and a failing insert are set up by hand because they need state changed around
// the call.
constexpr char const* Type = "Clx.Query.CreateShareableGroupOnBim";

class ShareableRequestsTest : public TreeRequestsFixture {
 protected:
  // The one group the answer names, as stored.
  RefCountedCPtr<CustomGroup> Created(Answer const& answer) {
    // These are EXPECT_ checks because ASSERT_ macros need a function returning void. After a
    // failed answer with a null body the id reads as 0, and the caller's ASSERT_TRUE on the group
    // stops the test.
    EXPECT_TRUE(answer.success);
    EXPECT_EQ(1u, answer.body.size());
    return CustomGroup::Get(Db(), answer.body["id"].asUInt64());
  }
};

TEST_F(ShareableRequestsTest, AFolderGetsAGroupThatKnowsItsItem) {
  struct Case {
    std::string request;
    char const* parent;
    char const* label;
    char const* record;
  };
  Case const cases[] = {
      {R"({"id": ${FOLDER}, "label": "Shared walls", "className": "CustomGroupFolder", "type": "manualClx",
           "DataId": "5f0c-item"})",
       "FOLDER", "Shared walls", R"({"DataId": "5f0c-item"})"},
      // Ids as text; texts by the text rule; any type but a generated one.
      {R"({"id": "${FOLDER}", "label": true, "className": "CustomGroupFolder", "type": "queryClx", "DataId": 17})",
       "FOLDER", "true", R"({"DataId": ""})"},
      {R"({"id": ${ROOT}, "label": null, "className": "CustomGroupFolder", "type": null, "DataId": null,
           "debug": 1})",
       "ROOT", "", R"({"DataId": ""})"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.request);
    // Taken anew for each case, since the cases share one project and each leaves one more change
    // behind.
    size_t const history = Sqlite().ChangeHistory().size();
    RefCountedCPtr<CustomGroup> group = Created(Send(Type, Request(c.request)));
    ASSERT_TRUE(group);
    EXPECT_EQ(c.label, group->GetUserLabel());
    EXPECT_EQ(Id(c.parent), group->GetParentId());
    EXPECT_EQ(0, group->GetPropertyValueInt32("Priority"));
    // The stored type is manualClx even where the request says queryClx or null.
    EXPECT_EQ("manualClx", std::string(ClxManager::GetGroupType(*group)));
    EXPECT_EQ(Parse(c.record), GroupDataDocument::SharingRecord(*group));
    EXPECT_EQ(history + 1, Sqlite().ChangeHistory().size());
    EXPECT_EQ("CustomGroup Added", Sqlite().ChangeHistory().back().description);
    EXPECT_TRUE(ErrorLines().empty());
  }
}

TEST_F(ShareableRequestsTest, RequestsThatMustMakeNothingAreRefused) {
  std::string const full = R"({"id": ${TARGET}, "label": "L", "className": "CustomGroupFolder", "type": "manualClx",
                               "DataId": "d"})";
  // Five missing members, six requests without usable members and twelve bad ids give 23 refusals;
  // the five below bring the table to 28.
  std::vector<Refusal> refusals =
      BadInputFor(Type, full, {"id", "label", "className", "type", "DataId"}, "CustomGroupFolder");
  // Unsupported combinations answer a failure without a line.
  for (char const* unsupported : {
           R"({"id": ${FOLDER}, "label": "L", "className": "CustomGroup", "type": "manualClx", "DataId": "d"})",
           R"({"id": ${GROUP}, "label": "L", "className": "CustomGroup", "type": "manualClx", "DataId": "d"})",
           R"({"id": ${FOLDER}, "label": "L", "className": "CustomGroupFolder", "type": "generatedClx", "DataId": "d"})",
           R"({"id": ${FOLDER}, "label": "L", "className": "customgroupfolder", "type": "manualClx", "DataId": "d"})",
           R"({"id": ${FOLDER}, "label": "L", "className": "", "type": "manualClx", "DataId": "d"})",
       })
    refusals.push_back({Type, unsupported, ""});
  ExpectRefusals(refusals);
}

TEST_F(ShareableRequestsTest, WithoutAProjectOrAStoredGroupNothingIsAnswered) {
  Json::Value const request = Request(
      R"({"id": ${FOLDER}, "label": "L", "className": "CustomGroupFolder", "type": "manualClx", "DataId": "d"})");
  HostClientApp::App().SetProject(nullptr);
  Answer const closed = Send(Type, request);
  // Put back before the checks so that the next send gets past the missing project and reaches the
  // insert.
  HostClientApp::App().SetProject(m_db.get());
  EXPECT_FALSE(closed.success);
  EXPECT_TRUE(closed.body.isNull());

  std::string const before = StoredTree();
  Sqlite().FailWrites({.only = WriteSite::Insert});
  Answer const refused = Send(Type, request);
  EXPECT_FALSE(refused.success);
  EXPECT_TRUE(refused.body.isNull());
  EXPECT_EQ(before, StoredTree());
  // Stops here when no line was logged, because front() on an empty list is undefined.
  ASSERT_EQ(1u, ErrorLines().size());
  EXPECT_TRUE(IsScopeLine(ErrorLines().front(), "Clustrel/sharing/ClxManagerSharing.cpp", "CreateShareableGroupOnBim",
                          "Failed to insert new CustomGroup.KynDbStatus: " + std::to_string(KYNDB_STATUS_Injected)));
}

}  // namespace
