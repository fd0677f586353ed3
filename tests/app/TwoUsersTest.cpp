// Two users on one item store, each with a project of their own, each driving a
// clustrel-host process of their own: what one shares and exports reaches the
// other's project and stays in step with later exports, and what belongs to
// one cannot be renamed, shared, deleted or overwritten by the other. Each test
// runs on a store directory and on a server, where each user's host also has a
// data directory of its own, as on two machines.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>

#include "Host/KynPlatform/SqliteDb.h"
#include "Host/Tamsync/SqliteItemStore.h"
#include "Host/Tamsync/PgConnection.h"
#include "app/HostProcess.h"
#include "apps/clustrel-host/JsonLine.h"
#include "sharinghost/StoreBackends.h"
#include "support/StoreState.h"
#include "support/TextFile.h"

#ifdef CLX_HOST_BINARY

namespace {

using Ids = std::set<uint64_t>;
using sharingtest::Backend;

Json::Value JsonOf(std::string const& text) {
  Json::Value value;
  EXPECT_TRUE(JsonLine::Parse(text, value).IsOk()) << text;
  return value;
}

class TwoUsersTest : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    if (!m_store.Skip().empty()) GTEST_SKIP() << m_store.Skip();
    ASSERT_EQ("", m_store.Error());
    // One folder, not one per backend below a shared one: the name of a test
    // of a backend ends in "/Backend".
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '-');
    m_dir = std::filesystem::temp_directory_path() / ("clx-two-users-" + std::to_string(getpid()) + "-" + name);
    std::filesystem::remove_all(m_dir);
    std::filesystem::create_directories(m_dir);
    m_sample = Sample("alice.kyn");
    ASSERT_EQ(m_sample, Sample("bob.kyn")) << "the same options give the same ids";
    m_root = m_sample["rootFolder"].asUInt64();
    CollectAssemblies(m_sample["assemblies"]);
    ASSERT_LE(3u, m_assemblies.size());
  }
  void TearDown() override { std::filesystem::remove_all(m_dir); }

  // Assemblies at every depth, in the order described.
  void CollectAssemblies(Json::Value const& assemblies) {
    for (Json::Value const& assembly : assemblies) {
      m_assemblies.push_back(assembly["id"].asUInt64());
      CollectAssemblies(assembly["assemblies"]);
    }
  }
  // The sample's description, without its path.
  Json::Value Sample(char const* file) {
    std::string const out = (m_dir / "sample.txt").string();
    std::string const command = std::string(CLX_HOST_BINARY) + " sample " + Project(file) +
                                " --assemblies 3 --parts-per-assembly 2 > " + out + " 2>&1";
    int const status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadWholeFile(out);
    Json::Value sample = JsonOf(ReadWholeFile(out).substr(0, ReadWholeFile(out).find('\n')));
    sample.removeMember("project");
    return sample;
  }
  std::string Project(std::string const& file) const { return (m_dir / file).string(); }
  std::string Store() const { return (m_dir / "store").string(); }
  std::string StoreFor(std::string const& user) {
    return GetParam() == Backend::Sqlite ? Store() : std::string(m_store.Location(user));
  }
  // Every stored item and record of what went, as text.
  std::string StoreDump() {
    if (GetParam() == Backend::Sqlite) return DumpDatabaseFile((std::filesystem::path(Store()) / Tamsync::SqliteItemStore::FILE_NAME).string());
    Tamsync::PgConnection admin(m_store.Server()->AdminUrl(m_store.Database()), 10000);
    EXPECT_TRUE(admin.Connect().IsOk());
    Tamsync::PgAnswer rows = admin.Exec(
        "SELECT string_agg(i::text, E'\\n' ORDER BY i.id) FROM clustrel.item i UNION ALL "
        "SELECT string_agg(g::text, E'\\n' ORDER BY g.id) FROM clustrel.gone g");
    EXPECT_TRUE(rows.Ok()) << rows.error;
    return rows.Ok() ? rows.Text(0, 0) + "\n--\n" + rows.Text(1, 0) : "";
  }
  std::string LogOf(std::string const& user) const { return ReadWholeFile(m_dir / (user + ".log")); }

  // user's host on user.kyn (or on project) and the shared store; on a server,
  // with a data directory of the user's own.
  std::unique_ptr<HostProcess> Start(std::string const& user, std::vector<std::string> extra = {},
                                     std::string const& project = "") {
    std::vector<std::string> arguments{"run", Project(project.empty() ? user + ".kyn" : project), "--user", user,
                                       "--sharing-store", StoreFor(user)};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    std::string binary = CLX_HOST_BINARY;
    if (GetParam() == Backend::Postgres) {
      arguments.insert(arguments.begin(), {"XDG_DATA_HOME=" + (m_dir / ("data-" + user)).string(), binary});
      binary = "/usr/bin/env";
    }
    auto host = std::make_unique<HostProcess>(binary, arguments, (m_dir / (user + ".log")).string());
    EXPECT_TRUE(host->Started());
    return host;
  }

  // Whether the host learns of other users' changes: of its own accord from a
  // server, which announces them; when it synchronises on request from a directory.
  bool HearsOthersChanges(HostProcess& host) {
    if (GetParam() == Backend::Postgres) return host.WaitForNotification("Clx.SharingQuery.OnSyncOccured");
    HostReply const sync = host.Send("Host.Sync");
    EXPECT_TRUE(sync.Succeeded()) << sync.answer;
    EXPECT_TRUE(sync.Body()["changed"].asBool());
    return !sync.Notification("Clx.SharingQuery.OnSyncOccured").isNull();
  }

  // The header list as the user interface receives it after a header request.
  static Json::Value Headers(HostProcess& host) {
    HostReply const reply = host.Send("Clx.SharingQuery.GetShareableItemHeaders", Json::Value(Json::objectValue));
    EXPECT_TRUE(reply.Succeeded()) << reply.answer;
    return reply.Notification("Clx.SharingQuery.ReturnShareableItemHeaders")["data"];
  }
  static Json::Value FindItem(Json::Value const& headers, std::string const& name) {
    for (Json::Value const& header : headers)
      if (header["Name"].asString() == name) return header;
    return Json::Value();
  }
  static std::set<std::string> Names(Json::Value const& headers) {
    std::set<std::string> names;
    for (Json::Value const& header : headers) names.insert(header["Name"].asString());
    return names;
  }

  // The groups of the project's tree, by name (each name once in these tests).
  std::map<std::string, Json::Value> Groups(HostProcess& host) {
    Json::Value request;
    request["ObjectId"] = Json::UInt64(m_root);
    HostReply const reply = host.Send("Clx.Query.GetCustomGroups", request);
    EXPECT_TRUE(reply.Succeeded()) << reply.answer;
    std::map<std::string, Json::Value> groups;
    for (Json::Value const& group : reply.Body()["data"]) groups[group["Name"].asString()] = group;
    return groups;
  }
  static std::set<std::string> NamesOf(std::map<std::string, Json::Value> const& groups) {
    std::set<std::string> names;
    for (auto const& [name, group] : groups) names.insert(name);
    return names;
  }
  static uint64_t IdOf(Json::Value const& group) { return std::stoull(group["ObjectId"].asString()); }
  // Members of the group and of every group below it.
  static Ids Elements(HostProcess& host, uint64_t group) {
    Json::Value request;
    request["ObjectId"] = std::to_string(group);
    request["recursive"] = "TRUE";
    HostReply const reply = host.Send("Clx.Query.GetCustomGroupElements", request);
    EXPECT_TRUE(reply.Succeeded()) << reply.answer;
    Ids ids;
    for (Json::Value const& entry : reply.Body()["data"])
      ids.insert(std::stoull(entry["ObjectId"].asString()));
    return ids;
  }

  static uint64_t CreateGroup(HostProcess& host, uint64_t parent, char const* label, bool inFolder) {
    Json::Value request;
    request["id"] = Json::UInt64(parent);
    request["label"] = label;
    request["className"] = inFolder ? "CustomGroupFolder" : "CustomGroup";
    request["type"] = "manualClx";
    HostReply const reply = host.Send("Clx.Query.CreateCustomGroup", request);
    EXPECT_TRUE(reply.Succeeded()) << reply.answer;
    return reply.Body()["id"].asUInt64();
  }
  static void AddMembers(HostProcess& host, uint64_t group, Ids const& ids) {
    Json::Value select;
    for (uint64_t id : ids) select["ids"].append(Json::UInt64(id));
    EXPECT_TRUE(host.Send("Host.Select", select).Succeeded());
    Json::Value add;
    add["id"] = Json::UInt64(group);
    EXPECT_TRUE(host.Send("Clx.Query.AddSelectedElements", add).Succeeded());
  }
  // A new item; its header from the list the reply carried.
  static Json::Value CreateItem(HostProcess& host, char const* type, char const* name, uint64_t parent) {
    Json::Value request;
    request["Name"] = name;
    request["ParentId"] = Json::UInt64(parent);
    HostReply const reply = host.Send(type, request);
    EXPECT_TRUE(reply.Succeeded()) << reply.answer;
    Json::Value const body = reply.Notification("Clx.SharingQuery.ReturnShareableItemHeaders");
    for (Json::Value const& header : body["data"])
      if (header["ObjectId"] == body["active"]) return header;
    ADD_FAILURE() << "no header for the new item " << name;
    return Json::Value();
  }
  static Json::Value ItemRequest(Json::Value const& item) {
    Json::Value request;
    request["ObjectId"] = item["ObjectId"];
    request["FromWexbus"] = true;
    return request;
  }
  static HostReply Export(HostProcess& host, uint64_t group, Json::Value const& item) {
    Json::Value request = ItemRequest(item);
    request["id"] = Json::UInt64(group);
    request["DataId"] = item["DataId"];
    return host.Send("Clx.SharingQuery.ExportBimDataToCacheDbDataFile", request);
  }

  // Alice's shared group "Walls" in her folder "Plans", exported from her project
  // group "Walls" (two assemblies, child group "Doors" with the third), and her
  // unshared item "Private". Answers Walls' project group id.
  uint64_t AliceSharesWalls() {
    auto alice = Start("alice");
    Headers(*alice);
    uint64_t const walls = CreateGroup(*alice, m_root, "Walls", true);
    AddMembers(*alice, walls, {m_assemblies[0], m_assemblies[1]});
    uint64_t const doors = CreateGroup(*alice, walls, "Doors", false);
    AddMembers(*alice, doors, {m_assemblies[2]});
    Json::Value const plans = CreateItem(*alice, "Clx.SharingQuery.CreateShareableFolder", "Plans", 0);
    Json::Value const item =
        CreateItem(*alice, "Clx.SharingQuery.CreateShareableGroup", "Walls", plans["ObjectId"].asUInt64());
    EXPECT_TRUE(Export(*alice, walls, item).Succeeded());
    EXPECT_TRUE(alice->Send("Clx.SharingQuery.ShareShareableItem", ItemRequest(item)).Succeeded());

    uint64_t const secret = CreateGroup(*alice, m_root, "Secret", true);
    AddMembers(*alice, secret, {m_assemblies[2]});
    Json::Value const hidden = CreateItem(*alice, "Clx.SharingQuery.CreateShareableGroup", "Private", 0);
    EXPECT_TRUE(Export(*alice, secret, hidden).Succeeded());
    EXPECT_EQ(0, alice->Finish()) << LogOf("alice");
    return walls;
  }

  sharingtest::TestStore m_store{GetParam()};
  std::filesystem::path m_dir;
  Json::Value m_sample;
  uint64_t m_root = 0;
  std::vector<uint64_t> m_assemblies;
};

