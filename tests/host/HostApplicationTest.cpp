// The host application as the one owner of the host's state: a project's
// scope ends with the project, and an application ends with all it holds.
#include <gtest/gtest.h>

#include <sstream>

#include "Clustrel/host/KynClientApp.h"
#include "Clustrel/host/QoPresentation.h"
#include "Clustrel/host/Selection.h"
#include "Clustrel/host/Tamsync.h"
#include "Clustrel/host/UiState.h"
#include "Host/Application/HostApplication.h"
#include "Host/KynClientFx/HostClientApp.h"
#include "Host/KynClientFx/HostConfigurableUi.h"
#include "Host/KynClientFx/HostVisibilityAdapter.h"
#include "Host/KynClientFx/MessageHub.h"
#include "Host/KynClientFx/SelectionRegistry.h"
#include "apps/clustrel-host/HostSession.h"
#include "support/ProjectFixture.h"

namespace {

// A locater that serves one rule-set id, to tell whether an engine holds it.
class OneIdLocater : public RefCounted<RuleSetLocater> {
 public:
  // Gives no rule sets, so registering this locater adds nothing but its id.
  RuleSetList LocateRuleSets(char const*) override { return {}; }
  std::vector<Utf8String> GetRuleSetIds() override { return {"Test.OneId"}; }
  int GetPriority() const override { return 0; }
  void InvalidateCache(char const*) override {}
};

// Asks the manager of whichever application is current, so the answer can change when an
// application ends and another is made.
bool EngineKnowsTestLocater() {
  for (Utf8String const& id : IQoPresentationManager::GetManager().GetLocaters().GetRuleSetIds())
    if (id == "Test.OneId") return true;
  return false;
}

class ProjectScopeTest : public ProjectFixture {
 protected:
  // What a user leaves behind in a project: a selection and a scene in the views.
  void UseProject() {
    SelectionRegistry::Of(Db()).ReplaceWith({m_project.looseParts.at(0), m_project.rootFolder});
    HostVisibility().SetScene({m_project.looseParts.at(0)}, {m_project.rootFolder});
    // The selection was written through the database and is read here through the open project, so
    // this also shows that both reach the same one. A failed ASSERT leaves only this helper, not
    // the test that called it.
    ASSERT_EQ(2u, SelectionSetManager::GetManager().GetElements().size());
  }
  // Reads the selection both by default and through the project's database, so a leftover shows by
  // either way. The text in how names the step when a check fails.
  void ExpectFreshProject(char const* how) {
    SCOPED_TRACE(how);
    // Has to hold before the project is dereferenced below.
    ASSERT_NE(nullptr, KynClientApp::App().Project());
    EXPECT_TRUE(SelectionSetManager::GetManager().GetElements().empty());
    EXPECT_TRUE(SelectionSetManager::GetManager(*KynClientApp::App().Project()).GetElements().empty());
    EXPECT_TRUE(HostVisibility().Scene().empty());
  }
};

TEST_F(ProjectScopeTest, ClosingAndOpeningAgainStartsWithAnEmptySelectionAndScene) {
  UseProject();
  // The database object lives on in m_db, so the selection must go because the project closed and
  // not because its database was destroyed.
  HostClientApp::App().SetProject(nullptr);
  EXPECT_TRUE(SelectionSetManager::GetManager().GetElements().empty());   // no project, no selection
  HostClientApp::App().SetProject(m_db.get());
  ExpectFreshProject("the same database opened again");

  UseProject();
  Reopen();
  ExpectFreshProject("the file opened again");

  UseProject();
  std::unique_ptr<SqliteDb> second = SqliteDb::Create(":memory:", NvGuid::Create());
  ASSERT_TRUE(second);
  // Switches straight from one project to another with no null in between, which must end the
  // first project's scope as well.
  HostClientApp::App().SetProject(second.get());
  ExpectFreshProject("a second project");
  // The first database was never closed. If its selection were merely out of sight while the
  // second was open, it would come back here.
  HostClientApp::App().SetProject(m_db.get());
  ExpectFreshProject("the first project after the second");
}

// The counterpart of the test above: passing the database that is already open is neither a close
// nor an opening.
TEST_F(ProjectScopeTest, SettingTheOpenProjectAgainKeepsItsSelection) {
  UseProject();
  HostClientApp::App().SetProject(m_db.get());
  EXPECT_EQ(2u, SelectionSetManager::GetManager().GetElements().size());
  // Both ids of the scene are still known to the adapter. The two lists are added up because it
  // does not matter here which of them holds an id.
  EXPECT_EQ(2u, HostVisibility().Displayed().size() + HostVisibility().Undisplayed().size());
}

// Leaves something in each kind of state the first application holds, ends it, and looks for the
// leftovers through the second.
TEST(HostApplicationTest, AnApplicationMadeAfterAnotherEndedStartsFromNothing) {
  // The locater, the module and the database are made outside the block and outlive the first
  // application. None of them is missing later merely because it was destroyed.
  auto locater = RefCountedPtr<RuleSetLocater>(new OneIdLocater);
  auto module = std::make_shared<Tamsync::SharingModuleBase>("Test", 1, 0);
  std::unique_ptr<SqliteDb> db = SqliteDb::Create(":memory:", NvGuid::Create());
  ASSERT_TRUE(db);
  {
    HostApplication first(HostApplicationOptions{"alice", "", nullptr});
    KynClientFxCommon::AbstractUiState().SetValue("Test.Key", Json::Value(7));
    HostClientApp::App().SetProject(db.get());
    SelectionRegistry::Current().Add(1);
    HostVisibility().SetScene({1}, {});
    HostConfigurableUi::GroupEditing().SetOpen(true);
    HostConfigurableUi::GroupEditingViewport().SetActive(true);
    HostHub().SendMessage(JsonMessage("Test.Sent", Json::Value(), false));
    Tamsync::SharingClient::GetInstance().RegisterSharingModule(module);
    IQoPresentationManager::GetManager().GetLocaters().RegisterLocater(locater);
    // Turned off so that the second application can be seen to start with presentation active
    // again.
    first.SetPresentationActive(false);
    // Confirms that the state really was there. Without this the checks on the second application
    // could pass because nothing had been set.
    ASSERT_TRUE(EngineKnowsTestLocater());
    ASSERT_EQ("alice", KynClientFxCommon::AbstractUiState().GetValue("VarnexConnect_UserId", ""));
  }
  // Made after the closing brace has destroyed the first, so the two never overlap.
  HostApplication second;
  EXPECT_EQ("", KynClientFxCommon::AbstractUiState().GetValue("VarnexConnect_UserId", ""));
  EXPECT_TRUE(HostUiState::Get().GetJsonValue("Test.Key").isNull());
  EXPECT_EQ(nullptr, KynClientApp::App().Project());
  EXPECT_TRUE(SelectionSetManager::GetManager().GetElements().empty());
  // The same database object in which the first application had selected id 1.
  EXPECT_TRUE(SelectionSetManager::GetManager(*db).GetElements().empty());
  EXPECT_TRUE(HostVisibility().Scene().empty());
  EXPECT_FALSE(HostConfigurableUi::GroupEditing().IsOpen());
  EXPECT_FALSE(HostConfigurableUi::GroupEditingViewport().IsActive());
  EXPECT_TRUE(HostHub().Sent().empty());
  EXPECT_TRUE(CurrentSharingClient().RegisteredModules().empty());
  EXPECT_FALSE(EngineKnowsTestLocater());
  EXPECT_TRUE(IQoPresentationManager::IsActive());
}

// Applications nest: the innermost is current, and ending it makes the one around it current
// again.
TEST(HostApplicationTest, AnApplicationMadeInsideAnotherIsCurrentUntilItEnds) {
  HostApplication outer(HostApplicationOptions{"alice", "", nullptr});
  KynClientFxCommon::AbstractUiState().SetValue("Test.Key", Json::Value("outer"));
  {
    HostApplication inner(HostApplicationOptions{"bob", "", nullptr});
    EXPECT_EQ(&inner, &HostApplication::Current());
    // Each global accessor is compared with the inner application's own part, since one that still
    // led to the outer would mix the state of the two.
    EXPECT_EQ(&inner.Framework(), &KynClientApp::App());
    EXPECT_EQ(static_cast<IMessageHub*>(&inner.Hub()), &KynClientApp::App().Messages());
    EXPECT_EQ(&inner.Sharing(), &Tamsync::SharingClient::GetInstance());
    EXPECT_EQ(&inner.Presentation(), &IQoPresentationManager::GetManager());
    EXPECT_EQ("bob", KynClientFxCommon::AbstractUiState().GetValue("VarnexConnect_UserId", ""));
    // The inner store does not fall back to the outer one, where this key holds "outer".
    EXPECT_EQ("", KynClientFxCommon::AbstractUiState().GetValue("Test.Key", ""));
  }
  EXPECT_EQ(&outer, &HostApplication::Current());
  EXPECT_EQ(&outer.Framework(), &KynClientApp::App());
  EXPECT_EQ("alice", KynClientFxCommon::AbstractUiState().GetValue("VarnexConnect_UserId", ""));
  // The outer state was set before the inner application existed and is found unchanged after it.
  EXPECT_EQ("outer", KynClientFxCommon::AbstractUiState().GetValue("Test.Key", ""));
}

TEST(HostApplicationTest, NoApplicationOrOneEndingOutOfOrderStopsTheProcess) {
  // In this style the test program is started again for each death check, so the child does not
  // inherit a process in which other threads may be running.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // No application exists in this test, so the accessor must end the process with this text on its
  // error output.
  EXPECT_DEATH(KynClientApp::App(), "no host application is running");
  EXPECT_DEATH(Tamsync::SharingClient::GetInstance(), "no host application is running");
  // Ends the outer application while the inner one is still current. The statement runs in the
  // child process, so the test's own process is left without any application.
  EXPECT_DEATH(
      {
        auto outer = std::make_unique<HostApplication>();
        HostApplication inner;
        outer.reset();
      },
      "reverse order");
}

TEST(HostApplicationTest, TheSharingClientIsTheOneChosenWhenTheApplicationIsMade) {
  auto chosen = std::make_unique<Tamsync::LocalSharingClient>();
  // Kept because ownership moves into the options and then into the application. The pointer is
  // good for as long as the application lives.
  Tamsync::LocalSharingClient* const client = chosen.get();
  HostApplicationOptions options;
  options.userId = "carol";
  options.sharingStore = "/nonexistent/clx-store";
  options.sharingClient = std::move(chosen);
  // Moved because the options hold a unique_ptr and cannot be copied.
  HostApplication application(std::move(options));
  EXPECT_EQ(client, &Tamsync::SharingClient::GetInstance());
  EXPECT_EQ("carol", client->GetSettings().userId);
  // Only the recorded settings are compared, so the directory need not exist.
  EXPECT_EQ("/nonexistent/clx-store", client->GetSettings().storeDirectory);
  EXPECT_EQ("carol", application.UserId());

  // Signing another user in writes the user once for the library and the client.
  application.ConfigureSharing("/nonexistent/other", "dave");
  EXPECT_EQ("dave", KynClientFxCommon::AbstractUiState().GetValue("VarnexConnect_UserId", ""));
  EXPECT_EQ("dave", client->GetSettings().userId);
  EXPECT_EQ("/nonexistent/other", client->GetSettings().storeDirectory);
}

TEST(HostApplicationTest, ASessionOwnsItsApplicationAndLeavesTheOneAroundItAlone) {
  // Made without a user, which is why the user id is expected to be empty again once the session
  // has ended.
  HostApplication around;
  HostUiState::Get().SetValue("Test.Key", Json::Value("around"));
  // Declared outside the block so that it outlives the session writing to it.
  std::ostringstream out;
  {
    HostSessionOptions options;
    options.user = "alice";
    options.sharingStore = "/nonexistent/clx-store";
    HostSession session(out, options);
    EXPECT_EQ(&session.Application(), &HostApplication::Current());
    EXPECT_EQ("alice", KynClientFxCommon::AbstractUiState().GetValue("VarnexConnect_UserId", ""));
    EXPECT_EQ("/nonexistent/clx-store", session.Application().Sharing().GetSettings().storeDirectory);
    // One line of JSON is one request. Its effect is seen through the global accessor, which leads
    // to the session's application at this point.
    session.HandleLine(R"({"type": "Host.Frontstage", "request": {"open": true}})");
    EXPECT_TRUE(HostConfigurableUi::GroupEditing().IsOpen());
  }
  EXPECT_EQ(&around, &HostApplication::Current());
  EXPECT_EQ("", KynClientFxCommon::AbstractUiState().GetValue("VarnexConnect_UserId", ""));
  EXPECT_EQ("around", KynClientFxCommon::AbstractUiState().GetValue("Test.Key", ""));
  // The flag opened by the session's request belonged to the session's application and went with
  // it.
  EXPECT_FALSE(HostConfigurableUi::GroupEditing().IsOpen());
  EXPECT_TRUE(CurrentSharingClient().RegisteredModules().empty());
}

}  // namespace
