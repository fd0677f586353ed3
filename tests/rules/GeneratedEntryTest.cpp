// The generated entry of a group: creation, its property choice, its date,
// the schema's property lists, and the rule-set invalidations it sends.
#include <gtest/gtest.h>

#include "Clustrel/dispatch/ClxJsonReaders.h"
#include "Clustrel/rules/GeneratedClxManager.h"
#include "Clustrel/store/ClxManager.h"
#include "Host/Application/HostApplication.h"
#include "support/ProjectFixture.h"
#include "support/RecordingLocater.h"
#include "support/StoreState.h"

namespace {

// Drives the static functions of GeneratedClxManager over a real project database and checks their
// return codes, the exact error lines and what ends up stored. A group is built in memory, given
// its entry under UserProps.GeneratedClx and then inserted; later changes go through an editable
// copy fetched by id, which SetGroupProperties updates and saves by itself. Reading back goes
// through a fresh Get, often after Reopen, so that the stored state is compared and not the copy
// in hand. Write faults and a drop recorder show what happens when an update or a save is refused.
constexpr char const* GeneratedLogger = "Tollan.Clustrel.GeneratedClxManager";

class GeneratedEntryTest : public ProjectFixture {
 protected:
  // A new, unstored group in the root folder with the given JSON properties.
  RefCountedPtr<CustomGroup> NewGroup(Json::Value properties = Json::Value(Json::objectValue)) {
    // The group has an empty code and no id yet. Nothing reaches the database until Store inserts
    // it, so tests can use it for checks on the JSON alone.
    RefCountedPtr<CustomGroup> group =
        CustomGroup::Create(*CustomGroupFolder::Get(Db(), m_project.rootFolder), 0, KynCode::CreateEmpty());
    group->SetJsonProperties(std::move(properties));
    return group;
  }
  KynElementId Store(CustomGroup& group, char const* label) {
    group.SetUserLabel(label);
    // Starts as a failure value, so an Insert that leaves the status unset fails the check below.
    KynDbStatus status = -1;
    group.Insert(&status);
    EXPECT_EQ(0, status);
    EXPECT_EQ(0, Db().SaveChanges("test group"));
    return group.GetElementId();
  }
  KynElementId AddGeneratedGroup(char const* label) {
    RefCountedPtr<CustomGroup> group = NewGroup();
    // The entry has to be made before Store: CreateGroupEntry changes only the group in memory,
    // and the insert is what writes it.
    EXPECT_EQ(0, GeneratedClxManager::CreateGroupEntry(*group));
    return Store(*group, label);
  }
  // Each call fetches an editable copy anew, so a change starts from the current state and not
  // from an earlier copy.
  RefCountedPtr<CustomGroup> Edit(KynElementId id) { return CustomGroup::GetForEdit(Db(), id); }
  Json::Value StoredEntry(KynElementId id) {
    Json::Value entry;
    EXPECT_EQ(0, GeneratedClxManager::GroupJson(*CustomGroup::Get(Db(), id), entry));
    return entry;
  }
  static DateTime ParseDate(Json::Value const& text) {
    DateTime date;
    EXPECT_EQ(0, DateTime::FromString(date, text.asCString())) << text;
    return date;
  }
};

TEST_F(GeneratedEntryTest, NewEntryHoldsAnEmptyChoiceAndTheCurrentTime) {
  // The entry's date must lie between two clock readings taken around the call. Both bounds are
  // inclusive, as the readings may fall in the same clock tick.
  DateTime const before = DateTime::GetCurrentTimeUtc();
  RefCountedPtr<CustomGroup> group = NewGroup(Parse(R"({"UserProps": {"SharingProperties": {"id": "s1"}}})"));
  ASSERT_EQ(0, GeneratedClxManager::CreateGroupEntry(*group));
  DateTime const after = DateTime::GetCurrentTimeUtc();

  Json::Value const& userProps = group->GetJsonProperties()["UserProps"];
  // A copy, not a reference: the second CreateGroupEntry below works on the same group, and the
  // comparison after it needs the value from before.
  Json::Value const entry = userProps["GeneratedClx"];
  EXPECT_EQ(Json::Value(Json::arrayValue), entry["properties"]);
  DateTime const created = ParseDate(entry["modificationDate"]);
  EXPECT_GE(DateTime::Compare(created, before), 0);
  EXPECT_LE(DateTime::Compare(created, after), 0);
  EXPECT_EQ(Parse(R"({"id": "s1"})"), userProps["SharingProperties"]) << "other members of UserProps are kept";

  // A second entry is refused and the first one, date included, stays.
  EXPECT_EQ(32768, GeneratedClxManager::CreateGroupEntry(*group));
  EXPECT_EQ(entry, group->GetJsonProperties()["UserProps"]["GeneratedClx"]);

  // Saved with the group's insert.
  KynElementId const id = Store(*group, "generated");
  // Reading after a reopen shows that the entry was written to the database and is not just held
  // in memory.
  Reopen();
  EXPECT_EQ(entry, StoredEntry(id));
  EXPECT_TRUE(ErrorLines().empty());
}

TEST_F(GeneratedEntryTest, UserPropsThatIsNoObjectIsReplacedRatherThanThrowing) {
  // The first two have a UserProps of the wrong type; in the third the whole property value is an
  // array. Looking up a member by name in such values throws in jsoncpp, so the entry can only be
  // added once they are replaced.
  for (char const* properties : {R"({"UserProps": "junk"})", R"({"UserProps": [1, 2]})", "[]"}) {
    SCOPED_TRACE(properties);
    RefCountedPtr<CustomGroup> group = NewGroup(Parse(properties));
    ASSERT_EQ(0, GeneratedClxManager::CreateGroupEntry(*group));
    EXPECT_TRUE(GeneratedClxManager::GroupEntryExist(*group));
  }
}

// Only a missing or null entry counts as absent. Empty or odd values such as {}, [] and 0 count as
// present, while a UserProps that is merely the string "GeneratedClx" does not.
TEST_F(GeneratedEntryTest, EntryExistsExactlyWhenPresentAndNotNull) {
  struct Case {
    char const* properties;
    bool exists;
  } const cases[] = {
      {"{}", false},
      {R"({"UserProps": {}})", false},
      {R"({"UserProps": {"GeneratedClx": null}})", false},
      {R"({"UserProps": {"AdvancedQuery": {"q": 1}}})", false},
      {R"({"UserProps": "GeneratedClx"})", false},
      {R"({"UserProps": {"GeneratedClx": {}}})", true},
      {R"({"UserProps": {"GeneratedClx": []}})", true},
      {R"({"UserProps": {"GeneratedClx": 0}})", true},
      {R"({"UserProps": {"GeneratedClx": {"properties": []}, "AdvancedQuery": {}}})", true},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.properties);
    RefCountedPtr<CustomGroup> group = NewGroup(Parse(c.properties));
    EXPECT_EQ(c.exists, GeneratedClxManager::GroupEntryExist(*group));
    // The group type tells generated groups by the same test, before anything else.
    EXPECT_STREQ(c.exists ? "generatedClx" : "manualClx", ClxManager::GetGroupType(*group));
  }
}