TEST_P(TwoUsersTest, TheSecondProjectFollowsTheFirstUsersExports) {
  AliceSharesWalls();

  auto bob = Start("bob");
  uint64_t const mine = CreateGroup(*bob, m_root, "Mine", true);
  Json::Value const seen = Headers(*bob);
  // Unshared items of others are never listed; shared ones come at the top level.
  EXPECT_EQ((std::set<std::string>{"Walls", "Mine"}), Names(seen));
  Json::Value const walls = FindItem(seen, "Walls");
  EXPECT_EQ("alice", walls["Owner"].asString());
  EXPECT_FALSE(walls["IsMine"].asBool());
  EXPECT_EQ(0u, walls["ParentId"].asUInt64());

  std::map<std::string, Json::Value> groups = Groups(*bob);
  ASSERT_EQ((std::set<std::string>{"Mine", "Walls"}), NamesOf(groups));
  uint64_t const firstCopy = IdOf(groups["Walls"]);
  EXPECT_EQ(walls["DataId"], groups["Walls"]["DataId"]);
  EXPECT_EQ(walls["LastDumpId"], groups["Walls"]["LastDumpId"]);
  EXPECT_EQ((Ids{m_assemblies[0], m_assemblies[1], m_assemblies[2]}), Elements(*bob, firstCopy));

  // Alice changes her group and exports it again while Bob's host runs.
  {
    auto alice = Start("alice");
    Json::Value const item = FindItem(Headers(*alice), "Walls");
    uint64_t const aliceWalls = IdOf(Groups(*alice)["Walls"]);
    Json::Value remove;
    remove["id"] = Json::UInt64(aliceWalls);
    remove["elements"].append(Json::UInt64(m_assemblies[1]));
    EXPECT_TRUE(alice->Send("Clx.Query.DeleteElements", remove).Succeeded());
    EXPECT_TRUE(Export(*alice, aliceWalls, item).Succeeded());
    EXPECT_EQ(0, alice->Finish());
  }
  EXPECT_TRUE(HearsOthersChanges(*bob)) << LogOf("bob");

  Json::Value const reexported = FindItem(Headers(*bob), "Walls");
  EXPECT_NE(walls["LastDumpId"], reexported["LastDumpId"]);
  groups = Groups(*bob);
  ASSERT_EQ((std::set<std::string>{"Mine", "Walls"}), NamesOf(groups));
  EXPECT_NE(firstCopy, IdOf(groups["Walls"]));   // the outdated copy went, a new one came
  EXPECT_EQ(reexported["LastDumpId"], groups["Walls"]["LastDumpId"]);
  EXPECT_EQ((Ids{m_assemblies[0], m_assemblies[2]}), Elements(*bob, IdOf(groups["Walls"])));
  EXPECT_EQ(mine, IdOf(groups["Mine"]));

  // Nothing changed meanwhile: a further header request and a fresh host keep everything.
  Headers(*bob);
  EXPECT_EQ(0, bob->Finish());
  std::string const settled = DumpDatabaseFile(Project("bob.kyn"));
  bob = Start("bob");
  Headers(*bob);
  EXPECT_EQ(0, bob->Finish());
  EXPECT_EQ(settled, DumpDatabaseFile(Project("bob.kyn")));

  // Once Alice stops sharing, Bob no longer sees the item and his copy goes; his own group stays.
  {
    auto alice = Start("alice");
    EXPECT_TRUE(alice->Send("Clx.SharingQuery.ShareShareableItem", ItemRequest(FindItem(Headers(*alice), "Walls")))
                    .Succeeded());
    EXPECT_EQ(0, alice->Finish());
  }
  bob = Start("bob");
  EXPECT_EQ(std::set<std::string>{"Mine"}, Names(Headers(*bob)));
  groups = Groups(*bob);
  EXPECT_EQ(std::set<std::string>{"Mine"}, NamesOf(groups));
  EXPECT_EQ(mine, IdOf(groups["Mine"]));
  EXPECT_EQ(0, bob->Finish());
}

