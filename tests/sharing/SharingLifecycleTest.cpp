// Starting and stopping sharing, project open and close, and the lazy loading
// of the header list: never-exported groups of the open project and the items
// of the sharing client's cache, reloaded after a synchronisation and tried
// again after a store that could not be opened.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "Clustrel/host/QoPresentation.h"
#include "Clustrel/host/Strathel.h"
#include "Clustrel/host/UiState.h"
#include "Clustrel/store/ClxManager.h"
#include "Host/KynClientFx/HostClientApp.h"
#include "Host/KynClientFx/HostUiState.h"
#include "Host/KynClientFx/MessageHub.h"
#include "Host/Application/HostApplication.h"
#include "Host/Tamsync/SqliteItemStore.h"
#include "sharing/SharingManagerFixture.h"

namespace {

using Manager = ClxSharingManager;

// Adds helpers for writing groups into a project and for reading header names back. Names come
// back as sets, so comparisons ignore order but also hide duplicates; a test that cares about a
// header being listed twice has to check the size of the list as well.
class ClxSharingLifecycle : public SharingManagerFixture {
 protected:
  // A group placed straight in the root folder, optionally with a sharing record.
  KynElementId AddRootGroup(KynDb& db, char const* label, Json::Value const& record = Json::Value()) {
    // The root is looked up in the database passed in, not in the open project, so a group can be
    // placed in a project before the application is switched to it.
    RefCountedCPtr<CustomGroupFolder> root = CustomGroupFolder::Get(db, RootOf(db));
    RefCountedPtr<CustomGroup> group = CustomGroup::Create(*root, 0, KynCode::CreateEmpty());
    group->SetUserLabel(label);
    // A default Json::Value is null, which leaves the group without any sharing record: that is
    // what makes it count as never exported. The key SharingProperties really is nested inside
    // itself.
    if (!record.isNull()) group->GetJsonPropertiesR()["UserProps"]["SharingProperties"]["SharingProperties"] = record;
    KynDbStatus status = 0;
    RefCountedCPtr<CustomGroup> stored = group->Insert(&status);
    EXPECT_EQ(0, status);
    EXPECT_EQ(0, db.SaveChanges("test group"));
    // Yields 0 when the insert failed. The EXPECT lines above record the failure but let the test
    // run on, so a caller may see that 0.
    return stored ? stored->GetElementId() : 0;
  }
  KynElementId RootOf(KynDb& db) {
    RefCountedCPtr<CustomGroupFolder> root = ClxManager::GetRootCustomGroupFolder(db);
    return root ? root->GetElementId() : 0;
  }
  // Takes the decimal digits of the id and reads them as hexadecimal, the form in which local
  // headers carry their instance id. Id 32 becomes the text "32", read as 0x32, which is 50.
  // Different ids stay different up to 16 digits; beyond that strtoull stops at its largest value.
  static uint64_t HexReading(KynElementId id) { return std::strtoull(std::to_string(id).c_str(), nullptr, 16); }
  std::set<Utf8String> HeaderNames() {
    std::set<Utf8String> names;
    for (Tamsync::SharingHeaderPtr const& header : Module().GetHeaders()) names.insert(header->GetName());
    return names;
  }
  static std::set<Utf8String> NamesIn(Json::Value const& list) {
    std::set<Utf8String> names;
    for (Json::Value const& entry : list) names.insert(entry["Name"].asString());
    return names;
  }
  // Looks only at lines of the sharing client's logger, so the same words logged elsewhere do not
  // count.
  bool ClientLogged(char const* part) {
    for (HostLogging::Line const& line : m_log->Lines())
      if (line.logger == "Tamsync.SharingClient" && line.text.find(part) != Utf8String::npos) return true;
    return false;
  }
};

TEST_F(ClxSharingLifecycle, NoInstanceBeforeInitialiseAndAfterUninitialise) {
  // The fixture has already started the manager, so it must be stopped before the state without an
  // instance can be seen.
  Manager::Uninitialize();
  EXPECT_FALSE(Manager::IsInitialized());
  EXPECT_EQ(nullptr, Manager::GetSharedPointer());
  // An empty object rather than null, so the comparison after the call shows that it was left
  // untouched. Without an instance, asking for headers succeeds with nothing to list, while the
  // direct loads and the folder creation report Failure.
  Json::Value out(Json::objectValue);
  EXPECT_EQ(0, Manager::CollectShareableItemHeaders(out));
  EXPECT_EQ(Json::Value(Json::objectValue), out);
  EXPECT_EQ(Manager::Failure, Manager::LoadLocalItems());
  EXPECT_EQ(Manager::Failure, Manager::LoadCachedItems());
  EXPECT_EQ(Manager::Failure, Manager::CreateShareableFolder("nowhere", {}, nullptr));
  EXPECT_EQ(0, Manager::OnProjectOpen(false, m_path));

  Manager::Initialize(false);
  ASSERT_TRUE(Manager::IsInitialized());
  EXPECT_FALSE(Manager().syncProjectDatabase);
  EXPECT_FALSE(Manager().localItemsLoaded);
  EXPECT_FALSE(Manager().cachedItemsLoaded);
  ASSERT_TRUE(Manager().module);
}

TEST_F(ClxSharingLifecycle, ModuleIsRegisteredOnlyOnTheFirstStartAfterAStop) {
  std::shared_ptr<ClxSharingModule> const first = Manager().module;  // started by the fixture
  // Starting again without a stop replaces the module but does not register the new one with the
  // client; the start after Uninitialize below does register its module. Holding all three shared
  // pointers keeps the replaced modules alive for inspection.
  Manager::Initialize(true);
  std::shared_ptr<ClxSharingModule> const second = Manager().module;
  Manager::Uninitialize();
  Manager::Initialize(true);
  std::shared_ptr<ClxSharingModule> const third = Manager().module;
  ASSERT_NE(first, second);
  ASSERT_NE(second, third);
  // Each module gets one header of its own, a marker whose disappearance will show that the client
  // knows the module. The same key can be used three times because the lists are separate.
  for (auto const& module : {first, second, third}) {
    auto header = std::make_shared<Tamsync::SharingHeader>("alice", module);
    header->SetKey({ItemClass, 1});
    module->InsertHeader(header);
  }
  // Another user signs in: the client resets the headers of the modules it holds.
  SignIn("bob");
  EXPECT_TRUE(first->GetHeaders().empty());
  // The second module keeps its header because the client never held it.
  EXPECT_EQ(1u, second->GetHeaders().size());
  EXPECT_TRUE(third->GetHeaders().empty());
}

TEST_F(ClxSharingLifecycle, StopAndStartCyclesKeepOneModuleWithTheClient) {
  // A second client on the same store directory, so its items reach the host's client through a
  // sync.
  sharingtest::UserClient bob(StorePath(), "bob");
  ASSERT_TRUE(HostApplication::Current().Sharing().Sync().success);   // the cache as it is now: later syncs bring only bob's news
  for (int cycle = 1; cycle <= 3; ++cycle) {
    SCOPED_TRACE("cycle " + std::to_string(cycle));
    Manager::Uninitialize();
    Manager::Initialize(true);
    auto const registered = CurrentSharingClient().RegisteredModules();
    ASSERT_EQ(1u, registered.size());
    EXPECT_EQ(Manager().module, registered.front());

    // Another user's new item: one module hears of the sync, once.
    ASSERT_NE(0u, bob.Make("news " + std::to_string(cycle), true).GetInstanceId());
    // Messages of earlier cycles are dropped so that the count below belongs to this sync alone.
    // Were modules left registered by each stop and each sent its message, the third cycle would
    // count 3 instead of 1.
    HostHub().ClearSent();
    ASSERT_TRUE(HostApplication::Current().Sharing().Sync().changed);
    EXPECT_EQ(1u, MessagesSent("Clx.SharingQuery.OnSyncOccured").size());
  }
  Manager::Uninitialize();
  EXPECT_TRUE(CurrentSharingClient().RegisteredModules().empty());
}

TEST_F(ClxSharingLifecycle, ProjectOpenPublishesWhetherItIsReadOnly) {
  KynDbStatus status = 0;
  // A second connection to the project file that is already open in m_db, differing in being
  // read-only.
  std::unique_ptr<SqliteDb> readonly = SqliteDb::Open(m_path.c_str(), true, &status);
  ASSERT_TRUE(readonly) << status;
  struct Case {
    char const* what;
    KynDb* project;
    bool expected;
  };
  Case const cases[] = {
      {"no project", nullptr, false}, {"writable", m_db.get(), false}, {"read-only", readonly.get(), true}};
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    // Two cases in a row expect false, so a value left over from the one before could pass
    // unnoticed. The text "unset" equals neither boolean and forces OnProjectOpen to write the
    // value each time.
    KynClientFxCommon::AbstractUiState().SetValue("Clx_UI_ReadOnlyProject", Json::Value("unset"));
    HostClientApp::App().SetProject(c.project);
    EXPECT_EQ(0, Manager::OnProjectOpen(false, m_path));
    EXPECT_EQ(Json::Value(c.expected), HostUiState::Get().GetJsonValue("Clx_UI_ReadOnlyProject"));
  }
  // The read-only connection closes when the test ends, so the application must be pointed back at
  // the fixture's project first.
  HostClientApp::App().SetProject(m_db.get());
}