TEST_F(GeneratedEntryTest, GetGroupPropertiesGivesTheChoiceOrRefusesAManualGroup) {
  KynElementId const generated = AddGeneratedGroup("generated");
  KynElementId const manual = AddGroup(m_project.rootFolder, "manual");
  // Starts as a string, so the empty array expected below can only come from the call.
  Json::Value out = "untouched";
  EXPECT_EQ(0, GeneratedClxManager::GetGroupProperties(*CustomGroup::Get(Db(), generated), out));
  EXPECT_EQ(Json::Value(Json::arrayValue), out);
  EXPECT_TRUE(ErrorLines().empty());

  EXPECT_EQ(32768, GeneratedClxManager::GetGroupProperties(*CustomGroup::Get(Db(), manual), out));
  EXPECT_EQ(std::vector<Utf8String>{"----- [GeneratedClxManager.HandleGetGroupProperties] - group entry with passed id "
                                    "does not exist"},
            ErrorLines());
  EXPECT_EQ(GeneratedLogger, m_log->Lines().back().logger);

  // An entry without a choice reads as null.
  RefCountedPtr<CustomGroup> bare = NewGroup(Parse(R"({"UserProps": {"GeneratedClx": {"modificationDate": ""}}})"));
  // The call succeeds although the choice is missing: success tells that the entry exists, not
  // that it holds properties.
  EXPECT_EQ(0, GeneratedClxManager::GetGroupProperties(*bare, out));
  EXPECT_TRUE(out.isNull());
}