TEST_P(TwoUsersTest, CopiesRenamesAndDeletesReachBothProjects) {
  uint64_t const aliceWalls = AliceSharesWalls();

  // Bob copies Alice's item: the copy is his, at the top level, and lands in his project.
  auto bob = Start("bob");
  Json::Value const walls = FindItem(Headers(*bob), "Walls");
  HostReply copied = bob->Send("Clx.SharingQuery.CopyShareableItem", ItemRequest(walls));
  ASSERT_TRUE(copied.Succeeded()) << LogOf("bob");
  Json::Value const copy =
      FindItem(copied.Notification("Clx.SharingQuery.ReturnShareableItemHeaders")["data"], "Walls - Copy");
  EXPECT_TRUE(copy["IsMine"].asBool());
  EXPECT_EQ("bob", copy["Owner"].asString());
  EXPECT_EQ(walls["LastDumpId"], copy["LastDumpId"]);
  EXPECT_NE(walls["DataId"], copy["DataId"]);
  std::map<std::string, Json::Value> groups = Groups(*bob);
  ASSERT_EQ(1u, groups.count("Walls - Copy"));
  Ids const wallsMembers = Elements(*bob, IdOf(groups["Walls"]));
  EXPECT_EQ(3u, wallsMembers.size());
  EXPECT_EQ(wallsMembers, Elements(*bob, IdOf(groups["Walls - Copy"])));

  // He renames and shares his copy; Alice then sees it under its new name.
  Json::Value rename = ItemRequest(copy);
  rename["Name"] = "Bob's walls";
  EXPECT_TRUE(bob->Send("Clx.SharingQuery.RenameShareableItem", rename).Succeeded());
  EXPECT_TRUE(bob->Send("Clx.SharingQuery.ShareShareableItem", ItemRequest(copy)).Succeeded());
  EXPECT_EQ(0, bob->Finish());

  auto alice = Start("alice");
  Json::Value headers = Headers(*alice);
  EXPECT_EQ((std::set<std::string>{"Plans", "Walls", "Private", "Bob's walls"}), Names(headers));
  groups = Groups(*alice);
  // Her own exported groups stay what they were; Bob's shared copy arrives under its item's name.
  EXPECT_EQ((std::set<std::string>{"Walls", "Secret", "Bob's walls"}), NamesOf(groups));
  EXPECT_EQ(aliceWalls, IdOf(groups["Walls"]));
  EXPECT_EQ(FindItem(headers, "Bob's walls")["DataId"], groups["Bob's walls"]["DataId"]);

  // She deletes her folder with the group in it: both items go, and with them Bob's copy of Walls.
  HostReply const deleted =
      alice->Send("Clx.SharingQuery.DeleteShareableItem", ItemRequest(FindItem(headers, "Plans")));
  EXPECT_TRUE(deleted.Succeeded()) << LogOf("alice");
  EXPECT_EQ((std::set<std::string>{"Private", "Bob's walls"}),
            Names(deleted.Notification("Clx.SharingQuery.ReturnShareableItemHeaders")["data"]));
  EXPECT_EQ(0, alice->Finish());

  bob = Start("bob");
  EXPECT_EQ(std::set<std::string>{"Bob's walls"}, Names(Headers(*bob)));
  // His copy of the deleted item went; the copy of his own item keeps the name it was imported under.
  EXPECT_EQ(std::set<std::string>{"Walls - Copy"}, NamesOf(Groups(*bob)));
  EXPECT_EQ(0, bob->Finish());
}