// Lists a few rule-set ids as the engine's locaters would and records what it is told to drop.
class ListingLocater : public RefCounted<RuleSetLocater> {
 public:
  RuleSetList LocateRuleSets(char const*) override { return {}; }
  std::vector<Utf8String> GetRuleSetIds() override {
    return {"AdvancedQueryClx12", "AdvancedQueryClxSearch12", "MyCustomGroupTree", "GeneratedClx5", "Other"};
  }
  int GetPriority() const override { return 0; }
  // A null id, which names no single rule set, is recorded as "*". The test can then tell dropping
  // chosen rule sets from dropping everything.
  void InvalidateCache(char const* rulesetId) override { dropped.insert(rulesetId ? rulesetId : "*"); }
  std::set<Utf8String> dropped;
};

TEST_F(ClxSharingLifecycle, ProjectCloseDropsGroupTreeRuleSetsAndTellsTheUserInterface) {
  RefCountedPtr<ListingLocater> locater(new ListingLocater);
  IRulesetLocaterManager& locaters = IQoPresentationManager::GetManager().GetLocaters();
  // The count lives in the object, so the manager and the test share ownership, and the test can
  // still read what was dropped.
  locaters.RegisterLocater(RefCountedPtr<RuleSetLocater>(locater.get()));
  bool const wasActive = IQoPresentationManager::IsActive();
  HostApplication::Current().SetPresentationActive(true);

  EXPECT_EQ(0, Manager::OnProjectClose());
  for (char const* id : {"AdvancedQueryClx12", "AdvancedQueryClxSearch12", "MyCustomGroupTree"})
    EXPECT_TRUE(locater->dropped.contains(id)) << id;
  // Rule sets that do not belong to group trees must survive, and no call without an id may have
  // been made.
  for (char const* id : {"GeneratedClx5", "Other", "*"}) EXPECT_FALSE(locater->dropped.contains(id)) << id;
  EXPECT_EQ((std::vector<Utf8String>{"{}"}), MessagesSent("Clx.OnProjectClose"));

  // With no project open there is nothing to close.
  locater->dropped.clear();
  HostHub().ClearSent();
  HostClientApp::App().SetProject(nullptr);
  EXPECT_EQ(0, Manager::OnProjectClose());
  HostClientApp::App().SetProject(m_db.get());
  EXPECT_TRUE(locater->dropped.empty());
  EXPECT_TRUE(MessagesSent("Clx.OnProjectClose").empty());

  HostApplication::Current().SetPresentationActive(wasActive);
  // The locater manager is not owned by this test, so the locater is taken out again to keep it
  // from answering in later tests.
  locaters.UnregisterLocater(*locater);
}