TEST_F(GeneratedEntryTest, SetGroupPropertiesStoresAnyValueAndRenewsTheDate) {
  KynElementId const id = AddGeneratedGroup("generated");
  {
    // Members of other owners must survive every replacement.
    RefCountedPtr<CustomGroup> edit = Edit(id);
    // Update leaves the change pending and SaveChanges commits it. Without the save, the first
    // SetGroupProperties would commit it along with its own change.
    edit->GetJsonPropertiesR()["UserProps"]["AdvancedQuery"] = Parse(R"({"query": [1]})");
    ASSERT_TRUE(edit->Update());
    ASSERT_EQ(0, Db().SaveChanges("other member"));
  }
  DateTime previous = GeneratedClxManager::ModificationDate(*CustomGroup::Get(Db(), id));
  char const* const values[] = {
      R"([{"className": "ConstructionPartInfo", "name": "Level", "extra": true}])",
      R"({"not": "an array"})",
      R"("text")",
      "[]",
      "[]",   // unchanged choice: the date still moves on
  };
  // Each round starts from the result of the one before, so every value also has to replace a
  // different kind of value, or in the last round an equal one.
  for (char const* value : values) {
    SCOPED_TRACE(value);
    Json::Value const properties = Parse(value);
    ASSERT_EQ(0, GeneratedClxManager::SetGroupProperties(*Edit(id), properties));
    Reopen();
    Json::Value out;
    ASSERT_EQ(0, GeneratedClxManager::GetGroupProperties(*CustomGroup::Get(Db(), id), out));
    EXPECT_EQ(properties, out);
    DateTime const date = GeneratedClxManager::ModificationDate(*CustomGroup::Get(Db(), id));
    // Not earlier, rather than strictly later, because two saves may fall in the same clock tick.
    EXPECT_GE(DateTime::Compare(date, previous), 0);
    previous = date;
    // The description in the change history shows that SetGroupProperties did the save itself; the
    // test makes none in this loop.
    EXPECT_EQ("Saved GeneratedClx info", Sqlite().ChangeHistory().back().description);
    EXPECT_EQ(Parse(R"({"query": [1]})"),
              CustomGroup::Get(Db(), id)->GetJsonProperties()["UserProps"]["AdvancedQuery"]);
  }
  EXPECT_TRUE(ErrorLines().empty());
}

TEST_F(GeneratedEntryTest, SetGroupPropertiesRefusesAManualGroupWithoutTouchingTheDatabase) {
  KynElementId const manual = AddGroup(m_project.rootFolder, "manual");
  std::string const before = DumpDatabase(Sqlite());
  // Counted besides the dump, because a save with nothing to write would leave the dump unchanged.
  int const saves = Sqlite().SaveAttempts();
  EXPECT_EQ(32768, GeneratedClxManager::SetGroupProperties(*Edit(manual), Parse("[]")));
  EXPECT_EQ(std::vector<Utf8String>{"----- [GeneratedClxManager.SetGroupProperties] - group entry with passed group "
                                    "does not exist"},
            ErrorLines());
  EXPECT_EQ(before, DumpDatabase(Sqlite()));
  EXPECT_EQ(saves, Sqlite().SaveAttempts());
}

TEST_F(GeneratedEntryTest, RefusedUpdateAbandonsEveryPendingChangeAndDropsNoRuleSet) {
  KynElementId const id = AddGeneratedGroup("generated");
  KynElementId const other = AddGroup(m_project.rootFolder, "other");
  // Taken before the rename below, so that comparing with it later shows both the rename and the
  // new choice gone.
  std::string const saved = DumpDatabase(Sqlite());
  {
    // An unrelated change left pending by someone else goes with the abandon.
    RefCountedPtr<CustomGroup> edit = Edit(other);
    edit->SetUserLabel("pending rename");
    ASSERT_TRUE(edit->Update());
    ASSERT_TRUE(Sqlite().HasPendingChanges());
  }
  // Created after the setup, so that what it holds can only come from the refused update.
  LocaterRecorder recorder;
  // The fault is set after the other group's Update has gone through and is limited to this
  // element, so the refusal hits the choice alone. The log line carries the status 32771, while
  // the caller gets the general 32768.
  Sqlite().FailWrites({.failures = WriteFault::EveryOne, .only = WriteSite::Update, .element = id});
  EXPECT_EQ(32768, GeneratedClxManager::SetGroupProperties(*Edit(id), Parse(R"([{"name": "Zone"}])")));

  EXPECT_EQ(std::vector<Utf8String>{"----- [GeneratedClxManager.SetGroupProperties] - Failed to SetGroupProperties. "
                                    "KynDbStatus: 32771"},
            ErrorLines());
  EXPECT_FALSE(Sqlite().HasPendingChanges());
  EXPECT_EQ(saved, DumpDatabase(Sqlite()));
  EXPECT_EQ("ok", Sqlite().IntegrityCheck());
  // The stored choice did not change, so a rule set built from it is still right and must not be
  // dropped.
  EXPECT_TRUE(recorder.Dropped().empty());
}