// A project's own groups are the user's work: another user opening the project
// (who does not see the unshared item) and the owner deleting the items keep
// them; only the copies in other projects follow the items.
TEST_P(TwoUsersTest, ExportedGroupsStayWhateverBecomesOfTheirItems) {
  AliceSharesWalls();
  auto bob = Start("bob");
  Headers(*bob);   // imports Walls into his project
  EXPECT_EQ(std::set<std::string>{"Walls"}, NamesOf(Groups(*bob)));
  EXPECT_EQ(0, bob->Finish());
  std::string const aliceProject = DumpDatabaseFile(Project("alice.kyn"));

  // Bob opens Alice's project: he does not see her item Private, and her groups stay.
  bob = Start("bob", {}, "alice.kyn");
  EXPECT_EQ(std::set<std::string>{"Walls"}, Names(Headers(*bob)));
  EXPECT_EQ((std::set<std::string>{"Walls", "Secret"}), NamesOf(Groups(*bob)));
  EXPECT_EQ(0, bob->Finish());
  EXPECT_EQ(aliceProject, DumpDatabaseFile(Project("alice.kyn")));

  // Alice deletes both items: her own groups stay with their members.
  auto alice = Start("alice");
  Json::Value headers = Headers(*alice);
  for (char const* item : {"Plans", "Private"})
    EXPECT_TRUE(alice->Send("Clx.SharingQuery.DeleteShareableItem", ItemRequest(FindItem(headers, item))).Succeeded());
  EXPECT_EQ(0, alice->Finish());
  alice = Start("alice");
  EXPECT_TRUE(Headers(*alice).empty());
  std::map<std::string, Json::Value> groups = Groups(*alice);
  EXPECT_EQ((std::set<std::string>{"Walls", "Secret"}), NamesOf(groups));
  EXPECT_EQ((Ids{m_assemblies[0], m_assemblies[1], m_assemblies[2]}), Elements(*alice, IdOf(groups["Walls"])));
  EXPECT_EQ(Ids{m_assemblies[2]}, Elements(*alice, IdOf(groups["Secret"])));
  EXPECT_EQ(0, alice->Finish());

  // Bob's copy of the deleted item goes.
  bob = Start("bob");
  Headers(*bob);
  EXPECT_TRUE(Groups(*bob).empty());
  EXPECT_EQ(0, bob->Finish());
}

