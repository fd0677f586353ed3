// A project keeps the IFC file it was imported from and the GlobalId of each
// element made from it: the file comes back byte for byte with its name, size
// and hash, each GlobalId finds its element through the index, a failed write
// leaves neither behind, and a project made before either was kept opens as
// one without a model.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "Host/Ifc/IfcImporter.h"
#include "Host/Ifc/IfcModelFile.h"
#include "Host/Ifc/IfcModelReader.h"
#include "Host/Ifc/IfcProjectFile.h"
#include "Host/KynPlatform/GlobalIdTable.h"
#include "Host/KynPlatform/ModelFileTable.h"
#include "Host/KynPlatform/SqliteDb.h"
#include "Host/Step/StepReader.h"
#include "Host/Util/Gzip.h"
#include "Host/Util/Sha256.h"
#include "IfcModelTexts.h"
#include "support/TextFile.h"

namespace {

using StepTexts::TempFile;

// Imports IFC files into project databases and checks that each project holds the packed source
// file and an index from GlobalId to element. The helpers work out the expected answers by other
// routes, from the aspects and from the STEP file itself, and ExpectModelKept compares them with
// what ModelFileTable and GlobalIdTable return. The tests around it cover deletion, a failure at
// each write in turn, a project that lacks both tables, and a larger sample file. GlobalIdTable
// has to be prepared before it can answer.
int64_t CountRows(SqliteDb& db, char const* table) {
  // The raw statement runs on the connection that db itself uses, so the mutex is held until the
  // statement is finalized.
  std::lock_guard lock(db.Mutex());
  sqlite3_stmt* statement = nullptr;
  std::string const sql = std::string("SELECT COUNT(*) FROM ") + table;
  // -1 is no possible count, so a missing table cannot pass for an empty one where 0 is expected.
  if (sqlite3_prepare_v2(db.GetConnection(), sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) return -1;
  int64_t const count = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : -1;
  sqlite3_finalize(statement);
  return count;
}

// The GlobalId each element's aspects carry, by element id: what the index must answer.
std::map<KynElementId, std::string> GlobalIdsOfAspects(SqliteDb& db) {
  // Elements without an aspect, or whose aspect has no GlobalId, get no entry; the location
  // assembly for parts without a storey is one of them.
  std::map<KynElementId, std::string> ids;
  for (KynElementId const id : db.Rows().AllIds())
    for (auto const& [aspectClass, properties] : db.GetAspects(id))
      if (properties["GlobalId"].isString()) ids[id] = properties["GlobalId"].asString();
  return ids;
}

// The GlobalIds the file gives its products (the first attribute of every IFCROOT entity that is kept).
std::set<std::string> GlobalIdsInFile(std::string const& path) {
  // Takes the first attribute of each instance that passes the reader's own type filter, without
  // asking whether it is a product. The set can therefore hold more than the index and serves only
  // to test membership.
  StepFile file;
  EXPECT_TRUE(StepReader::ReadFile(path.c_str(), IfcModelReader::IsKeptType, file).IsOk());
  std::set<std::string> ids;
  for (StepInstance const& instance : file.Instances())
    if (!file.Params(instance).empty()) ids.insert(std::string(file.Text(file.Params(instance)[0])));
  return ids;
}

// SQLite's plan of one of the connection's prepared statements, found by a part of its text.
std::string PlanOfPrepared(sqlite3* connection, std::string const& part) {
  // A null statement asks SQLite for the connection's first one. Only statements not yet finalized
  // are found, so the object that prepared the one sought must still be alive.
  for (sqlite3_stmt* prepared = sqlite3_next_stmt(connection, nullptr); prepared;
       prepared = sqlite3_next_stmt(connection, prepared)) {
    std::string const sql = sqlite3_sql(prepared);
    if (sql.find(part) == std::string::npos) continue;
    sqlite3_stmt* explain = nullptr;
    // The statement's parameters may stay unbound, since EXPLAIN QUERY PLAN describes the query
    // without running it.
    if (sqlite3_prepare_v2(connection, ("EXPLAIN QUERY PLAN " + sql).c_str(), -1, &explain, nullptr) != SQLITE_OK)
      return "cannot explain " + sql;
    std::string plan;
    while (sqlite3_step(explain) == SQLITE_ROW) plan += reinterpret_cast<char const*>(sqlite3_column_text(explain, 3)) + std::string("\n");
    sqlite3_finalize(explain);
    return plan;
  }
  // Returned in place of a plan; it lacks the index name the caller looks for, so the caller's
  // check fails and prints it.
  return "no prepared statement holds " + part;
}

// What the project keeps, and that each GlobalId of the aspects finds exactly its element.
void ExpectModelKept(SqliteDb& db, std::string const& modelPath) {
  std::string const bytes = ReadWholeFile(modelPath);
  StoredModelFile kept;
  ASSERT_EQ(ModelFileTable::Read(db, kept), KYNDB_STATUS_Success);
  EXPECT_EQ(kept.name, std::filesystem::path(modelPath).filename().string());
  EXPECT_EQ(kept.size, bytes.size());
  // The hash and the size describe the original bytes, not the packed data.
  EXPECT_EQ(kept.hash, Sha256::Of(bytes));
  EXPECT_EQ(kept.encoding, "gzip");
  EXPECT_LT(kept.data.size(), bytes.size()) << "kept packed";
  std::string unpacked;
  ASSERT_TRUE(Gzip::Unpack(kept.data, unpacked));
  // EXPECT_TRUE on the comparison keeps a mismatch from printing both files in full.
  EXPECT_TRUE(unpacked == bytes) << "the kept file differs from the one imported";

  std::map<KynElementId, std::string> const expected = GlobalIdsOfAspects(db);
  // With nothing expected, the comparisons and the loop below would pass without checking
  // anything.
  ASSERT_FALSE(expected.empty());
  GlobalIdTable table(db);
  ASSERT_TRUE(table.Prepare());
  std::vector<KynElementId> ids;
  std::vector<Utf8String> globalIds;
  // Fills two parallel lists: globalIds[i] belongs to ids[i].
  table.All(ids, globalIds);
  // Annotations carry no aspect, so the index holds more than the aspects say.
  std::map<KynElementId, std::string> listedWithAspect;
  std::set<std::string> const inFile = GlobalIdsInFile(modelPath);
  for (size_t i = 0; i < ids.size(); ++i) {
    EXPECT_TRUE(db.Elements().GetElement(ids[i])) << ids[i];
    EXPECT_TRUE(inFile.count(globalIds[i])) << globalIds[i];
    if (expected.count(ids[i])) listedWithAspect[ids[i]] = globalIds[i];
  }
  // Equality works both ways: an element missing from the index leaves a gap in the map, and a
  // wrong GlobalId changes a value.
  EXPECT_EQ(listedWithAspect, expected);
  EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
  for (auto const& [id, globalId] : expected) {
    SCOPED_TRACE(globalId);
    // Expects a list of exactly one, so a GlobalId shared by two elements fails.
    EXPECT_EQ(table.Find(globalId), std::vector<KynElementId>{id});
    EXPECT_EQ(table.GlobalIdOf(id), globalId);
  }
  EXPECT_TRUE(table.Find("no such GlobalId").empty());
  // Looks for the lookup statement that table keeps prepared, which is why this comes while table
  // is in scope.
  std::string const plan = PlanOfPrepared(db.GetConnection(), "WHERE GlobalId = ?1");
  // The lookup must go through the index. The text starts at INDEX so that a plan with a covering
  // index matches too, and a SCAN would mean walking the rows one by one.
  EXPECT_NE(plan.find("INDEX ElementByGlobalId"), std::string::npos) << plan;
  EXPECT_EQ(plan.find("SCAN"), std::string::npos) << plan;
}

// Writes the small model to a real file, because these tests compare bytes and names; each test
// creates the project file itself.
class IfcModelKeptTest : public ::testing::Test {
 protected:
  void SetUp() override { m_model.Write(IfcModelTexts::SmallModel()); }

  TempFile m_model{"kept-model.ifc"};
  TempFile m_project{"kept-model.kyn"};
};

TEST_F(IfcModelKeptTest, AnImportedProjectKeepsItsFileAndEachElementsGlobalId) {
  Json::Value description;
  HostStatus const created = IfcProjectFile::Create(m_model.c_str(), m_project.c_str(), {}, description);
  ASSERT_TRUE(created.IsOk()) << created.Message();
  // Opened read-only, so the kept file and the index must be readable without any write.
  std::unique_ptr<SqliteDb> db = SqliteDb::Open(m_project.c_str(), true);
  ASSERT_TRUE(db);
  ExpectModelKept(*db, m_model.Path());
  // The model's own products, each by its GlobalId: parts, assemblies, storeys and annotations.
  GlobalIdTable table(*db);
  ASSERT_TRUE(table.Prepare());
  for (char const* globalId : {"0wall", "0stair", "0flight", "0asm", "0st1", "0space", "0note"}) {
    SCOPED_TRACE(globalId);
    EXPECT_EQ(table.Find(globalId).size(), 1u);
  }
  EXPECT_TRUE(table.Find("0open").empty()) << "a skipped product has no element";
}

TEST_F(IfcModelKeptTest, DeletingAnElementDropsItsGlobalId) {
  Json::Value description;
  ASSERT_TRUE(IfcProjectFile::Create(m_model.c_str(), m_project.c_str(), {}, description).IsOk());
  std::unique_ptr<SqliteDb> db = SqliteDb::Open(m_project.c_str(), false);
  ASSERT_TRUE(db);
  GlobalIdTable table(*db);
  ASSERT_TRUE(table.Prepare());
  ASSERT_EQ(table.Find("0wall").size(), 1u);
  // The id is taken before the deletion, since afterwards the GlobalId no longer leads to it.
  KynElementId const wall = table.Find("0wall")[0];
  // The test does not touch the index itself: deleting the element has to be enough to drop its
  // row.
  ASSERT_EQ(db->Elements().Delete(*db->Elements().GetElement(wall)), KYNDB_STATUS_Success);
  ASSERT_EQ(db->SaveChanges("delete the wall"), KYNDB_STATUS_Success);
  EXPECT_TRUE(table.Find("0wall").empty());
  EXPECT_EQ(table.GlobalIdOf(wall), "");
  EXPECT_EQ(table.Find("0stair").size(), 1u) << "the others stay";
}

TEST_F(IfcModelKeptTest, AFailedWriteAnywhereLeavesNoModelAndNoGlobalIds) {
  IfcModel model;
  ASSERT_TRUE(IfcModelReader::ReadText(IfcModelTexts::SmallModel(), model).IsOk());
  StoredModelFile source;
  // Model and packed file are prepared once, outside the loop, so that each round repeats only the
  // import.
  ASSERT_TRUE(IfcModelFile::Pack(m_model.c_str(), source).IsOk());
  std::unique_ptr<SqliteDb> db = SqliteDb::Create(":memory:", NvGuid::Create());
  ASSERT_TRUE(db);
  int64_t const elementsBefore = CountRows(*db, "Element");
  bool imported = false;
  // Lets the first write fail, then the second, and so on, on one database. If an import makes 40
  // writes, rounds 1 to 40 fail and round 41 goes through. The limit of 1000 ends the loop if no
  // round ever succeeds.
  for (int nth = 1; nth < 1000 && !imported; ++nth) {
    SCOPED_TRACE("write " + std::to_string(nth) + " fails");
    db->FailWrites({.nth = nth});
    IfcImportStats stats;
    ReferenceProject project;
    HostStatus const status = IfcImporter::Import(model, *db, stats, project, &source);
    // No planned failure was met, so the import ran to its end. This is read before ClearFaults,
    // which also frees the checks and the next round from the fault.
    imported = db->PlannedFailures() == 0;
    db->ClearFaults();
    if (imported) {
      EXPECT_TRUE(status.IsOk()) << status.Message();
      break;
    }
    EXPECT_FALSE(status.IsOk());
    EXPECT_EQ(CountRows(*db, "Element"), elementsBefore);
    EXPECT_EQ(CountRows(*db, "ModelFile"), 0);
    EXPECT_EQ(CountRows(*db, "ElementGlobalId"), 0);
    EXPECT_EQ(db->IntegrityCheck(), "ok");
  }
  ASSERT_TRUE(imported) << "some run had no write left to fail";
  // The database that went through every failed round must now pass the same full check as a new
  // one.
  ExpectModelKept(*db, m_model.Path());
}

TEST_F(IfcModelKeptTest, AProjectWithoutTheTablesOpensAsOneWithoutAModel) {
  Json::Value description;
  ASSERT_TRUE(IfcProjectFile::Create(m_model.c_str(), m_project.c_str(), {}, description).IsOk());
  {
    // The file as a project made before the model was kept.
    std::unique_ptr<SqliteDb> db = SqliteDb::Open(m_project.c_str(), false);
    ASSERT_TRUE(db);
    // Declared after db, so the lock is released before the database is destroyed at the end of
    // the block.
    std::lock_guard lock(db->Mutex());
    ASSERT_EQ(db->AbandonChanges(), KYNDB_STATUS_Success);
    // SQLite refuses ROLLBACK when no transaction is open, so this relies on the connection
    // holding one. After it the drops commit by themselves and need no SaveChanges.
    ASSERT_EQ(sqlite3_exec(db->GetConnection(), "ROLLBACK; DROP TABLE ModelFile; DROP TABLE ElementGlobalId;", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
  }
  // Read once the block has closed the database, so the bytes include the dropped tables.
  std::string const before = ReadWholeFile(m_project.Path());
  for (bool readonly : {true, false}) {
    SCOPED_TRACE(readonly ? "read-only" : "read-write");
    std::unique_ptr<SqliteDb> db = SqliteDb::Open(m_project.c_str(), readonly);
    ASSERT_TRUE(db);
    StoredModelFile kept;
    EXPECT_EQ(ModelFileTable::Read(*db, kept), KYNDB_STATUS_NotFound);
    GlobalIdTable table(*db);
    EXPECT_FALSE(table.Prepare());
    EXPECT_TRUE(table.Find("0wall").empty());
    // Without its table an insert answers NotFound and leaves nothing to save.
    EXPECT_EQ(table.Insert(1, "0wall"), KYNDB_STATUS_NotFound);
    EXPECT_FALSE(db->HasPendingChanges());
  }
  EXPECT_TRUE(ReadWholeFile(m_project.Path()) == before) << "opening wrote to the file";

  std::unique_ptr<SqliteDb> db = SqliteDb::Open(m_project.c_str(), false);
  ASSERT_TRUE(db);
  // Deleting an element must also work in a project that has no index to clean up.
  KynElementId const part = description["assemblies"][0]["parts"][0].asUInt64();
  ASSERT_EQ(db->Elements().Delete(*db->Elements().GetElement(part)), KYNDB_STATUS_Success);
  EXPECT_EQ(db->SaveChanges("delete a part"), KYNDB_STATUS_Success);
  EXPECT_FALSE(db->Elements().GetElement(part));
}

TEST(IfcModelKeptSample, TheFzkHouseIsKeptByteForByteWithAStableHash) {
  std::string const dir = StepTexts::SharedDataDir();
  if (dir.empty()) GTEST_SKIP() << "no shared/data folder on this machine";
  std::string const model = dir + "/AC20-FZK-Haus.ifc";
  std::vector<std::string> hashes;
  for (char const* name : {"fzk-first.kyn", "fzk-second.kyn"}) {
    SCOPED_TRACE(name);
    TempFile const project(name);
    Json::Value description;
    HostStatus const created = IfcProjectFile::Create(model.c_str(), project.c_str(), {}, description);
    ASSERT_TRUE(created.IsOk()) << created.Message();
    std::unique_ptr<SqliteDb> db = SqliteDb::Open(project.c_str(), true);
    ASSERT_TRUE(db);
    ExpectModelKept(*db, model);
    StoredModelFile kept;
    // The last argument leaves out the packed bytes; name, size and hash are still read.
    ASSERT_EQ(ModelFileTable::Read(*db, kept, false), KYNDB_STATUS_Success);
    EXPECT_TRUE(kept.data.empty()) << "read without its data";
    hashes.push_back(kept.hash);
  }
  EXPECT_EQ(hashes[0], hashes[1]);
}

}  // namespace