TEST_F(GeneratedEntryTest, SaveRetriesThenAbandonsTheChoiceAndReportsIt) {
  KynElementId const id = AddGeneratedGroup("generated");
  Json::Value const properties = Parse(R"([{"className": "ConstructionPartInfo", "name": "Material"}])");

  // Two busy answers are ridden out by the retries, without a line.
  Sqlite().FailWrites({.failures = 2, .code = KYNDB_STATUS_Busy, .only = WriteSite::Save});
  ASSERT_EQ(0, GeneratedClxManager::SetGroupProperties(*Edit(id), Parse("[]")));
  EXPECT_TRUE(ErrorLines().empty());
  EXPECT_FALSE(Sqlite().HasPendingChanges());

  // A save that never goes through: one line, a failure, nothing kept.
  int const attempts = Sqlite().SaveAttempts();
  // Eleven failures use up exactly the attempts one save makes, the first and ten retries. None is
  // left over, so the later save in this test goes through.
  Sqlite().FailWrites({.failures = 11, .code = KYNDB_STATUS_Busy, .only = WriteSite::Save});
  ASSERT_EQ(32768, GeneratedClxManager::SetGroupProperties(*Edit(id), properties));
  EXPECT_EQ(11, Sqlite().SaveAttempts() - attempts);
  std::vector<Utf8String> const lines = ErrorLines();
  ASSERT_EQ(1u, lines.size());
  // The line is matched in two pieces, its start and its end part, as the test leaves open what
  // stands between them.
  EXPECT_EQ(0u, lines[0].find("----- ["));
  EXPECT_NE(Utf8String::npos,
            lines[0].find("GeneratedClxManager.cpp::SetGroupProperties] - Database save changes failed with code: 5"))
      << lines[0];
  EXPECT_FALSE(Sqlite().HasPendingChanges());

  // Would commit whatever the failed call had left pending. After it the choice still reads as the
  // earlier [], so the Material choice was really abandoned.
  ASSERT_EQ(0, Db().SaveChanges("later"));
  Reopen();
  Json::Value out;
  ASSERT_EQ(0, GeneratedClxManager::GetGroupProperties(*CustomGroup::Get(Db(), id), out));
  EXPECT_EQ(Parse("[]"), out);
}

TEST_F(GeneratedEntryTest, ModificationDateReadsTheStoredText) {
  KynElementId const id = AddGeneratedGroup("generated");
  DateTime const date = GeneratedClxManager::ModificationDate(*CustomGroup::Get(Db(), id));
  ASSERT_TRUE(date.IsValid());
  // Printing the parsed date must give back the stored text exactly, so no part of the time is
  // lost in reading it.
  EXPECT_EQ(StoredEntry(id)["modificationDate"].asString(), date.ToString());
  EXPECT_TRUE(ErrorLines().empty());
}

TEST_F(GeneratedEntryTest, ModificationDateOfAGroupWithoutEntryLogsEachStep) {
  KynElementId const manual = AddGroup(m_project.rootFolder, "manual");
  EXPECT_FALSE(GeneratedClxManager::ModificationDate(*CustomGroup::Get(Db(), manual)).IsValid());
  // The list is compared in order and with its repeat: a missing entry does not end
  // ModificationDate at once. It goes on to GroupJson, which logs its own line, and then logs the
  // same failure twice.
  std::vector<Utf8String> const expected = {
      "----- [GeneratedClxManager.ModificationDate] - group entry with passed id does not exist",
      "----- [GeneratedClxManager.GroupJson] - retrieved textValue is empty or null",
      "----- [GeneratedClxManager.ModificationDate] - failed to get group json",
      "----- [GeneratedClxManager.ModificationDate] - failed to get group json",
  };
  EXPECT_EQ(expected, ErrorLines());
}