TEST_P(TwoUsersTest, AnotherUsersItemCannotBeRenamedSharedDeletedOrOverwritten) {
  AliceSharesWalls();
  auto bob = Start("bob");
  Headers(*bob);   // imports Walls
  uint64_t const bobsGroup = CreateGroup(*bob, m_root, "Bob's own", true);
  AddMembers(*bob, bobsGroup, {m_assemblies[0]});
  EXPECT_EQ(0, bob->Finish());

  std::string const store = StoreDump();
  std::string const aliceProject = DumpDatabaseFile(Project("alice.kyn"));
  std::string const bobProject = DumpDatabaseFile(Project("bob.kyn"));

  bob = Start("bob");
  Json::Value const walls = FindItem(Headers(*bob), "Walls");
  Json::Value rename = ItemRequest(walls);
  rename["Name"] = "Hacked";
  Json::Value overwrite = ItemRequest(walls);
  overwrite["id"] = std::to_string(bobsGroup);
  overwrite["DataId"] = walls["DataId"];
  struct Attempt {
    char const* type;
    Json::Value request;
    std::string line;
  } const attempts[] = {
      {"Clx.SharingQuery.RenameShareableItem", rename,
       "[ClxSharingQuery.HandleRenameShareableItem] - Failed to rename folder or group: Hacked)"},
      {"Clx.SharingQuery.ShareShareableItem", ItemRequest(walls),
       "[ClxSharingQuery.HandleShareShareableItem] - Failed to share or unshare folder or group: )"},
      {"Clx.SharingQuery.DeleteShareableItem", ItemRequest(walls),
       "[ClxSharingQuery.HandleDeleteShareableItem] - Failed to delete folder or group: )"},
      {"Clx.SharingQuery.ExportBimDataToCacheDbDataFile", overwrite,
       "[ClxSharingQuery.HandleExportCustomGroupToCacheDbDataFile] - Could not save Json on cache database : " +
           std::to_string(bobsGroup) + ")"},
  };
  for (Attempt const& attempt : attempts) {
    SCOPED_TRACE(attempt.type);
    HostReply const reply = bob->Send(attempt.type, attempt.request);
    EXPECT_EQ("error", reply.answer["status"].asString());
    EXPECT_TRUE(reply.notifications.empty());
    EXPECT_NE(std::string::npos, LogOf("bob").find(attempt.line)) << LogOf("bob");
  }
  // Bob's list still shows the item as it is.
  Json::Value const after = FindItem(Headers(*bob), "Walls");
  EXPECT_EQ(walls, after);
  EXPECT_EQ(0, bob->Finish());

  EXPECT_EQ(store, StoreDump());
  EXPECT_EQ(aliceProject, DumpDatabaseFile(Project("alice.kyn")));
  EXPECT_EQ(bobProject, DumpDatabaseFile(Project("bob.kyn")));

  // Alice still has everything as she left it.
  auto alice = Start("alice");
  EXPECT_EQ((std::set<std::string>{"Plans", "Walls", "Private"}), Names(Headers(*alice)));
  EXPECT_EQ(0, alice->Finish());
}

