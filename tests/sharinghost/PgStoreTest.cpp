// What only the server store has: the access rules held by the server against a
// user with a SQL client of his own, setting a server up twice, the
// announcements of changes, and the faults of a server that goes away, stops
// answering, or loses a connection while a commit is under way.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "Host/Tamsync/PgConnection.h"
#include "Host/Tamsync/PgSchema.h"
#include "sharinghost/SharingFixture.h"
#include "sharinghost/StoreBackends.h"

namespace {

using sharingtest::Backend;
using sharingtest::TestStore;
using sharingtest::UserClient;
using Tamsync::PgAnswer;
using Tamsync::PgConnection;

class PgStore : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!store.Skip().empty()) GTEST_SKIP() << store.Skip();
    ASSERT_EQ("", store.Error());
  }
  // A connection of user's own, as a hand-written client makes it.
  std::unique_ptr<PgConnection> Connect(Utf8String const& user) {
    auto connection = std::make_unique<PgConnection>(store.Location(user), 10000);
    HostStatus connected = connection->Connect();
    EXPECT_TRUE(connected.IsOk()) << connected.Message();
    return connection;
  }

 public:
  // Runs sql as the server's superuser, in the test's database.
  PgAnswer Admin(char const* sql) {
    PgConnection admin(store.Server()->AdminUrl(store.Database()), 10000);
    EXPECT_TRUE(admin.Connect().IsOk());
    return admin.Exec(sql);
  }

 protected:
  TestStore store{Backend::Postgres};
};

TEST_F(PgStore, AnotherUsersSqlClientCannotReadOrChangeWhatIsNotHis) {
  UserClient alice(store.For("alice"));
  Json::Value file;
  file["LastDumpId"] = "secret plan";
  QoInstanceKey const privateItem = alice.Make("alice private", false, file);
  QoInstanceKey const sharedFolder = alice.Make("alice shared", true, file);
  ASSERT_TRUE(privateItem.GetInstanceId() && sharedFolder.GetInstanceId());
  std::string const priv = std::to_string(privateItem.GetInstanceId());
  std::string const shared = std::to_string(sharedFolder.GetInstanceId());
  store.For("bob");   // bob's role exists

  struct Case {
    char const* what;
    std::string sql;
    bool fails;          // refused with an error
    int rows;            // otherwise: the rows it may answer
  } const cases[] = {
      {"read the table", "SELECT * FROM clustrel.item", true, 0},
      {"read what went", "SELECT * FROM clustrel.gone", true, 0},
      {"EXPLAIN ANALYZE the table", "EXPLAIN ANALYZE SELECT * FROM clustrel.item WHERE owner = 'alice'", true, 0},
      {"read the private item", "SELECT * FROM clustrel.items('{" + priv + "}')", false, 0},
      {"list every change", "SELECT * FROM clustrel.changes(NULL) WHERE id = " + priv, false, 0},
      {"update the private item",
       "SELECT * FROM clustrel.update_item(" + priv + ", 'Clustrel', 0, 'x', 'Group', '', true, 0, 0, false, NULL)",
       true, 0},
      {"update the shared item",
       "SELECT * FROM clustrel.update_item(" + shared + ", 'Clustrel', 0, 'x', 'Group', '', true, 0, 0, true, NULL)",
       true, 0},
      {"delete the shared item", "SELECT clustrel.delete_item(" + shared + ", 'Clustrel')", true, 0},
      {"insert under her folder",
       "SELECT * FROM clustrel.insert_item('Clustrel', '1.2', 'x', 'Group', '', true, 31324, " + shared +
           ", 'g', NULL)",
       true, 0},
      {"forge the owner",
       "INSERT INTO clustrel.item(module, module_version, owner, name, category, id_triple, is_shared, "
       "parent_class_id, parent_id, item_guid, create_time, update_time, revision) VALUES ('Clustrel', '1.2', "
       "'alice', 'forged', 'Group', '', true, 0, 0, 'g', '', '', 1)",
       true, 0},
      {"call the owner's helper", "SELECT clustrel.check_parent(" + shared + ", false)", true, 0},
      {"look an item up past the functions", "SELECT * FROM clustrel.item_to_change(" + priv + ", 'Clustrel', 'x')",
       true, 0},
      {"become the table owner", "SET ROLE clustrel_owner", true, 0},
      {"read as the users' group", "SET ROLE clustrel_users; SELECT * FROM clustrel.items('{" + priv + "}')", false, 0},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    auto bob = Connect("bob");   // afresh: a refusal must not spoil the next case
    PgAnswer answer = bob->Exec(c.sql.c_str());
    EXPECT_EQ(c.fails, !answer.Ok()) << answer.error;
    if (answer.Ok()) {
      EXPECT_EQ(c.rows, answer.Rows());
    }
  }
  // An item bob makes is his whatever he tries: the function takes no owner.
  auto bob = Connect("bob");
  PgAnswer made = bob->Exec(
      "SET ROLE clustrel_users; SELECT owner FROM clustrel.insert_item('Clustrel', '1.2', 'b', 'Group', '', true, 0, "
      "0, 'g', NULL)");
  ASSERT_TRUE(made.Ok()) << made.error;
  EXPECT_EQ("bob", made.Text(0, 0));

  // Nothing of alice's moved.
  UserClient again(store.For("alice", "another machine"));
  auto listed = again.Find(privateItem);
  ASSERT_NE(nullptr, listed);
  EXPECT_EQ("alice private", listed->GetName());
  ASSERT_TRUE(again.LoadFile(listed).success);
  EXPECT_EQ("secret plan", listed->GetFileData()["LastDumpId"].asString());
  EXPECT_EQ((std::set<Utf8String>{"alice private", "alice shared", "b"}), again.Names());
}

