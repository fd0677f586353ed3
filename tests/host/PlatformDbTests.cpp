// The project file and its open change: create/open, save, abandon, history,
// persistence, read-only projects, a busy database.
#include <sqlite3.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "Clustrel/host/DateTime.h"
#include "Clustrel/host/QoSql.h"
#include "Host/KynPlatform/ElementTable.h"
#include "host/PlatformTestSupport.h"
#include "support/StoreState.h"

namespace {

// Any failure of stat counts as missing, not just an absent file.
bool FileExists(std::string const& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

// Returns 0 when the element could not be added, so tests that rely on the id check it first.
KynElementId AddAssembly(SqliteDb& db, char const* label = "A") {
  return AddElement(db, "ConstructionPlanning", "ConstructionAssembly", 0, label);
}

TEST(PlatformDb, CreateMakesRootSubjectSchemasAndStoresGuid) {
  auto db = SqliteDb::Create(":memory:", TestGuid());
  ASSERT_TRUE(db);
  EXPECT_EQ(db->QueryProjectGuid().ToString(), "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0");
  RefCountedCPtr<Subject> root = Subject::Get(*db, 1);
  ASSERT_TRUE(root);
  // The root subject has id 1, and a parent id of 0 means it has no parent.
  EXPECT_EQ(root->GetParentId(), 0u);
  for (char const* schema : {"SorkCore", "ConstructionPlanning", "voDesignData"})
    EXPECT_TRUE(db->Schemas().GetSchema(schema)) << schema;
  EXPECT_FALSE(db->IsReadonly());
  // Setting up the schemas and the root subject leaves neither a pending change nor a history row,
  // so the history starts with the first save.
  EXPECT_FALSE(db->HasPendingChanges());
  EXPECT_TRUE(db->ChangeHistory().empty());
  EXPECT_EQ(db->IntegrityCheck(), "ok");
}

TEST(PlatformDb, SaveRecordsHistoryAndAbandonDropsTheChange) {
  auto db = SqliteDb::Create(":memory:", TestGuid());
  ASSERT_TRUE(db);
  KynElementId const kept = AddAssembly(*db, "kept");
  ASSERT_NE(kept, 0u);
  EXPECT_TRUE(db->HasPendingChanges());
  ASSERT_EQ(db->SaveChanges("first"), KYNDB_STATUS_Success);
  EXPECT_FALSE(db->HasPendingChanges());

  KynElementId const dropped = AddAssembly(*db, "dropped");
  ASSERT_NE(dropped, 0u);
  ASSERT_TRUE(db->Elements().GetElement(dropped));   // cached while pending
  EXPECT_EQ(db->AbandonChanges(), KYNDB_STATUS_Success);
  EXPECT_FALSE(db->Elements().GetElement(dropped)) << "abandon must drop cached snapshots too";
  EXPECT_TRUE(db->Elements().GetElement(kept));
  EXPECT_FALSE(db->HasPendingChanges());

  // Nothing is pending after the abandon, yet the save succeeds and still writes its own history
  // row.
  ASSERT_EQ(db->SaveChanges("second"), KYNDB_STATUS_Success);
  auto history = db->ChangeHistory();
  ASSERT_EQ(history.size(), 2u);
  EXPECT_EQ(history[0].description, "first");
  EXPECT_EQ(history[1].description, "second");
  EXPECT_LT(history[0].id, history[1].id);
  DateTime time;
  // FromString gives 0 when the stored text could be read as a time.
  EXPECT_EQ(DateTime::FromString(time, history[0].time.c_str()), 0) << history[0].time;
  // Counts the two calls of SaveChanges; the abandon between them adds nothing.
  EXPECT_EQ(db->SaveAttempts(), 2);
}

// The element deleted is the newest one, which is the case where taking the highest id in use plus
// one would hand out the same id again.
TEST(PlatformDb, IdsAscendAndAreNotReusedAfterDelete) {
  auto db = SqliteDb::Create(":memory:", TestGuid());
  ASSERT_TRUE(db);
  KynElementId const a = AddAssembly(*db);
  KynElementId const b = AddAssembly(*db);
  EXPECT_GT(b, a);
  ASSERT_EQ(db->Elements().GetElement(b)->Delete(), KYNDB_STATUS_Success);
  KynElementId const c = AddAssembly(*db);
  EXPECT_GT(c, b) << "a deleted id must never name a new element";
}

TEST(PlatformDb, SavedChangesSurviveReopenAndUnsavedOnesDoNot) {
  TempProjectPath path;
  // Declared outside the block because the ids are needed after the first connection has closed.
  KynElementId saved = 0, unsaved = 0;
  KynClassId prefabId = 0;
  {
    auto db = SqliteDb::Create(path.c_str(), TestGuid());
    ASSERT_TRUE(db);
    prefabId = db->Schemas().GetClassId("ConstructionPlanning", "PrefabAssembly");
    saved = AddAssembly(*db, "saved");
    ASSERT_EQ(db->SaveChanges("add"), KYNDB_STATUS_Success);
    unsaved = AddAssembly(*db, "unsaved");
    ASSERT_NE(unsaved, 0u);
  }   // closing abandons what is not saved
  EXPECT_TRUE(SqliteDb::IsProjectFile(path.c_str()));
  // Starts at -1, so the Success seen below must have been written by Open.
  KynDbStatus status = -1;
  auto db = SqliteDb::Open(path.c_str(), false, &status);
  ASSERT_TRUE(db);
  EXPECT_EQ(status, KYNDB_STATUS_Success);
  EXPECT_EQ(db->QueryProjectGuid(), TestGuid());
  ASSERT_TRUE(db->Elements().GetElement(saved));
  EXPECT_EQ(db->Elements().GetElement(saved)->GetUserLabel(), "saved");
  EXPECT_FALSE(db->Elements().GetElement(unsaved));
  EXPECT_EQ(db->Schemas().GetClassId("ConstructionPlanning", "PrefabAssembly"), prefabId)
      << "class ids are stored, not renumbered on open";
  // One save gives one row. Neither the abandoned change nor the opening itself left another.
  EXPECT_EQ(db->ChangeHistory().size(), 1u);
  EXPECT_EQ(db->GetPath(), path.str());
}

TEST(PlatformDb, ClassIdsAreStableAcrossReopenAfterAddingClasses) {
  TempProjectPath path;
  KynClassId added = 0;
  std::vector<std::pair<Utf8String, KynClassId>> before;
  {
    auto db = SqliteDb::Create(path.c_str(), TestGuid());
    ASSERT_TRUE(db);
    added = db->EnsureClass("ConstructionPlanning", "PipeAssembly", "ConstructionPlanning:ConstructionAssembly",
                            "Pipe Assembly");
    ASSERT_NE(added, 0u);
    // An existing class is found by schema and name alone, so the missing base and the empty label
    // here do not matter.
    EXPECT_EQ(db->EnsureClass("ConstructionPlanning", "PipeAssembly", nullptr, ""), added) << "ensure finds it";
    // Without this save the new class would be abandoned when the database closes.
    ASSERT_EQ(db->SaveChanges("class"), KYNDB_STATUS_Success);
    // Names and ids are copied out, because the class objects belong to the connection that is
    // about to close.
    for (QoSchema const* schema : db->Schemas().GetSchemas())
      for (QoClass const* cls : schema->GetClasses()) before.emplace_back(cls->GetFullName(), cls->GetId());
  }
  // Opened read-only, where classes cannot be added, so the ids found below must come from the
  // file.
  auto db = SqliteDb::Open(path.c_str(), true);
  ASSERT_TRUE(db);
  for (auto const& [name, id] : before) {
    QoClass const* cls = db->Schemas().GetClass(id);
    ASSERT_TRUE(cls) << name;
    EXPECT_EQ(cls->GetFullName(), name);
  }
  QoClass const* pipe = db->Schemas().GetClass(added);
  ASSERT_TRUE(pipe);
  // The link to the base class has to survive the reopening too, not only the id and the name.
  EXPECT_TRUE(pipe->Is(*db->Schemas().GetClass("ConstructionPlanning", "ConstructionAssembly")));
}

TEST(PlatformDb, AbandonForgetsClassesAddedInTheChange) {
  auto db = SqliteDb::Create(":memory:", TestGuid());
  ASSERT_TRUE(db);
  // Fetched before the abandon and read after it, to show that the schemas can be rolled back
  // without destroying objects callers still hold.
  QoClass const* assembly = db->Schemas().GetClass("ConstructionPlanning", "ConstructionAssembly");
  KynClassId const added = db->EnsureClass("ConstructionPlanning", "Temporary", nullptr, "Temporary");
  ASSERT_NE(added, 0u);
  // A property added in the same change must go together with its class.
  db->EnsureProperty(added, "Size", "Size", "double");
  ASSERT_TRUE(db->Schemas().GetClass(added));
  EXPECT_EQ(db->Schemas().GetClass(added)->GetProperties().size(), 1u);
  db->AbandonChanges();
  EXPECT_FALSE(db->Schemas().GetClass(added));
  EXPECT_EQ(db->Schemas().GetClassId("ConstructionPlanning", "Temporary"), 0u);
  EXPECT_EQ(assembly->GetName(), "ConstructionAssembly") << "objects handed out earlier stay readable";
  // Both calls name a base that does not exist. Since an existing class would be found, the 0 from
  // the second also shows that the first refusal left no class behind.
  EXPECT_NE(db->EnsureClass("ConstructionPlanning", "Temporary", "ConstructionPlanning:NoSuchBase", "x"), added);
  EXPECT_EQ(db->EnsureClass("ConstructionPlanning", "Temporary", "ConstructionPlanning:NoSuchBase", "x"), 0u)
      << "an unknown base is refused";
  // The classes that were there before the change can still be used after the rollback.
  EXPECT_NE(AddElement(*db, "ConstructionPlanning", "ConstructionAssembly"), 0u);
}

// The check keeps its statement from one call to the next: damage done after
// the first check is found, and found again by the next.
TEST(PlatformDb, IntegrityCheckFindsDamageDoneAfterItsFirstRun) {
  auto db = SqliteDb::Create(":memory:", TestGuid());
  ASSERT_TRUE(db);
  ASSERT_NE(AddAssembly(*db), 0u);
  ASSERT_EQ(0, db->SaveChanges("assembly"));
  EXPECT_EQ("ok", db->IntegrityCheck());
  // Done only after a check has passed, so the kept statement has already run once on a sound
  // database.
  ASSERT_EQ(SQLITE_OK, DamageElementByClassIndex(*db));
  std::string const damaged = db->IntegrityCheck().c_str();
  EXPECT_NE(std::string::npos, damaged.find("missing from index ElementByClass")) << damaged;
  // The full text must come back a second time. A statement that was not reset would go on from
  // where the last call stopped.
  EXPECT_EQ(damaged, std::string(db->IntegrityCheck().c_str()));
}

// A project kept in memory opens from what another connection copied there and,
// once closed, holds what was saved in it and nothing that was not.
TEST(PlatformDb, ProjectInMemoryOpensFromACopyAndKeepsOnlyWhatWasSaved) {
  // OpenInMemory turns this into "file:/" + name + "?vfs=memdb", and the test builds the same
  // string for its own connection.
  char const* const name = "clx-test-memory-project";
  TempProjectPath path;
  KynElementId fromFile = 0, saved = 0, unsaved = 0;
  {
    auto db = SqliteDb::Create(path.c_str(), TestGuid());
    ASSERT_TRUE(db);
    fromFile = AddAssembly(*db, "from the file");
    ASSERT_EQ(db->SaveChanges("add"), KYNDB_STATUS_Success);
  }
  sqlite3* keeper = nullptr;   // holds the database in memory between the openings
  // With SQLite's memdb, a name that starts with a slash is shared by the connections of one
  // process, and the database lasts as long as one of them is open.
  ASSERT_EQ(SQLITE_OK, sqlite3_open_v2((std::string("file:/") + name + "?vfs=memdb").c_str(), &keeper,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI, nullptr));
  KynDbStatus status = KYNDB_STATUS_Success;
  // The keeper has made the database but no tables, so the name exists and still holds no project.
  EXPECT_FALSE(SqliteDb::OpenInMemory(name, &status)) << "an empty database is no project";
  EXPECT_EQ(KYNDB_STATUS_NotFound, status);
  EXPECT_FALSE(SqliteDb::OpenInMemory("clx-test-memory-nothing"));

  {
    sqlite3* file = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open_v2(path.c_str(), &file, SQLITE_OPEN_READWRITE, nullptr));
    // The backup copies the header too, including the mark for write-ahead logging. That mode
    // needs shared memory, which memdb does not offer, so the file is switched to a rollback
    // journal first.
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(file, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr));
    // The destination comes first: the pages go from the file into the keeper's database.
    sqlite3_backup* backup = sqlite3_backup_init(keeper, "main", file, "main");
    ASSERT_TRUE(backup);
    // With -1 all pages are copied in one step, so the answer is DONE at once.
    EXPECT_EQ(SQLITE_DONE, sqlite3_backup_step(backup, -1));
    EXPECT_EQ(SQLITE_OK, sqlite3_backup_finish(backup));
    sqlite3_close(file);
  }
  {
    auto db = SqliteDb::OpenInMemory(name, &status);
    ASSERT_TRUE(db);
    EXPECT_EQ(KYNDB_STATUS_Success, status);
    EXPECT_EQ(db->QueryProjectGuid(), TestGuid());
    ASSERT_TRUE(db->Elements().GetElement(fromFile));
    saved = AddAssembly(*db, "saved");
    ASSERT_EQ(db->SaveChanges("add in memory"), KYNDB_STATUS_Success);
    unsaved = AddAssembly(*db, "unsaved");
    ASSERT_NE(unsaved, 0u);
    EXPECT_TRUE(db->HasPendingChanges());
  }   // closing abandons what is not saved
  auto db = SqliteDb::OpenInMemory(name);
  ASSERT_TRUE(db);
  EXPECT_TRUE(db->Elements().GetElement(fromFile));
  ASSERT_TRUE(db->Elements().GetElement(saved));
  EXPECT_EQ("saved", db->Elements().GetElement(saved)->GetUserLabel());
  EXPECT_FALSE(db->Elements().GetElement(unsaved));
  // One row came with the copied file and one from the save in memory; the abandoned change has
  // none.
  EXPECT_EQ(2u, db->ChangeHistory().size());
  EXPECT_EQ("ok", db->IntegrityCheck());
  EXPECT_EQ(std::string("file:/") + name + "?vfs=memdb", db->GetPath());
  // Had the name been opened as an ordinary path, a file would have appeared at the root of the
  // file system.
  EXPECT_FALSE(FileExists(std::string("/") + name)) << "nothing is written to disk";
  // Closed before the keeper, whose own closing then ends the last connection and frees the
  // database.
  db.reset();
  sqlite3_close(keeper);
}