TEST_P(TwoUsersTest, WithoutProjectSyncTheProjectIsLeftAlone) {
  AliceSharesWalls();
  std::string const before = DumpDatabaseFile(Project("bob.kyn"));
  auto bob = Start("bob", {"--no-project-sync"});
  EXPECT_EQ(std::set<std::string>{"Walls"}, Names(Headers(*bob)));
  EXPECT_EQ(0u, Groups(*bob).size());
  EXPECT_EQ(0, bob->Finish());
  EXPECT_EQ(before, DumpDatabaseFile(Project("bob.kyn")));
}

INSTANTIATE_TEST_SUITE_P(Backends, TwoUsersTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         sharingtest::BackendName);

// What only a store directory has: a default place.
class TwoUsersOnDirectory : public TwoUsersTest {};

TEST_P(TwoUsersOnDirectory, WithoutAStoreDirectoryTheStoreLivesInTheUsersDataDirectory) {
  std::filesystem::path const data = m_dir / "data";
  HostProcess host("/usr/bin/env",
                   {"XDG_DATA_HOME=" + data.string(), CLX_HOST_BINARY, "run", Project("alice.kyn"), "--user", "alice"},
                   (m_dir / "alice.log").string());
  Json::Value request;
  request["Name"] = "Plans";
  request["ParentId"] = 0;
  EXPECT_TRUE(host.Send("Clx.SharingQuery.CreateShareableFolder", request).Succeeded()) << LogOf("alice");
  EXPECT_EQ(0, host.Finish());
  EXPECT_TRUE(std::filesystem::exists(data / "clustrel" / Tamsync::SqliteItemStore::FILE_NAME));
  EXPECT_FALSE(std::filesystem::exists(Store()));
}