TEST_F(GeneratedEntryTest, ModificationDateThatDoesNotParseGivesTheDefaultDate) {
  // Here the entry exists, so the missing-entry line does not appear and a single line is left.
  // The cases are text that is no date, a number, a missing member and an entry that is an array.
  for (char const* entry : {R"({"modificationDate": "yesterday"})", R"({"modificationDate": 42})",
                            R"({"properties": []})", "[]"}) {
    SCOPED_TRACE(entry);
    // The log gathers lines over the rounds; without clearing it, the second round would see two.
    m_log->Clear();
    Json::Value properties(Json::objectValue);
    properties["UserProps"]["GeneratedClx"] = Parse(entry);
    // An unstored group will do, since the date is read from the group's JSON.
    EXPECT_FALSE(GeneratedClxManager::ModificationDate(*NewGroup(properties)).IsValid());
    EXPECT_EQ(std::vector<Utf8String>{"----- [GeneratedClxManager.ModificationDate] - failed to get group json"},
              ErrorLines());
  }
}

TEST_F(GeneratedEntryTest, GetAllPropertiesListsAClassOrLogsWhatIsMissing) {
  auto names = [](std::vector<QoProperty const*> const& properties) {
    std::vector<Utf8String> out;
    for (QoProperty const* property : properties) out.push_back(property->GetName());
    return out;
  };
  std::vector<Utf8String> const parts = names(GeneratedClxManager::GetAllProperties(Db(), "voDesignData",
                                                                                    "ConstructionPartInfo"));
  // The order counts too: the vector comparison fails if the same names come in another order.
  EXPECT_EQ((std::vector<Utf8String>{"Name", "Level", "Zone", "Status", "Material", "Weight", "Height"}), parts);
  EXPECT_TRUE(ErrorLines().empty());

  struct Case {
    char const* schema;
    char const* className;
    char const* line;
  } const cases[] = {
      {"noSuchSchema", "ConstructionPartInfo", "----- [GeneratedClxManager.GetAllProperties] - noSuchSchema scheme not found"},
      {"voDesignData", "NoSuchInfo", "----- [GeneratedClxManager.GetAllProperties] - NoSuchInfo class not found"},
      {"voDesignData", "constructionpartinfo",
       "----- [GeneratedClxManager.GetAllProperties] - constructionpartinfo class not found"},
  };
  // The last case differs from the real class name only in letter case, so class names are matched
  // exactly. Each failure gives an empty list and one line naming the part that was not found.
  for (Case const& c : cases) {
    SCOPED_TRACE(c.line);
    m_log->Clear();
    EXPECT_TRUE(GeneratedClxManager::GetAllProperties(Db(), c.schema, c.className).empty());
    EXPECT_EQ(std::vector<Utf8String>{c.line}, ErrorLines());
    EXPECT_EQ(GeneratedLogger, m_log->Lines().back().logger);
  }
}

TEST_F(GeneratedEntryTest, InvalidationReachesARegisteredLocaterWhileTheEngineIsActive) {
  KynElementId const id = AddGeneratedGroup("generated");
  Utf8String const rulesetId = "GeneratedClx" + std::to_string(id);
  // The id is the prefix and the element id in decimal, so group 42 has "GeneratedClx42". An id of
  // 0 gives an empty text and not "GeneratedClx0".
  EXPECT_EQ(rulesetId, GeneratedClxManager::RuleSetId(id));
  EXPECT_EQ("", GeneratedClxManager::RuleSetId(0));

  LocaterRecorder recorder;
  GeneratedClxManager::InvalidateRuleSet(*CustomGroup::Get(Db(), id));
  EXPECT_EQ(std::vector<Utf8String>{rulesetId}, recorder.Dropped());

  recorder.Clear();
  ASSERT_EQ(0, GeneratedClxManager::SetGroupProperties(*Edit(id), Parse("[]")));
  // One change of the choice sends exactly one drop, without the caller asking for it.
  EXPECT_EQ(std::vector<Utf8String>{rulesetId}, recorder.Dropped());

  // A group that is not stored has no rule set to drop; an inactive engine is not asked.
  recorder.Clear();
  GeneratedClxManager::InvalidateRuleSet(*NewGroup());
  HostApplication::Current().SetPresentationActive(false);
  // The same stored group was reported while the engine was active, so only the inactive engine
  // explains the silence now.
  GeneratedClxManager::InvalidateRuleSet(*CustomGroup::Get(Db(), id));
  EXPECT_TRUE(recorder.Dropped().empty());
}

}  // namespace