TEST_F(ClxSharingLifecycle, OnlyNeverExportedGroupsGetLocalHeaders) {
  Json::Value exported;
  exported["DataId"] = "guid-x";
  exported["LastDumpId"] = "dump-x";
  // Has a DataId but no LastDumpId. It is left out of the local headers just like the complete
  // record, so a missing dump does not make a group count as never exported.
  Json::Value copyWithoutDump;
  copyWithoutDump["DataId"] = "guid-y";
  KynElementId const local = AddRootGroup(*m_db, "Local");
  AddRootGroup(*m_db, "Exported", exported);
  AddRootGroup(*m_db, "Copy not yet filled", copyWithoutDump);
  KynElementId const nested = AddFolder(RootOf(*m_db), "Sub folder");
  // Lies one folder below the root, so finding it shows that the search goes down into sub
  // folders.
  KynElementId const deep = AddGroup(nested, "Deep local");

  ASSERT_EQ(0, Manager::LoadLocalItems());
  EXPECT_TRUE(Manager().localItemsLoaded);
  EXPECT_EQ((std::set<Utf8String>{"Local", "Deep local"}), HeaderNames());
  // Local headers use class id 0 and the hexadecimal reading of the element id, while the id
  // triple further down keeps the decimal text followed by a colon: element 32 has instance id 50
  // and triple "32:".
  Tamsync::SharingHeaderPtr const header = Header({0, HexReading(local)});
  ASSERT_TRUE(header);
  EXPECT_EQ("Local", header->GetName());
  EXPECT_EQ("Group", header->GetCategory());
  EXPECT_FALSE(header->IsShared());
  EXPECT_TRUE(header->IsMine());
  EXPECT_EQ("", header->GetOwner());
  EXPECT_EQ(QoInstanceKey(), header->GetParentKey());
  EXPECT_EQ(std::to_string(local) + ":", header->GetIdTriple());
  EXPECT_TRUE(Header({0, HexReading(deep)}));

  // A project without its root folder has nothing to list.
  HostClientApp::App().SetProject(nullptr);
  EXPECT_EQ(Manager::Failure, Manager::LoadLocalItems());
  HostClientApp::App().SetProject(m_db.get());
}