// Underneath the functions, row security keyed on the signed-in role: a table
// right given by mistake still shows a user only his own rows and others'
// shared ones, whatever role he sets, and writes nothing in another's name.
TEST_F(PgStore, RowSecurityHoldsEvenWhenAUserIsGivenTableRightsByMistake) {
  UserClient alice(store.For("alice"));
  alice.Make("alice private", false);
  alice.Make("alice shared", true);
  store.For("bob");
  ASSERT_TRUE(Admin("GRANT SELECT, INSERT, UPDATE, DELETE ON clustrel.item TO bob").Ok());
  struct Case {
    char const* what;
    char const* sql;
    bool fails;
    char const* answer;   // the first column of the first row, when it answers
  } const cases[] = {
      {"read every row", "SELECT string_agg(name, ',' ORDER BY id) FROM clustrel.item", false, "alice shared"},
      // The group holds no table right: the role set narrows rights, never widens them.
      {"read as the users' group", "SET ROLE clustrel_users; SELECT string_agg(name, ',') FROM clustrel.item", true,
       nullptr},
      {"rename her shared item", "UPDATE clustrel.item SET name = 'hacked' RETURNING name", false, nullptr},
      {"delete her items", "DELETE FROM clustrel.item RETURNING name", false, nullptr},
      {"write in her name",
       "INSERT INTO clustrel.item(module, module_version, owner, name, category, id_triple, is_shared, "
       "parent_class_id, parent_id, item_guid, create_time, update_time, revision) VALUES ('Clustrel', '1.2', "
       "'alice', 'forged', 'Group', '', true, 0, 0, 'g', '', '', 1)",
       true, nullptr},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    auto bob = Connect("bob");
    PgAnswer answer = bob->Exec(c.sql);
    EXPECT_EQ(c.fails, !answer.Ok()) << answer.error;
    if (answer.Ok() && c.answer) {
      EXPECT_EQ(c.answer, answer.Text(0, 0));
    } else if (answer.Ok()) {
      EXPECT_EQ(0, answer.Rows());
    }
  }
  ASSERT_TRUE(Admin("REVOKE ALL ON clustrel.item FROM bob").Ok());
  UserClient again(store.For("alice", "another machine"));
  EXPECT_EQ((std::set<Utf8String>{"alice private", "alice shared"}), again.Names());
}

