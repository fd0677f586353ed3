// The fuzz targets' inputs replayed through the same harness as the fuzzers:
// every seed of every corpus, and every input a fuzz run found a fault with
// (fuzz/regressions/<target>/), each named after what broke.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <vector>

#include "Clustrel/host/QoPresentation.h"
#include "apps/clustrel-host/JsonLine.h"
#include "proof/fuzzing/AnswerLines.h"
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

// Runs of the project connection's integrity check so far (the statement the
// database keeps for it; none before the first).
int IntegrityChecksRun(SqliteDb& db) {
  std::lock_guard lock(db.Mutex());
  for (sqlite3_stmt* statement = sqlite3_next_stmt(db.GetConnection(), nullptr); statement;
       statement = sqlite3_next_stmt(db.GetConnection(), statement))
    if (std::string(sqlite3_sql(statement)) == "PRAGMA integrity_check")
      return sqlite3_stmt_status(statement, SQLITE_STMTSTATUS_RUN, 0);
  return 0;
}

// The harness's check is skipped only while the project stands as it was when
// the check last passed; a change, a save, a restore or damage runs it again.
TEST(FuzzProjectInMemory, TheIntegrityCheckRunsAgainWheneverTheProjectMayHaveChanged) {
  char const* const name = "clx-fuzz-test-check";
  KynElementId const walls = FuzzProject::KnownIds().walls;
  std::unique_ptr<SqliteDb> db = FuzzProject::FreshProject(name);
  ASSERT_TRUE(db);
  auto relabel = [&](char const* label) {
    KynElementPtr copy = db->Elements().GetElement(walls)->CopyForEdit();
    copy->SetUserLabel(label);
    ASSERT_TRUE(db->Elements().Update(*copy, nullptr).IsValid());
  };
  auto damage = [&] { ASSERT_EQ(SQLITE_OK, DamageElementByClassIndex(*db)); };
  struct Step {
    char const* what;
    std::function<void()> act;
    bool runs;
    bool ok;
  };
  std::vector<Step> const steps = {
      {"a fresh copy", [] {}, true, true},
      {"nothing changed", [] {}, false, true},
      {"a change pending", [&] { relabel("pending"); }, true, true},
      {"the change abandoned: the committed project passed", [&] { db->AbandonChanges(); }, false, true},
      {"a change saved", [&] { relabel("saved"); ASSERT_EQ(0, db->SaveChanges("relabel")); }, true, true},
      {"nothing changed since the save", [] {}, false, true},
      {"restored for the next input",
       [&] {
         SqliteDb* const connection = db.get();
         ASSERT_TRUE(FuzzProject::KeepProject(name, std::move(db)));
         db = FuzzProject::FreshProject(name);
         ASSERT_EQ(connection, db.get());
       },
       true, true},
      {"nothing changed since the restore", [] {}, false, true},
      {"damage pending", [&] { relabel("damaged"); damage(); }, true, false},
      {"damage saved", [&] { ASSERT_EQ(0, db->SaveChanges("damage")); }, true, false},
      {"nothing changed, but the last check failed", [] {}, true, false},
  };
  for (Step const& step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    ASSERT_TRUE(db);
    int const before = IntegrityChecksRun(*db);
    std::string const check = FuzzProject::IntegrityCheck(name, *db).c_str();
    EXPECT_EQ(step.runs, IntegrityChecksRun(*db) > before);
    EXPECT_EQ(step.ok, check == "ok") << check;
  }
}

// The harness reads each output line without building it; what it concludes
// is what reading each line as a value concludes, except for text only the
// host's lenient reader takes, which is no standard JSON.
TEST(FuzzOutputLines, AnswersAreCountedAsReadingEveryLineWouldCountThem) {
  auto slowly = [](std::string const& output, std::string& broken) {
    std::istringstream lines(output);
    std::string line;
    size_t answers = 0;
    while (std::getline(lines, line)) {
      Json::Value value;
      if (!JsonLine::Parse(line, value).IsOk()) {
        broken = "an output line is not JSON: " + line.substr(0, 200);
        return answers;
      }
      if (!value.isObject() || !value.isMember("notification")) ++answers;
    }
    return answers;
  };
  auto nested = [](int depth) {
    return "{\"id\":1,\"body\":" + std::string(size_t(depth - 1), '[') + std::string(size_t(depth - 1), ']') + "}";
  };
  struct Case {
    char const* what;
    std::string output;
    size_t answers;
    bool broken;
    bool onlyLenientTakesIt = false;
  };
  std::vector<Case> const cases = {
      {"nothing written", "", 0, false},
      {"one answer", "{\"id\":0,\"type\":\"T\",\"status\":\"success\"}\n", 1, false},
      {"notifications before answers",
       "{\"notification\":\"N\",\"body\":{}}\n{\"id\":0,\"status\":\"error\"}\n"
       "{\"notification\":\"N\",\"body\":[1]}\n{\"id\":1,\"status\":\"success\",\"body\":{\"notification\":1}}\n",
       2, false},
      {"a notification name below the top", "{\"body\":{\"notification\":\"N\"}}\n[{\"notification\":1}]\n", 2, false},
      {"names that only look like it", "{\"notifications\":1}\n{\"notificatio\":1}\n{\"Notification\":1}\n", 3, false},
      {"no line feed at the end", "{\"id\":0}\n{\"id\":1}", 2, false},
      {"a carriage return", "{\"id\":0}\r\n", 1, false},
      {"escapes and non-ASCII", "{\"id\":\"\\u00e9\\\"\\n\\\\\",\"b\":\"\xc3\xa9\"}\n", 1, false},
      {"numbers", "{\"a\":-0,\"b\":1.5e-3,\"c\":18446744073709551615,\"d\":-9223372036854775808}\n", 1, false},
      {"a blank line", "{\"id\":0}\n\n{\"id\":1}\n", 1, true},
      {"not JSON after an answer", "{\"id\":0}\nnot JSON\n{\"id\":1}\n", 1, true},
      {"text after the value", "{\"id\":0} x\n", 0, true},
      {"two values on a line", "{\"id\":0}{\"id\":1}\n", 0, true},
      {"cut short", "{\"id\":0,\"body\":[1,2\n", 0, true},
      {"a trailing comma", "{\"id\":0,}\n", 0, true},
      {"a comment", "{\"id\":0} // note\n", 0, true},
      {"a bad escape", "{\"id\":\"\\x\"}\n", 0, true},
      {"a lone surrogate", "{\"id\":\"\\ud800\"}\n", 0, true},
      {"a number too large", "{\"id\":1e999}\n", 0, true},
      {"a NUL after the value", std::string("{\"id\":0}\0x\n", 11), 0, true, true},
      {"as deep as the host reads", nested(1000) + "\n", 1, false},
      {"deeper than the host reads", nested(1001) + "\n", 0, true},
      {"a raw control character", "{\"id\":\"a\x01z\"}\n", 0, true, true},
      {"a leading zero", "{\"id\":01}\n", 0, true, true},
      {"a number without digits after its point", "{\"id\":2.}\n", 0, true, true},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    std::string broken, brokenSlowly;
    size_t const answers = FuzzHarness::CountAnswers(c.output, broken);
    EXPECT_EQ(c.answers, answers);
    EXPECT_EQ(c.broken, !broken.empty()) << broken;
    size_t const answersSlowly = slowly(c.output, brokenSlowly);
    if (c.onlyLenientTakesIt) {
      EXPECT_TRUE(brokenSlowly.empty()) << brokenSlowly;
    } else {
      EXPECT_EQ(answersSlowly, answers);
      EXPECT_EQ(brokenSlowly, broken);
    }
  }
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