TEST_F(ClxSharingLifecycle, HeaderRequestLoadsWhatIsStaleAndHandsTheListOnOnlyWithSync) {
  AddRootGroup(*m_db, "Local");
  MakeGroup("Cached", {ItemClass, 0}, FileData("dump-1"));
  SignIn("bob");
  QoInstanceKey const bobs = MakeFolder("Bob's", {ItemClass, 0});
  QoInstanceKey const inside = MakeGroup("Bob's inside", bobs);
  // Only the folder is shared, yet alice is expected to see the group inside it too.
  Share(bobs);
  for (bool sync : {true, false}) {
    SCOPED_TRACE(sync ? "with project sync" : "without project sync");
    // Each pass starts with a new module whose two loaded flags are false, so the first request
    // has to load everything again.
    Manager::Initialize(sync);
    SignIn("alice");
    Json::Value first(Json::objectValue);
    EXPECT_EQ(0, Manager::CollectShareableItemHeaders(first));
    EXPECT_TRUE(Manager().localItemsLoaded && Manager().cachedItemsLoaded);
    std::set<Utf8String> const all{"Local", "Cached", "Bob's", "Bob's inside"};
    EXPECT_EQ(all, HeaderNames());
    EXPECT_EQ(QoInstanceKey(), Header(inside)->GetParentKey());  // another user's item, at the top
    EXPECT_EQ(sync, first.isMember("data"));
    if (sync) {
      EXPECT_EQ(Module().GetHeadersJson(), first["data"]);
    }

    // Nothing is stale now, so even with project sync no list is handed on; the headers already
    // loaded stay in the module.
    Json::Value second(Json::objectValue);
    EXPECT_EQ(0, Manager::CollectShareableItemHeaders(second));
    EXPECT_FALSE(second.isMember("data"));
    EXPECT_EQ(all, HeaderNames());

    // Marks the lists stale, so the third request loads again and, with project sync, hands the
    // list on again. The names stay the same because nothing in the store or project changed.
    Module().OnSyncOccurred();
    Json::Value third(Json::objectValue);
    EXPECT_EQ(0, Manager::CollectShareableItemHeaders(third));
    EXPECT_EQ(sync, third.isMember("data"));
    EXPECT_EQ(all, HeaderNames());
  }
  // Without an open project nothing is loaded or handed on.
  Module().ClearHeaders();
  HostClientApp::App().SetProject(nullptr);
  Json::Value out(Json::objectValue);
  EXPECT_EQ(0, Manager::CollectShareableItemHeaders(out));
  HostClientApp::App().SetProject(m_db.get());
  EXPECT_EQ(Json::Value(Json::objectValue), out);
  EXPECT_TRUE(Module().GetHeaders().empty());
}