TEST_F(PgStore, SettingUpAServerTwiceChangesNothing) {
  char const* catalog =
      "SELECT (SELECT string_agg(policyname || ':' || qual || ':' || coalesce(with_check, ''), ',' ORDER BY policyname) "
      "FROM pg_policies WHERE schemaname = 'clustrel') || (SELECT string_agg(p.proname || ':' || "
      "coalesce(array_to_string(p.proacl, ' '), ''), ',' ORDER BY p.proname) FROM pg_proc p JOIN pg_namespace n ON "
      "n.oid = p.pronamespace WHERE n.nspname = 'clustrel') || (SELECT string_agg(c.relname || ':' || "
      "c.relrowsecurity || c.relforcerowsecurity || coalesce(array_to_string(c.relacl, ' '), ''), ',' ORDER BY "
      "c.relname) FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = 'clustrel') || "
      "(SELECT value FROM clustrel.store_info WHERE key = 'StoreId')";
  PgAnswer before = Admin(catalog);
  ASSERT_TRUE(before.Ok()) << before.error;
  Tamsync::PgSetupResult again = Tamsync::InitPgStore(store.Server()->AdminUrl(store.Database()));
  ASSERT_TRUE(again.status.IsOk()) << again.status.Message();
  EXPECT_FALSE(again.created);
  PgAnswer after = Admin(catalog);
  EXPECT_EQ(before.Text(0, 0), after.Text(0, 0));
  // Every table forces row-level security, and no one but the owner has a right on it.
  // Files are kept lz4-compressed.
  PgAnswer compression = Admin(
      "SELECT attcompression FROM pg_attribute WHERE attrelid = 'clustrel.item'::regclass AND attname = 'file_data'");
  ASSERT_TRUE(compression.Ok()) << compression.error;
  EXPECT_EQ("l", compression.Text(0, 0));
  for (char const* table : {"item:", "gone:", "store_info:"}) {
    SCOPED_TRACE(table);
    EXPECT_NE(std::string::npos, before.Text(0, 0).find(table + std::string("truetrueclustrel_owner=arwdDxt/clustrel_owner,")));
  }
}