TEST(PlatformDb, OpenOfMissingPathCreatesNothing) {
  TempProjectPath path;
  // Starts as a success, so the failure seen below must have been written by Open.
  KynDbStatus status = 0;
  EXPECT_FALSE(SqliteDb::Open(path.c_str(), false, &status));
  EXPECT_NE(status, KYNDB_STATUS_Success);
  EXPECT_FALSE(FileExists(path.str()));
  // Asking whether a path is a project must not create the file either, hence the second look at
  // the disk.
  EXPECT_FALSE(SqliteDb::IsProjectFile(path.c_str()));
  EXPECT_FALSE(FileExists(path.str()));
}

// Covers two kinds of foreign file: a valid database with other tables, and one that is no
// database at all.
TEST(PlatformDb, CreateRefusesAnExistingFileAndOpenRefusesANonProject) {
  TempProjectPath path;
  {
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    // Creating a table makes SQLite write the file. A database that is only opened leaves it
    // empty.
    ASSERT_EQ(sqlite3_exec(other, "CREATE TABLE Unrelated(x)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
  }
  KynDbStatus status = 0;
  EXPECT_FALSE(SqliteDb::Create(path.c_str(), TestGuid(), &status));
  EXPECT_NE(status, KYNDB_STATUS_Success);
  // Reset so that the failure from Create cannot pass for one from Open.
  status = 0;
  EXPECT_FALSE(SqliteDb::Open(path.c_str(), false, &status));
  EXPECT_NE(status, KYNDB_STATUS_Success);
  EXPECT_FALSE(SqliteDb::IsProjectFile(path.c_str()));

  TempProjectPath text;
  FILE* file = fopen(text.c_str(), "w");
  ASSERT_TRUE(file);
  fputs("not a database, just text that is long enough to have a header of sorts\n", file);
  fclose(file);
  EXPECT_FALSE(SqliteDb::IsProjectFile(text.c_str()));
  EXPECT_FALSE(SqliteDb::Open(text.c_str(), true));
}

TEST(PlatformDb, ReadOnlyProjectRefusesEveryWrite) {
  TempProjectPath path;
  // Kept outside the block, since the elements are made by a writable connection and looked up by
  // a read-only one.
  KynElementId assembly = 0, part = 0;
  {
    auto db = SqliteDb::Create(path.c_str(), TestGuid());
    ASSERT_TRUE(db);
    assembly = AddAssembly(*db);
    part = AddElement(*db, "ConstructionPlanning", "ConstructionPart", assembly);
    ASSERT_EQ(db->SaveChanges("setup"), KYNDB_STATUS_Success);
  }
  auto db = SqliteDb::Open(path.c_str(), true);
  ASSERT_TRUE(db);
  EXPECT_TRUE(db->IsReadonly());
  KynElementCPtr stored = db->Elements().GetElement(assembly);
  ASSERT_TRUE(stored);

  KynDbStatus status = 0;
  // Building an element in memory is allowed on a read-only project; the refusal comes at the
  // insert.
  KynElementPtr fresh = NewElement(*db, "ConstructionPlanning", "ConstructionPart");
  EXPECT_FALSE(db->Elements().Insert(*fresh, &status));
  EXPECT_EQ(status, KYNDB_STATUS_ReadOnly);
  // The same holds for an edit: the copy can be changed freely, and only Update is refused.
  KynElementPtr edit = stored->CopyForEdit();
  edit->SetUserLabel("changed");
  status = 0;
  EXPECT_FALSE(db->Elements().Update(*edit, &status));
  EXPECT_EQ(status, KYNDB_STATUS_ReadOnly);
  EXPECT_EQ(stored->Delete(), KYNDB_STATUS_ReadOnly);
  EXPECT_EQ(ElementGroupsMembers::Insert(*stored, *db->Elements().GetElement(part), 1), KYNDB_STATUS_ReadOnly);
  EXPECT_EQ(db->InsertAspect(part, db->Schemas().GetClassId("voDesignData", "ConstructionPartInfo"),
                             Json::Value(Json::objectValue)),
            KYNDB_STATUS_ReadOnly);
  // EnsureClass reports no status, so its refusal shows as the id 0.
  EXPECT_EQ(db->EnsureClass("ConstructionPlanning", "Another", nullptr, "x"), 0u);
  // Refused even though nothing is pending, while abandoning succeeds because it has nothing to
  // write.
  EXPECT_EQ(db->SaveChanges("nothing"), KYNDB_STATUS_ReadOnly);
  EXPECT_EQ(db->AbandonChanges(), KYNDB_STATUS_Success);
  // The label set on the copy never reached the stored element.
  EXPECT_EQ(db->Elements().GetElement(assembly)->GetUserLabel(), "A");
  EXPECT_TRUE(db->Elements().GetElement(part));
}

// Another connection holds the write lock, as another process would.
TEST(PlatformDb, BusyDatabaseRefusesSaveAndWritesUntilReleased) {
  TempProjectPath path;
  auto db = SqliteDb::Create(path.c_str(), TestGuid());
  ASSERT_TRUE(db);
  ASSERT_NE(AddAssembly(*db, "before"), 0u);
  // Saved first, so this connection holds no write lock when the other one asks for it.
  ASSERT_EQ(db->SaveChanges("before"), KYNDB_STATUS_Success);

  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
  // Takes the write lock at once, without having to write anything.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_NE(db->SaveChanges("while busy"), KYNDB_STATUS_Success);
  KynDbStatus status = 0;
  KynElementPtr fresh = NewElement(*db, "ConstructionPlanning", "ConstructionAssembly");
  EXPECT_FALSE(db->Elements().Insert(*fresh, &status));
  EXPECT_EQ(status, KYNDB_STATUS_Busy);
  // Ends the other transaction, which changed nothing, and so releases the lock.
  ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);

  // The same connection is used again without being reopened, so a refusal must leave it in
  // working order.
  KynElementId const after = AddAssembly(*db, "after");
  ASSERT_NE(after, 0u);
  EXPECT_EQ(db->SaveChanges("after"), KYNDB_STATUS_Success);
  auto history = db->ChangeHistory();
  ASSERT_EQ(history.size(), 2u) << "the refused save left no history row";
  EXPECT_EQ(history[1].description, "after");

  // The other connection sees the saved change.
  sqlite3_stmt* count = nullptr;
  // Another connection sees only committed rows, so a count of 1 shows that the save reached the
  // file.
  ASSERT_EQ(sqlite3_prepare_v2(other, "SELECT COUNT(*) FROM Element WHERE UserLabel = 'after'", -1, &count, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_step(count), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(count, 0), 1);
  // Must come before the close, which SQLite refuses while a statement is still open.
  sqlite3_finalize(count);
  sqlite3_close(other);
}

// A write computed from what the open change read before another connection
// committed could undo that commit: it is refused once, and the change reads the
// new state from then on.
TEST(PlatformDb, WritesAfterAnotherConnectionCommittedSeeItsRows) {
  TempProjectPath path;
  auto db = SqliteDb::Create(path.c_str(), TestGuid());
  ASSERT_TRUE(db);
  ASSERT_TRUE(db->Elements().GetElement(1));   // the open change has read the file
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
  // No transaction was begun here, so the update is committed by the time the call returns.
  ASSERT_EQ(sqlite3_exec(other, "UPDATE Element SET UserLabel = 'renamed elsewhere' WHERE Id = 1", nullptr, nullptr,
                         nullptr),
            SQLITE_OK);
  sqlite3_close(other);
  KynElementPtr stale = db->Elements().GetElement(1)->CopyForEdit();
  EXPECT_NE(stale->GetUserLabel(), "renamed elsewhere") << "the open change still reads the state it began on";
  KynDbStatus status = KYNDB_STATUS_Success;
  // The copy still carries the old label, and writing it would undo the rename. The refusal also
  // moves the open change forward, so the read that follows sees the new label.
  EXPECT_FALSE(db->Elements().Update(*stale, &status));
  EXPECT_EQ(status, KYNDB_STATUS_Busy);
  EXPECT_EQ(db->Elements().GetElement(1)->GetUserLabel(), "renamed elsewhere");
  ASSERT_NE(AddAssembly(*db), 0u) << "the refusal moved the change onto the new state";
  EXPECT_EQ(db->SaveChanges("after other"), KYNDB_STATUS_Success);
  // Read again after the save, to show that saving did not bring the old label back.
  EXPECT_EQ(db->Elements().GetElement(1)->GetUserLabel(), "renamed elsewhere");
}

// Host threads (the CPU pool, the presentation engine) share one database.
TEST(PlatformDb, ThreadsSharingTheDatabaseSeeEachOthersWrites) {
  auto db = SqliteDb::Create(":memory:", TestGuid());
  ASSERT_TRUE(db);
  KynElementId const group = AddElement(*db, "ConstructionPlanning", "CustomGroup");
  // Four threads with 150 parts each should leave 600 members in the group.
  constexpr int Threads = 4, PerThread = 150;
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < Threads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < PerThread; ++i) {
        // Every thread adds its own parts but links them to the one shared group, so both separate
        // and common rows are written at the same time.
        KynElementId const id = AddElement(*db, "ConstructionPlanning", "ConstructionPart", 0, "p");
        KynElementCPtr part = db->Elements().GetElement(id);
        KynElementCPtr g = db->Elements().GetElement(group);
        // Failures are counted, so a thread goes on to its last part and the test reports one
        // total.
        if (!part || !g || ElementGroupsMembers::Insert(*g, *part, i) != KYNDB_STATUS_Success) ++failures;
      }
    });
  }
  // Joined before the counter and the members are read, and before the database goes out of scope.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  // A lost write would show here as fewer than 600 even if no call had reported a failure.
  EXPECT_EQ(ElementGroupsMembers::QueryMembers(*db->Elements().GetElement(group)).size(), size_t(Threads * PerThread));
  EXPECT_EQ(db->SaveChanges("threads"), KYNDB_STATUS_Success);
  EXPECT_EQ(db->IntegrityCheck(), "ok");
}