// Another host's connection that keeps the store file to itself.
class ForeignLock {
 public:
  explicit ForeignLock(std::string const& path) {
    sqlite3_open(path.c_str(), &m_db);
    // The transaction is left open on purpose: the lock lasts until the connection is closed.
    // Execution stops at the first failing statement, so SQLITE_OK means that all three went
    // through, including the read of the Item table.
    m_rc = sqlite3_exec(m_db, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; SELECT count(*) FROM Item;", nullptr,
                        nullptr, nullptr);
  }
  ~ForeignLock() { Release(); }
  bool Holding() const { return m_rc == SQLITE_OK; }
  void Release() {
    if (m_db) sqlite3_close_v2(m_db);
    // Cleared so that the destructor can call Release again after a test has already done so.
    m_db = nullptr;
  }

 private:
  sqlite3* m_db = nullptr;
  int m_rc = SQLITE_ERROR;
};

TEST_F(ClxSharingLifecycle, LockedStoreIsTriedAgainAndAPartListIsNeverHandedOn) {
  AddRootGroup(*m_db, "Local");
  MakeGroup("Cached", {ItemClass, 0}, FileData("dump-1"));
  Module().ClearHeaders();
  SignIn("alice", StorePath(), 100);
  // Taken after the cached group was written, since the store file and its Item table must exist
  // by then.
  ForeignLock lock((std::filesystem::path(StorePath()) / Tamsync::SqliteItemStore::FILE_NAME).string());
  ASSERT_TRUE(lock.Holding());

  Json::Value during(Json::objectValue);
  EXPECT_EQ(0, Manager::CollectShareableItemHeaders(during));
  // Handed on, a list without the cached items would make every project copy look stale.
  EXPECT_FALSE(during.isMember("data"));
  // The two flags are kept apart: the local half stays loaded while the cached half remains open
  // for another try.
  EXPECT_TRUE(Manager().localItemsLoaded);
  EXPECT_FALSE(Manager().cachedItemsLoaded);
  EXPECT_EQ((std::set<Utf8String>{"Local"}), HeaderNames());
  EXPECT_TRUE(ClientLogged("locked"));

  Json::Value still(Json::objectValue);
  EXPECT_EQ(0, Manager::CollectShareableItemHeaders(still));
  EXPECT_FALSE(still.isMember("data"));

  lock.Release();
  Json::Value after(Json::objectValue);
  EXPECT_EQ(0, Manager::CollectShareableItemHeaders(after));
  ASSERT_TRUE(after.isMember("data"));
  EXPECT_EQ(2u, after["data"].size());  // each header once: the local one was not loaded twice
  EXPECT_EQ((std::set<Utf8String>{"Local", "Cached"}), NamesIn(after["data"]));
}