TEST_F(PgStore, AddingAUserRefusesTakenAndReservedNames) {
  std::string const admin = store.Server()->AdminUrl(store.Database());
  store.For("alice");
  struct Case {
    char const* name;
    char const* password;
    char const* refusal;
  } const cases[] = {
      {"alice", "pw", "exists already"},
      {"pg_carol", "pw", "pg_"},
      {"", "pw", "1 to 63"},
      {"dave", "", "empty"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    Tamsync::PgSetupResult added = Tamsync::AddPgStoreUser(admin, c.name, c.password);
    EXPECT_FALSE(added.status.IsOk());
    EXPECT_NE(std::string::npos, added.status.Message().find(c.refusal)) << added.status.Message();
  }
  // A name that needs quoting is a name, not SQL.
  Tamsync::PgSetupResult quoted = Tamsync::AddPgStoreUser(admin, "eve'; DROP SCHEMA clustrel CASCADE; --", "pw");
  EXPECT_TRUE(quoted.status.IsOk()) << quoted.status.Message();
  PgAnswer roles = Admin(
      "SELECT r.rolcanlogin, left(a.rolpassword, 14), pg_has_role(r.oid, 'clustrel_users', 'MEMBER'), "
      "(SELECT count(*) FROM pg_namespace WHERE nspname = 'clustrel') FROM pg_roles r JOIN pg_authid a ON a.oid = "
      "r.oid WHERE r.rolname = 'eve''; DROP SCHEMA clustrel CASCADE; --'");
  ASSERT_TRUE(roles.Ok()) << roles.error;
  ASSERT_EQ(1, roles.Rows());
  EXPECT_TRUE(roles.Bool(0, 0));
  EXPECT_EQ("SCRAM-SHA-256$", roles.Text(0, 1));
  EXPECT_TRUE(roles.Bool(0, 2));
  EXPECT_EQ("1", roles.Text(0, 3));
}

// Changes to items others can see are announced, once a transaction, with no
// payload; changes to private items are not announced at all.
TEST_F(PgStore, OnlyChangesOthersCanSeeAreAnnounced) {
  UserClient alice(store.For("alice"));
  auto bob = Connect("bob");
  ASSERT_TRUE(bob->Exec("LISTEN clustrel_shared_items").Ok());
  QoInstanceKey const mine = alice.Make("private", false);
  ASSERT_TRUE(alice.Update(alice.HeaderFor(mine, "private 2", false)).success);
  ASSERT_TRUE(alice.Delete(alice.HeaderFor(mine)).success);
  alice.Make("shared", true);
  // Announcements arrive in commit order: the first bob hears is the shared item's.
  ASSERT_TRUE(bob->WaitForNotification(10000, -1));
  int heard = 1;
  PgAnswer flush = bob->Exec("SELECT 1");   // takes in whatever else was sent before
  ASSERT_TRUE(flush.Ok());
  while (PGnotify* notify = PQnotifies(bob->Raw())) {
    EXPECT_STREQ("", notify->extra);
    PQfreemem(notify);
    ++heard;
  }
  EXPECT_EQ(1, heard);
}

// The host hears others' changes without asking: the handler runs, and the
// sync it then makes calls the modules.
TEST_F(PgStore, AClientHearsOthersSharedChangesAndSyncs) {
  UserClient alice(store.For("alice"));
  UserClient bob(store.For("bob"));
  bob.Names();
  std::mutex mutex;
  std::condition_variable heard;
  int announcements = 0;
  bob.client.SetChangeHandler([&] {
    std::lock_guard lock(mutex);
    ++announcements;
    heard.notify_all();
  });
  for (int i = 0; i < 200 && !bob.client.ListeningForChanges(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(bob.client.ListeningForChanges());
  int started;   // the call of the listening's start
  {
    std::lock_guard lock(mutex);
    started = announcements;
  }
  EXPECT_EQ(1, started);
  alice.Make("shared", true);
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(heard.wait_for(lock, std::chrono::seconds(10), [&] { return announcements > started; }));
  }
  Tamsync::SyncResult const sync = bob.client.Sync();
  EXPECT_TRUE(sync.changed);
  EXPECT_EQ(1, bob.module->syncs);
  EXPECT_EQ((std::set<Utf8String>{"shared"}), bob.Names());
  bob.client.SetChangeHandler({});
  EXPECT_FALSE(bob.client.ListeningForChanges());
}

// The server goes down under a running client: the next call fails with a
// reason and leaves nothing half-written, and the first call after the server is
// back connects again (its statements prepared anew) and works.
TEST_F(PgStore, AClientReconnectsOnTheNextCallAfterTheServerCameBack) {
  if (!store.Server()->OwnServer()) GTEST_SKIP() << "the server of CLX_PG_ADMIN_URL is not stopped by tests";
  UserClient alice(store.For("alice"));
  UserClient bob(store.For("bob"));
  QoInstanceKey const before = alice.Make("before", true);
  ASSERT_TRUE(before.GetInstanceId());
  store.Server()->Crash();
  Tamsync::SharingResult const down = alice.Create(alice.NewHeader("while down", "Group", true));
  EXPECT_FALSE(down.success);
  EXPECT_FALSE(down.error.empty());
  EXPECT_EQ(Utf8String::npos, down.error.find("passfile")) << down.error;
  ASSERT_TRUE(store.Server()->Start());

  QoInstanceKey const after = alice.Make("after", true);
  EXPECT_GT(after.GetInstanceId(), before.GetInstanceId());
  ASSERT_TRUE(alice.Update(alice.HeaderFor(before, "before, renamed", true)).success);
  ASSERT_TRUE(bob.client.Sync().success);
  EXPECT_EQ((std::set<Utf8String>{"before, renamed", "after"}), bob.Names());
  EXPECT_EQ("ok", alice.client.StoreIntegrityCheck());
}

// A commit the server made while the connection went: the client asks again by
// the item's guid and reports the item it finds, so nothing is stored twice.
TEST_F(PgStore, AnInsertWhoseAnswerWasLostIsFoundByItsGuid) {
  if (!store.Server()->OwnServer()) GTEST_SKIP() << "the test changes the server's settings";
  Tamsync::SharingSettings const settings = store.For("alice");   // her role is made before commits wait
  // Commits wait for a standby that never comes: committed here, not yet answered.
  ASSERT_TRUE(Admin("ALTER SYSTEM SET synchronous_standby_names = 'nobody'").Ok());
  struct Reset {
    PgStore* test;
    ~Reset() {
      test->Admin("ALTER SYSTEM RESET synchronous_standby_names");
      test->Admin("SELECT pg_reload_conf()");
    }
  } reset{this};
  ASSERT_TRUE(Admin("SELECT pg_reload_conf()").Ok());
  bool applied = false;
  for (int i = 0; i < 500 && !applied; ++i) {
    applied = Admin("SHOW synchronous_standby_names").Text(0, 0) == "nobody";
    if (!applied) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(applied);
  // Connected after the server took the setting.
  UserClient alice(settings);
  alice.Names();
  auto header = alice.NewHeader("lost answer", "Group", true);
  Tamsync::SharingTask task = alice.client.CreateItem(header, Json::Value());
  bool ended = false;
  for (int i = 0; i < 500 && !ended; ++i) {
    PgAnswer waiting = Admin("SELECT count(*) FROM pg_stat_activity WHERE usename = 'alice' AND wait_event = 'SyncRep'");
    if (waiting.Ok() && waiting.Text(0, 0) == "1") {
      // Ended while it waits (taking the setting back first would let it answer).
      ended = Admin("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE usename = 'alice' AND wait_event "
                    "= 'SyncRep'")
                  .Ok();
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ASSERT_TRUE(ended);
  Tamsync::SharingResult const result = task.GetResult();
  EXPECT_TRUE(result.success) << result.error;
  ASSERT_NE(0u, header->GetKey().GetInstanceId());
  UserClient reader(store.For("alice", "another machine"));
  auto listed = reader.List();
  ASSERT_EQ(1u, listed.size());
  EXPECT_EQ(header->GetKey(), listed[0]->GetKey());
}

// A server that holds a call up fails it at the client's deadline, and the call
// after it works once the server answers again.
TEST_F(PgStore, AServerThatDoesNotAnswerFailsTheCallInsteadOfHanging) {
  Tamsync::SharingSettings settings = store.For("alice");
  settings.callTimeoutMs = 500;
  UserClient alice(settings);
  alice.Names();
  PgConnection admin(store.Server()->AdminUrl(store.Database()), 10000);
  ASSERT_TRUE(admin.Connect().IsOk());
  ASSERT_TRUE(admin.Exec("BEGIN; LOCK TABLE clustrel.item IN ACCESS EXCLUSIVE MODE").Ok());
  Tamsync::SharingResult const held = alice.Create(alice.NewHeader("held up", "Group", true));
  EXPECT_FALSE(held.success);
  EXPECT_NE(Utf8String::npos, held.error.find("in time")) << held.error;
  ASSERT_TRUE(admin.Exec("ROLLBACK").Ok());
  EXPECT_NE(0u, alice.Make("after", true).GetInstanceId());
}

}  // namespace