// A project connection has no lock of SQLite's own, so every way to reach it
// must wait while another thread holds the database's mutex.
TEST(PlatformDb, EveryUseOfTheConnectionWaitsWhileAnotherThreadHoldsTheMutex) {
  auto db = SqliteDb::Create(":memory:", TestGuid());
  ASSERT_TRUE(db);
  // SQLite gives null for a connection opened without its own mutex, so calls on it are not put in
  // order by the library.
  EXPECT_EQ(sqlite3_db_mutex(db->GetConnection()), nullptr);
  KynElementId const group = AddElement(*db, "ConstructionPlanning", "CustomGroup");
  KynElementId const part = AddElement(*db, "ConstructionPlanning", "ConstructionPart", 0, "p");
  ASSERT_EQ(db->SaveChanges("start"), KYNDB_STATUS_Success);
  QoSqlStatement query;
  ASSERT_EQ(query.Prepare(*db, "SELECT Element.QoInstanceId FROM sork.Element"), QoSqlStatus::Success);
  // Stepped to a row now, so that the "query value" use has a value to read.
  ASSERT_EQ(query.Step(), DbResult::BE_SQLITE_ROW);
  // Optional, so that one of the uses can end the statement from the other thread with reset().
  std::optional<QoSqlStatement> ending(std::in_place);
  ASSERT_EQ(ending->Prepare(*db, "SELECT Element.QoInstanceId FROM sork.Element"), QoSqlStatus::Success);
  // Looked up beforehand, so that the use of it below makes only the one call it is named for.
  KynClassId const partClass = db->Elements().GetElement(part)->GetClassId();

  struct Use {
    char const* name;
    std::function<void()> call;
  };
  // The order matters for the first two: the value must be read before the step moves the query
  // off its row. Each use runs once, so the statement that is ended is not needed again.
  std::vector<Use> const uses = {
      {"query value", [&] { query.GetValue(0); }},
      {"query step", [&] { query.Step(); }},
      {"query statement ended", [&] { ending.reset(); }},
      {"element read", [&] { db->Elements().GetElement(part); }},
      {"rows of a class", [&] { db->Rows().OfClass(partClass); }},
      {"member links", [&] { ElementGroupsMembers::QueryMembers(*db->Elements().GetElement(group)); }},
      {"write and save", [&] { AddElement(*db, "ConstructionPlanning", "ConstructionPart", 0, "q"); db->SaveChanges("q"); }},
      {"pending changes", [&] { db->HasPendingChanges(); }},
      {"refresh", [&] { db->RefreshView(); }},
  };
  for (Use const& use : uses) {
    SCOPED_TRACE(use.name);
    // A unique_lock, because it must be released before the end of the loop body.
    std::unique_lock held(db->Mutex());
    db->ElementData().DropSnapshots();   // so that reading an element reaches the connection
    // Made anew for each use, so that one finished earlier cannot be taken for this one.
    std::atomic<bool> done{false};
    std::thread other([&] {
      use.call();
      done = true;
    });
    // Long enough for an unlocked call to finish; a locked one waits for the release.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Still false after 50 ms, so the call is waiting. A use that reached the connection without
    // the mutex would normally have finished by now.
    EXPECT_FALSE(done.load());
    // Must come before the join, or this thread would wait for one that is itself waiting for the
    // mutex.
    held.unlock();
    other.join();
    // Shows that the use was only held up and did finish once the mutex was free.
    EXPECT_TRUE(done.load());
  }
  EXPECT_EQ(db->IntegrityCheck(), "ok");
}

}  // namespace
