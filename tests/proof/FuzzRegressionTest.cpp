// The fuzz targets' inputs replayed through the same harness as the fuzzers:
// every seed of every corpus, and every input a fuzz run found a fault with
// (fuzz/regressions/<target>/), each named after what broke.
#include <gtest/gtest.h>

#include <filesystem>

#include "Clustrel/host/QoPresentation.h"
#include "proof/fuzzing/FuzzHarness.h"
#include "proof/fuzzing/FuzzProject.h"
#include "support/StoreState.h"
#include "support/TextFile.h"

namespace {

std::filesystem::path const FuzzDirectory = std::filesystem::path(CLX_SOURCE_DIR) / "fuzz";

std::string RunTarget(char const* targetName, std::string const& input) {
  FuzzHarness::Target const* target = FuzzHarness::FindTarget(targetName);
  if (!target) return std::string("no fuzz target ") + targetName;
  return target->run(reinterpret_cast<uint8_t const*>(input.data()), input.size());
}

// One saved input of fuzz/regressions/<target>/<file>.
std::string RunRegression(char const* target, char const* file) {
  std::filesystem::path const path = FuzzDirectory / "regressions" / target / file;
  if (!std::filesystem::exists(path)) return "missing " + path.string();
  return RunTarget(target, ReadWholeFile(path));
}

TEST(FuzzSeeds, EverySeedKeepsItsTargetsChecks) {
  for (FuzzHarness::Target const& target : FuzzHarness::Targets()) {
    std::filesystem::path const corpus = FuzzDirectory / "corpus" / target.name;
    size_t seeds = 0;
    for (auto const& entry : std::filesystem::directory_iterator(corpus)) {
      SCOPED_TRACE(entry.path().string());
      EXPECT_EQ("", RunTarget(target.name, ReadWholeFile(entry.path())));
      ++seeds;
    }
    EXPECT_GT(seeds, 0u) << "no seeds for " << target.name;
  }
}

// What the messages target relies on: every input starts from the same
// project, and after the session closed it the project is read back as it was
// saved, a pending change gone; the dumps tell a saved change apart.
TEST(FuzzProjectInMemory, EachCopyStartsAfreshAndIsReadBackAsSaved) {
  char const* const name = "clx-fuzz-test-copy";
  ASSERT_TRUE(FuzzProject::CopyToMemory(name));
  std::string const fresh = FuzzProject::MemoryImage(name);
  ASSERT_FALSE(fresh.empty());
  KynElementId const walls = FuzzProject::KnownIds().walls;
  auto relabel = [walls](SqliteDb& db, char const* label) {
    KynElementPtr copy = db.Elements().GetElement(walls)->CopyForEdit();
    copy->SetUserLabel(label);
    return db.Elements().Update(*copy, nullptr).IsValid();
  };
  std::string saved;
  {
    std::unique_ptr<SqliteDb> db = SqliteDb::OpenInMemory(name);
    ASSERT_TRUE(db);
    EXPECT_TRUE(fresh == FuzzProject::ImageOf(*db));
    EXPECT_FALSE(FuzzProject::CopyToMemory(name)) << "no copy over a project that is open";
    ASSERT_TRUE(relabel(*db, "saved"));
    ASSERT_EQ(0, db->SaveChanges("relabel"));
    saved = FuzzProject::ImageOf(*db);
    ASSERT_TRUE(relabel(*db, "pending"));
  }
  EXPECT_TRUE(saved == FuzzProject::MemoryImage(name)) << "read back after closing: the image saved";
  EXPECT_FALSE(fresh == saved);
  std::string const savedDump = FuzzProject::DumpImage(saved);
  EXPECT_NE(FuzzProject::DumpImage(fresh), savedDump);
  EXPECT_NE(std::string::npos, savedDump.find("|saved|"));
  EXPECT_EQ(std::string::npos, savedDump.find("|pending|"));

  // A copy bumps the schema cookie in the header, so a new one equals the first in its rows.
  ASSERT_TRUE(FuzzProject::CopyToMemory(name));
  EXPECT_EQ(FuzzProject::DumpImage(fresh), FuzzProject::DumpImage(FuzzProject::MemoryImage(name)))
      << "a new copy forgets what the last input saved";
}

// The next input reuses the connection the session hands back on closing: it
// is restored to the project, forgetting the saved change, the pending one, a
// new element with its id and the snapshots read before, and takes writes
// again; without a connection there is nothing to keep.
TEST(FuzzProjectInMemory, AKeptConnectionIsRestoredToTheProject) {
  char const* const name = "clx-fuzz-test-kept";
  KynElementId const walls = FuzzProject::KnownIds().walls;
  auto relabel = [walls](SqliteDb& db, char const* label) {
    KynElementPtr copy = db.Elements().GetElement(walls)->CopyForEdit();
    copy->SetUserLabel(label);
    return db.Elements().Update(*copy, nullptr).IsValid();
  };
  auto label = [walls](SqliteDb& db) { return std::string(db.Elements().GetElement(walls)->GetUserLabel().c_str()); };
  std::unique_ptr<SqliteDb> first = FuzzProject::FreshProject(name);
  ASSERT_TRUE(first);
  std::string const freshDump = DumpDatabase(*first);
  std::string const freshLabel = label(*first);
  int64_t const freshVersion = FuzzProject::MemoryDataVersion(name);
  ASSERT_TRUE(relabel(*first, "saved"));
  ASSERT_EQ(0, first->SaveChanges("relabel"));
  int64_t const savedVersion = FuzzProject::MemoryDataVersion(name);
  EXPECT_NE(freshVersion, savedVersion) << "a save moves the data version";
  ASSERT_TRUE(relabel(*first, "pending"));
  EXPECT_TRUE(FuzzProject::HoldsWrite(*first));

  FuzzProject::Session& session = FuzzProject::TheSession();
  SqliteDb* const connection = first.get();
  session.host.OpenProject(std::move(first));
  ASSERT_EQ(connection, session.host.Project());
  std::unique_ptr<SqliteDb> closed = session.host.CloseProjectKeepingDb();
  EXPECT_EQ(nullptr, session.host.Project());
  ASSERT_EQ(connection, closed.get()) << "the session hands back the connection it was given";
  EXPECT_FALSE(closed->HasPendingChanges());
  EXPECT_FALSE(FuzzProject::HoldsWrite(*closed));
  EXPECT_EQ(savedVersion, FuzzProject::MemoryDataVersion(name)) << "closing saves nothing";
  EXPECT_EQ("saved", label(*closed)) << "the pending change abandoned, the saved one kept";
  EXPECT_EQ(nullptr, session.host.CloseProjectKeepingDb()) << "nothing open: nothing handed back";
  FuzzProject::KeepProject(name, std::move(closed));

  std::unique_ptr<SqliteDb> second = FuzzProject::FreshProject(name);
  ASSERT_EQ(connection, second.get()) << "the kept connection, not a new one";
  EXPECT_EQ(freshLabel, label(*second)) << "no snapshot of the saved label is left";
  EXPECT_EQ(freshDump, DumpDatabase(*second));
  EXPECT_TRUE(relabel(*second, "again"));
  // A new element moves Element's id sequence, which is restored with the rows.
  KynElement::Data added = second->Elements().GetElement(walls)->GetData();
  added.id = 0;
  added.code = KynCode();
  KynElementId const addedId = second->InsertElementData(added);
  ASSERT_NE(0u, addedId);
  EXPECT_EQ(0, second->SaveChanges("relabel again"));

  EXPECT_TRUE(FuzzProject::KeepProject(name, std::move(second)));
  std::unique_ptr<SqliteDb> third = FuzzProject::FreshProject(name);
  ASSERT_EQ(connection, third.get());
  EXPECT_EQ(freshLabel, label(*third));
  EXPECT_EQ(freshDump, DumpDatabase(*third));
  EXPECT_EQ("ok", std::string(third->IntegrityCheck().c_str()));
  EXPECT_EQ(addedId, third->InsertElementData(added)) << "the next element gets the id it got in a fresh copy";
  EXPECT_FALSE(FuzzProject::KeepProject(name, nullptr));
}

TEST(FuzzSeeds, MessageTypesAreTheLibrarysAndTheSessionsOwn) {
  std::vector<std::string> const& types = FuzzHarness::MessageTypes();
  ASSERT_EQ(45u + 6u, types.size());
  EXPECT_EQ("Clx.Query.AddAdvancedQuery", types.front());
  EXPECT_EQ("Host.Sync", types.back());
}

// A raw control character is no XML: the rule-set reader took
// "<PresentationRuleSet>\x03</PresentationRuleSet>" as a rule set, and refused
// the same document once written out with the character as a reference.
TEST(FuzzRegressions, RuleSetXmlWithAControlCharacterIsRefused) {
  EXPECT_EQ("", RunRegression("ruleset_xml", "control-character.xml"));
  EXPECT_FALSE(PresentationRuleSet::ReadFromXmlString(ReadWholeFile(FuzzDirectory / "regressions" / "ruleset_xml" /
                                                               "control-character.xml")));
}

}  // namespace