INSTANTIATE_TEST_SUITE_P(Directory, TwoUsersOnDirectory, ::testing::Values(Backend::Sqlite), sharingtest::BackendName);

// What only a server has: users it signs in itself, commands that set it up,
// and a server process that can go down under a running host.
class TwoUsersOnServer : public TwoUsersTest {
 protected:
  // The command's exit code; its standard output in out.
  // Its data directory is the test's, as Start's are.
  int RunBinary(std::vector<std::string> const& arguments, std::string const& input, std::string& out) {
    std::string command = "XDG_DATA_HOME='" + (m_dir / "data-commands").string() + "' " + CLX_HOST_BINARY;
    for (std::string const& argument : arguments) command += " '" + argument + "'";
    std::ofstream(m_dir / "stdin.txt") << input;
    command += " < " + (m_dir / "stdin.txt").string() + " > " + (m_dir / "stdout.txt").string() + " 2>> " +
               (m_dir / "commands.log").string();
    int const status = std::system(command.c_str());
    out = ReadWholeFile(m_dir / "stdout.txt");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

TEST_P(TwoUsersOnServer, TheCommandsSetAServerUpAndRunActsForTheUserTheServerSignedIn) {
  std::string const admin = m_store.Server()->AdminUrl(m_store.Database());
  StoreFor("alice");   // alice's role exists
  struct Case {
    char const* what;
    std::vector<std::string> arguments;
    std::string input;
    int exit;
    char const* line;   // what the one output line holds
  } const cases[] = {
      {"init again", {"store", "init", admin}, "", 0, R"({"status":"ok","created":false,"schema":"clustrel"})"},
      {"add a user", {"store", "add-user", admin, "carol"}, "carol's secret\n", 0, R"({"status":"ok","user":"carol"})"},
      {"add her again", {"store", "add-user", admin, "carol"}, "other\n", 2, "exists already"},
      {"no password", {"store", "add-user", admin, "dave"}, "", 2, "the password is empty"},
      {"a password in the URL", {"store", "init", "postgresql://postgres:secret@127.0.0.1:1/postgres"}, "", 2,
       "holds a password"},
      {"not a server", {"store", "init", m_dir.string()}, "", 2, "postgresql://"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    std::string out;
    EXPECT_EQ(c.exit, RunBinary(c.arguments, c.input, out));
    EXPECT_EQ(1, std::count(out.begin(), out.end(), '\n')) << out;
    EXPECT_NE(std::string::npos, out.find(c.line)) << out;
    EXPECT_EQ(c.exit == 0, JsonOf(out.substr(0, out.find('\n')))["status"].asString() == "ok") << out;
  }
  EXPECT_EQ(std::string::npos, ReadWholeFile(m_dir / "commands.log").find("secret")) << "no password is ever logged";

  // carol signs in with the password she was given, and her host is hers alone.
  std::ofstream(m_dir / "carol.pass") << "*:*:*:carol:carol's secret\n";
  std::filesystem::permissions(m_dir / "carol.pass", std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  std::string carol = m_store.Server()->UserUrl("carol", m_store.Database());
  carol = carol.substr(0, carol.find("&passfile=")) + "&passfile=" + (m_dir / "carol.pass").string();
  std::string out;
  EXPECT_EQ(2, RunBinary({"run", Project("alice.kyn"), "--user", "alice", "--sharing-store", carol}, "", out));
  EXPECT_NE(std::string::npos, ReadWholeFile(m_dir / "commands.log").find("--user alice is not the user the server signed in (carol)"));
  EXPECT_EQ(0, RunBinary({"run", Project("alice.kyn"), "--sharing-store", carol},
                         R"({"type":"Clx.SharingQuery.CreateShareableFolder","request":{"Name":"Carol's","ParentId":0}})"
                         "\n",
                         out))
      << ReadWholeFile(m_dir / "commands.log");
  EXPECT_NE(std::string::npos, out.find(R"("Owner":"carol")")) << out;
}

// The server stops the hard way while alice exports: the export fails with a
// logged reason and leaves nothing half-written, and once the server is back
// her next export goes through and reaches bob.
TEST_P(TwoUsersOnServer, AnExportWhileTheServerIsDownFailsAndTheNextOneWorks) {
  if (!m_store.Server()->OwnServer()) GTEST_SKIP() << "the server of CLX_PG_ADMIN_URL is not stopped by tests";
  auto alice = Start("alice");
  Headers(*alice);
  uint64_t const walls = CreateGroup(*alice, m_root, "Walls", true);
  AddMembers(*alice, walls, {m_assemblies[0]});
  Json::Value const item = CreateItem(*alice, "Clx.SharingQuery.CreateShareableGroup", "Walls", 0);
  ASSERT_TRUE(alice->Send("Clx.SharingQuery.ShareShareableItem", ItemRequest(item)).Succeeded());
  std::string const before = StoreDump();

  m_store.Server()->Crash();
  HostReply const down = Export(*alice, walls, item);
  EXPECT_EQ("error", down.answer["status"].asString()) << down.answer;
  // The call finds the connection lost, or, when the listener found it first,
  // cannot connect again: either way one line gives the server's reason.
  std::string const log = LogOf("alice");
  EXPECT_TRUE(log.find("SharingClient.UpdateItem failed: cannot change the item") != std::string::npos ||
              log.find("SharingClient.UpdateItem failed: cannot connect to the item store's server") != std::string::npos)
      << log;
  ASSERT_TRUE(m_store.Server()->Start());
  EXPECT_EQ(before, StoreDump());

  HostReply const up = Export(*alice, walls, item);
  EXPECT_TRUE(up.Succeeded()) << up.answer << LogOf("alice");
  EXPECT_EQ(0, alice->Finish());
  auto bob = Start("bob");
  Json::Value const seen = FindItem(Headers(*bob), "Walls");
  EXPECT_FALSE(seen["LastDumpId"].asString().empty());
  EXPECT_EQ((Ids{m_assemblies[0]}), Elements(*bob, IdOf(Groups(*bob)["Walls"])));
  EXPECT_EQ(0, bob->Finish());
}

INSTANTIATE_TEST_SUITE_P(Server, TwoUsersOnServer, ::testing::Values(Backend::Postgres), sharingtest::BackendName);

}  // namespace

#endif
