// Object queries on the element table: the one statement shape the library
// uses, literals that cannot change the SQL, and texts that are refused.
#include "Clustrel/host/NvStringUtilities.h"
#include "Clustrel/host/QoSql.h"
#include "host/PlatformTestSupport.h"

namespace {

// Runs object queries through QoSqlStatement against an in-memory project, so no file is involved.
// Tests add elements with known code values, prepare a text, step through its rows and read ids or
// other columns by index. Run wraps that sequence for queries that must be accepted; refused texts
// are prepared directly, because there the failing status is the result.
class PlatformQoSql : public ::testing::Test {
 protected:
  void SetUp() override {
    db = SqliteDb::Create(":memory:", TestGuid());
    ASSERT_TRUE(db);
  }
  // Gives each element the code scope "0x1", which the last test queries by. Returns 0 when the
  // insert is refused.
  KynElementId AddWithCodeValue(char const* value) {
    KynElementPtr element = NewElement(*db, "ConstructionPlanning", "CustomGroupFolder");
    element->SetCode(KynCode(KynCode::NullSpecId, "0x1", value));
    KynElementCPtr stored = db->Elements().Insert(*element, nullptr);
    return stored ? stored->GetElementId() : 0;
  }
  // Uses EXPECT because gtest's ASSERT macros need a function that returns void. After a failed
  // Prepare, Step gives an error instead of a row, so the loop ends and the list is empty.
  std::vector<KynElementId> Run(Utf8String const& text) {
    QoSqlStatement statement;
    EXPECT_EQ(statement.Prepare(*db, text.c_str()), QoSqlStatus::Success) << text;
    std::vector<KynElementId> ids;
    while (statement.Step() == DbResult::BE_SQLITE_ROW) ids.push_back(KynElementId(statement.GetValue(0).GetInt64()));
    return ids;
  }
  std::unique_ptr<SqliteDb> db;
};

TEST_F(PlatformQoSql, TheRootFolderQueryFindsEveryElementWithTheValueInIdOrder) {
  KynElementId const first = AddWithCodeValue("OrvDefault");
  AddWithCodeValue("Other");
  // The same value a second time, with another element in between: the query must return both ids,
  // lowest first, and skip the one between.
  KynElementId const second = AddWithCodeValue("OrvDefault");
  EXPECT_EQ(Run(Utf8PrintfString("SELECT Element.QoInstanceId FROM sork.Element WHERE CodeValue = '%s'", "OrvDefault")),
            (std::vector<KynElementId>{first, second}));
  // The same query in other accepted spellings: lower-case keywords, the qualifier on the other
  // column, no spaces around the equals sign and a closing semicolon.
  EXPECT_EQ(Run("select QoInstanceId from sork.Element where Element.CodeValue='OrvDefault';"),
            (std::vector<KynElementId>{first, second}));
  EXPECT_TRUE(Run("SELECT Element.QoInstanceId FROM sork.Element WHERE CodeValue = 'Missing'").empty());
}

TEST_F(PlatformQoSql, QuotesInTheLiteralAreDataNotSql) {
  KynElementId const quoted = AddWithCodeValue("it's");
  AddWithCodeValue("plain");
  // Two quotes inside a literal stand for one, so 'it''s' is compared as it's.
  EXPECT_EQ(Run("SELECT Element.QoInstanceId FROM sork.Element WHERE CodeValue = 'it''s'"),
            std::vector<KynElementId>{quoted});
  // A value written to break out of the literal matches nothing and drops nothing.
  EXPECT_TRUE(Run("SELECT Element.QoInstanceId FROM sork.Element WHERE CodeValue = 'x'' OR ''1''=''1'").empty());
  // The doubled quote keeps the literal open, so the whole text x'; DROP TABLE Element; -- is a
  // single value to compare with.
  EXPECT_TRUE(
      Run("SELECT Element.QoInstanceId FROM sork.Element WHERE CodeValue = 'x''; DROP TABLE Element; --'").empty());
  EXPECT_TRUE(db->Elements().GetElement(quoted));
}

TEST_F(PlatformQoSql, TextsOutsideTheQueryLanguageAreRefused) {
  // Among these are an extra condition, a second statement, other columns and tables, and a number
  // of 24 digits, more than the 19 that a signed 64-bit integer can hold.
  char const* const refused[] = {
      "SELECT Element.QoInstanceId FROM sork.Element WHERE CodeValue = 'x' OR 1=1",
      "SELECT Element.QoInstanceId FROM sork.Element WHERE CodeValue = 'unterminated",
      "SELECT Element.QoInstanceId FROM sork.Element WHERE CodeValue = 'x'; DELETE FROM Element",
      "SELECT Element.QoInstanceId FROM sork.Element WHERE CodeValue = x",
      "SELECT JsonProperties FROM sork.Element",
      "SELECT Element.QoInstanceId FROM sork.Aspect",
      "SELECT Other.QoInstanceId FROM sork.Element",
      "DELETE FROM sork.Element",
      "SELECT * FROM sork.Element",
      "SELECT Element.QoInstanceId FROM sork.Element WHERE CodeSpecId = 123456789012345678901234",
      "",
  };
  for (char const* text : refused) {
    SCOPED_TRACE(text);
    QoSqlStatement statement;
    EXPECT_EQ(statement.Prepare(*db, text), QoSqlStatus::Error);
    // Stepping a statement whose Prepare failed must report an error, not an empty result that
    // would look like "no match".
    EXPECT_EQ(statement.Step(), DbResult::BE_SQLITE_ERROR);
  }
  QoSqlStatement none;
  EXPECT_EQ(none.Prepare(*db, nullptr), QoSqlStatus::Error);
  // Element 1 is there from the start and must still be, after texts that asked for deletes.
  EXPECT_EQ(db->Elements().GetElement(1)->GetElementId(), 1u);
}

TEST_F(PlatformQoSql, ValuesCarryTextAndNull) {
  KynElementId const id = AddWithCodeValue("v");
  QoSqlStatement statement;
  // A new project already contains element 1, labelled "Project", so this needs no insert.
  ASSERT_EQ(statement.Prepare(*db, "SELECT UserLabel FROM sork.Element WHERE QoInstanceId = 1"), QoSqlStatus::Success);
  ASSERT_EQ(statement.Step(), DbResult::BE_SQLITE_ROW);
  EXPECT_EQ(statement.GetValue(0).GetText(), "Project");
  // The query selects one column; an index past it gives a null value.
  EXPECT_TRUE(statement.GetValue(5).IsNull()) << "a column that is not there";
  EXPECT_EQ(statement.Step(), DbResult::BE_SQLITE_DONE);
  // Only the element added above has this scope; element 1 must not match.
  EXPECT_EQ(Run("SELECT QoInstanceId FROM sork.Element WHERE CodeScope = '0x1'"), std::vector<KynElementId>{id});
}

}  // namespace