TEST_F(ClxSharingLifecycle, StoreDirectoryThatCannotBeMadeIsTriedAgain) {
  AddRootGroup(*m_db, "Local");
  std::filesystem::path const blocker = m_dir.Path() / "blocker";
  // A plain file stands where a parent directory is needed, so the path below it cannot be
  // created.
  std::ofstream(blocker) << "a file where the store's directory should be";
  Utf8String const store = (blocker / "store").string();
  SignIn("alice", store);

  Json::Value during(Json::objectValue);
  EXPECT_EQ(0, Manager::CollectShareableItemHeaders(during));
  EXPECT_FALSE(during.isMember("data"));
  EXPECT_FALSE(Manager().cachedItemsLoaded);
  EXPECT_EQ(Manager::Failure, Manager::CreateShareableFolder("lost?", {ItemClass, 0}, nullptr));
  EXPECT_TRUE(ClientLogged("cannot create the store directory"));

  // With the file gone the same path can be created. There is no new sign-in, so the next request
  // itself has to try the store again.
  std::filesystem::remove(blocker);
  Json::Value after(Json::objectValue);
  EXPECT_EQ(0, Manager::CollectShareableItemHeaders(after));
  ASSERT_TRUE(after.isMember("data"));
  // The store has just been made and is empty, which leaves the project's own group as the whole
  // list.
  EXPECT_EQ((std::set<Utf8String>{"Local"}), NamesIn(after["data"]));
  EXPECT_EQ(0, Manager::CreateShareableFolder("made now", {ItemClass, 0}, nullptr));
}

TEST_F(ClxSharingLifecycle, NeverExportedGroupsOfOneProjectDoNotFollowIntoTheNext) {
  AddRootGroup(*m_db, "First project's");
  MakeGroup("Cached", {ItemClass, 0}, FileData("dump-1"));
  Json::Value first(Json::objectValue);
  ASSERT_EQ(0, Manager::CollectShareableItemHeaders(first));
  ASSERT_EQ((std::set<Utf8String>{"First project's", "Cached"}), NamesIn(first["data"]));

  EXPECT_EQ(0, Manager::OnProjectClose());
  std::unique_ptr<SqliteDb> next = MakeProject("next");
  ASSERT_TRUE(next);
  AddRootGroup(*next, "Next project's");
  HostClientApp::App().SetProject(next.get());
  EXPECT_EQ(0, Manager::OnProjectOpen(false, next->GetPath()));
  Json::Value second(Json::objectValue);
  EXPECT_EQ(0, Manager::CollectShareableItemHeaders(second));
  // Done before the ASSERT below, which would leave the test at once and destroy the next project
  // while the application still pointed at it.
  HostClientApp::App().SetProject(m_db.get());
  ASSERT_TRUE(second.isMember("data"));
  // The cached item stays because it belongs to the client's cache, not to a project; the first
  // project's group is gone.
  EXPECT_EQ((std::set<Utf8String>{"Next project's", "Cached"}), NamesIn(second["data"]));
}

TEST_F(ClxSharingLifecycle, AnotherUsersChangeReachesTheListAfterASync) {
  // This request sets both loaded flags, so finding them false later shows that the sync reset
  // them.
  Json::Value first(Json::objectValue);
  ASSERT_EQ(0, Manager::CollectShareableItemHeaders(first));
  sharingtest::UserClient bob(StorePath(), "bob");
  ASSERT_NE(0u, bob.Make("Bob's news", true).GetInstanceId());

  HostHub().ClearSent();
  ASSERT_TRUE(HostApplication::Current().Sharing().Sync().changed);
  EXPECT_FALSE(Manager().localItemsLoaded);
  EXPECT_FALSE(Manager().cachedItemsLoaded);
  EXPECT_FALSE(MessagesSent("Clx.SharingQuery.OnSyncOccured").empty());

  Json::Value after(Json::objectValue);
  ASSERT_EQ(0, Manager::CollectShareableItemHeaders(after));
  EXPECT_EQ((std::set<Utf8String>{"Bob's news"}), NamesIn(after["data"]));
  EXPECT_FALSE(after["data"][0]["IsMine"].asBool());
  EXPECT_EQ("bob", after["data"][0]["Owner"].asString());
}

}  // namespace
