// The property and class requests through the dispatcher: sample project,
// the schema's property list, a generated group's property choice, the class
// id map; good and bad input alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "Clustrel/store/ClxManager.h"
#include "Host/KynClientFx/HostClientApp.h"
#include "support/ProjectFixture.h"
#include "support/StoreState.h"

namespace {

// Fixture with a generated group, a manual group and a folder, so that a property request can be
// aimed at the right kind of element and at two wrong ones. Request fills ids into the JSON, and
// RunRefusals sends a table of requests that must leave the database as it was.
// DeclarePartProperty extends the schema for tests that choose names it does not yet hold.
class PropertyRequestsTest : public ProjectFixture {
 protected:
  void SetUp() override {
    ProjectFixture::SetUp();
    // The last argument asks for a generated group. Only the id is kept, so tests can go on using
    // it after the project has been reopened.
    m_generated = ClxManager::CreateCustomGroup(*CustomGroupFolder::Get(Db(), m_project.rootFolder), "by level", true)
                      ->GetElementId();
    m_manual = AddGroup(m_project.rootFolder, "manual");
    m_folder = AddFolder(m_project.rootFolder, "folder");
    m_log->Clear();
  }
  // The JSON text with $GEN, $HEXGEN, $MANUAL, $FOLDER and $PART replaced by ids.
  Json::Value Request(std::string text) {
    // The replacements are texts rather than numbers because $HEXGEN becomes a hexadecimal id.
    // JSON has no such number, so that placeholder has to stand inside quotes.
    std::pair<char const*, std::string> const names[] = {
        {"$HEXGEN", ClxManager::FormatScopeId(m_generated)},
        {"$GEN", std::to_string(m_generated)},
        {"$MANUAL", std::to_string(m_manual)},
        {"$FOLDER", std::to_string(m_folder)},
        {"$PART", std::to_string(m_project.assemblies.at(0).parts.at(0))}};
    // The search restarts after each replacement and ends because no inserted text contains a
    // dollar sign.
    for (auto const& [name, id] : names)
      for (size_t at; (at = text.find(name)) != std::string::npos;) text.replace(at, strlen(name), id);
    return Parse(text.c_str());
  }
  // Makes name a property of the part aspect class, as an import that met it does.
  void DeclarePartProperty(std::string const& name) {
    // The given name serves as both name and label. Nothing is saved here, so the caller saves
    // once after declaring its names.
    Sqlite().EnsureProperty(Db().Schemas().GetClassId("voDesignData", "ConstructionPartInfo"), name.c_str(),
                            name.c_str(), "string");
  }
  // Request, body and log line may each contain placeholders, since all three pass through
  // Request.
  struct Case {
    char const* type;
    char const* request;
    bool success;
    char const* body;
    char const* log;   // the one error line, empty for none
  };
  // Sends each case and checks answer, body and log line; the database must not change.
  void RunRefusals(std::vector<Case> const& cases) {
    for (Case const& c : cases) {
      SCOPED_TRACE(std::string(c.type) + " " + c.request);
      // A dump of the database is compared as text after the request, so a change outside the
      // addressed group is noticed too.
      std::string const before = DumpDatabase(Sqlite());
      m_log->Clear();
      Answer const answer = Send(c.type, Request(c.request));
      EXPECT_EQ(c.success, answer.success);
      EXPECT_EQ(Request(c.body), answer.body);
      // The line is put in quotes and parsed as JSON to fill in ids. A quotation mark inside an
      // expected line must therefore be written as \" in the tables, even in a raw string.
      std::vector<Utf8String> const expected =
          *c.log ? std::vector<Utf8String>{Request(std::string("\"") + c.log + "\"").asString()}
                 : std::vector<Utf8String>{};
      EXPECT_EQ(expected, ErrorLines());
      EXPECT_EQ(before, DumpDatabase(Sqlite()));
    }
  }
  KynElementId m_generated = 0, m_manual = 0, m_folder = 0;
};

// The line for requests that are not a text. Where the request is a text, the table writes out the
// whole line with that text at its end.
constexpr char const* Refused = "----- [ClxQuery.RequestIsValid] - received unkown message: ";

TEST_F(PropertyRequestsTest, ReferenceProjectIsNoSample) {
  // The request takes no input, so null, an array and an object must give the same answer.
  for (char const* request : {"null", "[1]", R"({"id": 5})"}) {
    Answer const answer = Send("Clx.Query.GetIsSampleProject", Parse(request));
    EXPECT_TRUE(answer.success);
    EXPECT_EQ(Parse(R"({"isSampleProject": false})"), answer.body);
  }
}

// Has a fixture of its own because the choice is made through Options, before a test body runs.
class SampleProjectRequestsTest : public ProjectFixture {
 protected:
  ReferenceProjectOptions Options() const override {
    ReferenceProjectOptions options;
    // The one option that differs from the defaults, and with it the answer turns from false to
    // true.
    options.sampleGuid = true;
    return options;
  }
};

TEST_F(SampleProjectRequestsTest, ProjectWithoutIdentityIsASample) {
  Answer const answer = Send("Clx.Query.GetIsSampleProject", Json::Value());
  EXPECT_TRUE(answer.success);
  EXPECT_EQ(Parse(R"({"isSampleProject": true})"), answer.body);
}

TEST_F(PropertyRequestsTest, AllPropertiesListsEachNameOnceWithItsDeclaringClasses) {
  // A property of the aspects' common base is inherited by all three classes and
  // must not be listed for any of them.
  KynClassId const base = Db().Schemas().GetClassId("SorkCore", "ElementUniqueAspect");
  // Declared on the base class after the project was made, then saved, so the request sees it as
  // part of the schema.
  Sqlite().EnsureProperty(base, "AspectGuid", "Aspect Guid", "string");
  ASSERT_EQ(0, Db().SaveChanges("base property"));
  std::vector<QoProperty const*> const& partProperties =
      Db().Schemas().GetClass("voDesignData", "ConstructionPartInfo")->GetProperties();
  // Makes sure the part class really inherits AspectGuid. Without this, its absence from the
  // answer would prove nothing.
  ASSERT_TRUE(std::any_of(partProperties.begin(), partProperties.end(),
                          [](QoProperty const* p) { return p->GetName().Equals("AspectGuid"); }));

  Answer const answer = Send("Clx.Query.GetAllProperties", Parse("[\"ignored\"]"));
  ASSERT_TRUE(answer.success);
  // The three class entries as they appear under each property. They are kept as text so that the
  // expected answer can be put together below.
  std::string const system = R"({"name": "SystemComponentAssemblyInfo", "label": "System Component Assembly", "schemaName": "voDesignData"})";
  std::string const component = R"({"name": "ConstructionComponentAssemblyInfo", "label": "Construction Component Assembly", "schemaName": "voDesignData"})";
  std::string const part = R"({"name": "ConstructionPartInfo", "label": "Construction Part", "schemaName": "voDesignData"})";
  // Builds the entry for one property. The classes are passed as ready JSON text, so a shared
  // property gets a list of three and a special one a list of one.
  auto entry = [](char const* name, char const* label, std::string const& classes) {
    return std::string(R"({"name": ")") + name + R"(", "displayLabel": ")" + label + R"(", "classes": [)" + classes +
           "]}";
  };
  // System, component, part: this order must match the answer, because arrays are compared
  // position by position.
  std::string const all = system + ", " + component + ", " + part;
  // A property declared by several classes has one entry naming each of them: Name lists three
  // classes, SystemType just the system class and Weight just the part class. The shared names
  // come first, followed by the special ones class by class. AspectGuid must not appear.
  std::string const expected = "{\"properties\": [" + entry("Name", "Name", all) + ", " +
                               entry("Level", "Building Level", all) + ", " + entry("Zone", "Zone", all) + ", " +
                               entry("Status", "Construction Status", all) + ", " +
                               entry("SystemType", "System Type", system) + ", " +
                               entry("ComponentType", "Component Type", component) + ", " +
                               entry("Material", "Material", part) + ", " + entry("Weight", "Weight (kg)", part) +
                               ", " + entry("Height", "Height (m)", part) + "]}";
  EXPECT_EQ(Parse(expected.c_str()), answer.body);
  // Skipping the inherited property is normal work and must not be logged as an error.
  EXPECT_TRUE(ErrorLines().empty());
}

TEST_F(PropertyRequestsTest, ClassIdMapAnswersDecimalTextsAndZeroForUnknownClasses) {
  Answer const answer = Send("Clx.Query.GetClassIdNameMap", Json::Value());
  ASSERT_TRUE(answer.success);
  // Looks up the id the answer should contain. The check against 0 matters because 0 is also what
  // the map gives for an unknown class, so a misspelt name here could otherwise pass unnoticed.
  auto id = [this](char const* schema, char const* cls) {
    KynClassId const value = Db().Schemas().GetClassId(schema, cls);
    EXPECT_NE(0u, value) << cls;
    return std::to_string(value);
  };
  Json::Value expected(Json::objectValue);
  expected["ConstructionPart"] = id("ConstructionPlanning", "ConstructionPart");
  expected["ConstructionAssembly"] = id("ConstructionPlanning", "ConstructionAssembly");
  expected["PrefabAssembly"] = id("ConstructionPlanning", "PrefabAssembly");
  expected["TurnoverSystem"] = "0";   // the reference schemas have no such class
  expected["CustomGroup"] = id("ConstructionPlanning", "CustomGroup");
  expected["CustomGroupFolder"] = id("ConstructionPlanning", "CustomGroupFolder");
  expected["ElementGroupsMembers"] = id("SorkCore", "ElementGroupsMembers");
  // The whole object is compared, so a missing or additional class name fails as well.
  EXPECT_EQ(expected, answer.body);
  for (Json::Value const& value : answer.body) EXPECT_TRUE(value.isString());
}

TEST_F(PropertyRequestsTest, GroupPropertiesRoundTrip) {
  // The second text is what must come back. It repeats the choice as sent, including the unknown
  // member "x", the spelling of the class name with or without its schema, and the space at the
  // end of a name. An object or null in place of the list is kept as it is.
  struct Case {
    char const* request;
    char const* stored;
  } const cases[] = {
      {R"({"id": $GEN, "properties": [{"className": "ConstructionPartInfo", "name": "Level"}]})",
       R"([{"className": "ConstructionPartInfo", "name": "Level"}])"},
      {R"({"id": "$GEN", "properties": [{"className": "ConstructionPartInfo", "name": "Höhe 高さ", "x": 1}]})",
       R"([{"className": "ConstructionPartInfo", "name": "Höhe 高さ", "x": 1}])"},
      {R"({"id": $GEN, "properties": [{"className": "ConstructionPartInfo", "name": "Hole Material's Split is Curved"},
                                      {"className": "voDesignData:ConstructionPartInfo", "name": "Brutto-Volumen der Wand "}]})",
       R"([{"className": "ConstructionPartInfo", "name": "Hole Material's Split is Curved"},
           {"className": "voDesignData:ConstructionPartInfo", "name": "Brutto-Volumen der Wand "}])"},
      {R"({"id": "$HEXGEN", "properties": {"an": "object"}})", R"({"an": "object"})"},
      {R"({"id": $GEN, "properties": null})", "null"},
      {R"({"id": $GEN, "properties": []})", "[]"},
  };
  // Names the project's schema holds, exactly as given.
  for (char const* name : {"Höhe 高さ", "Hole Material's Split is Curved", "Brutto-Volumen der Wand "})
    DeclarePartProperty(name);
  // The new names must be in the schema before the first request, since a choice naming an unknown
  // property is refused. "Level" needs no declaration because the project already has it.
  ASSERT_EQ(0, Db().SaveChanges("imported properties"));
  // The rows share one group, so each choice replaces the one before it. The last row also shows
  // that an empty list overwrites an earlier choice.
  for (Case const& c : cases) {
    SCOPED_TRACE(c.request);
    Answer const set = Send("Clx.Query.SetGroupProperties", Request(c.request));
    EXPECT_TRUE(set.success);
    EXPECT_TRUE(set.body.isNull());
    // Reopening between writing and reading means the answer must come from what was saved, not
    // from an element still held in memory.
    Reopen();
    Answer const get = Send("Clx.Query.GetGroupProperties", Request(R"({"id": $GEN})"));
    EXPECT_TRUE(get.success);
    Json::Value expected(Json::objectValue);
    expected["properties"] = Parse(c.stored);
    EXPECT_EQ(expected, get.body);
    // The latest saved change has to be the one made by this request.
    EXPECT_EQ("Saved GeneratedClx info", Sqlite().ChangeHistory().back().description);
  }
  EXPECT_TRUE(ErrorLines().empty());
}

TEST_F(PropertyRequestsTest, ChoiceOfManyPropertiesIsStoredWhole) {
  Json::Value properties(Json::arrayValue);
  // The names alone add up to 263,890 characters: 5000 times 9 for "Property ", 18,890 digits and
  // 5000 times 40 for the filler. A limit on the stored text would show as a shortened or failed
  // choice.
  for (int i = 0; i < 5000; ++i) {
    Json::Value property;
    property["className"] = "ConstructionPartInfo";
    property["name"] = "Property " + std::to_string(i) + std::string(40, 'p');
    // Each name has to be declared, because one unknown name would make the whole choice fail.
    DeclarePartProperty(property["name"].asString());
    properties.append(property);
  }
  ASSERT_EQ(0, Db().SaveChanges("imported properties"));
  // The list is attached as a JSON value, so the long text does not have to go through the
  // placeholder search.
  Json::Value request = Request(R"({"id": $GEN})");
  request["properties"] = properties;
  ASSERT_TRUE(Send("Clx.Query.SetGroupProperties", request).success);
  // As in the round trip above, reading after reopening tests the saved data.
  Reopen();
  EXPECT_EQ(properties, Send("Clx.Query.GetGroupProperties", Request(R"({"id": $GEN})")).body["properties"]);
}

TEST_F(PropertyRequestsTest, SetGroupPropertiesRefusals) {
  // The first rows lack a member or are no object. The next ones name an element of the wrong kind
  // or an unreadable id: 1.5, null and an array count as 0, and -1 wraps to 2^64 - 1. The rest
  // have a bad choice. One wrong entry refuses the whole list, even after a valid "Level". Names
  // are case-sensitive, so "level" fails, and a property must belong to the class it is listed
  // with, so SystemType fails for the part class.
  RunRefusals({
      {"Clx.Query.SetGroupProperties", R"({"id": $GEN})", false, "null", Refused},
      {"Clx.Query.SetGroupProperties", R"({"properties": []})", false, "null", Refused},
      {"Clx.Query.SetGroupProperties", R"([{"id": $GEN, "properties": []}])", false, "null", Refused},
      {"Clx.Query.SetGroupProperties", R"("id")", false, "null",
       "----- [ClxQuery.RequestIsValid] - received unkown message: id"},
      {"Clx.Query.SetGroupProperties", R"({"id": $MANUAL, "properties": []})", false, "null",
       "----- [GeneratedClxManager.SetGroupProperties] - group entry with passed group does not exist"},
      {"Clx.Query.SetGroupProperties", R"({"id": $FOLDER, "properties": []})", false, "null",
       "----- [ClxManager.GetCustomGroupForEdit] - failed to get CustomGroup with id: $FOLDER"},
      {"Clx.Query.SetGroupProperties", R"({"id": $PART, "properties": []})", false, "null",
       "----- [ClxManager.GetCustomGroupForEdit] - failed to get CustomGroup with id: $PART"},
      {"Clx.Query.SetGroupProperties", R"({"id": "not an id", "properties": []})", false, "null",
       "----- [ClxManager.GetCustomGroupForEdit] - failed to get CustomGroup with id: 0"},
      {"Clx.Query.SetGroupProperties", R"({"id": 1.5, "properties": []})", false, "null",
       "----- [ClxManager.GetCustomGroupForEdit] - failed to get CustomGroup with id: 0"},
      {"Clx.Query.SetGroupProperties", R"({"id": null, "properties": []})", false, "null",
       "----- [ClxManager.GetCustomGroupForEdit] - failed to get CustomGroup with id: 0"},
      {"Clx.Query.SetGroupProperties", R"({"id": [$GEN], "properties": []})", false, "null",
       "----- [ClxManager.GetCustomGroupForEdit] - failed to get CustomGroup with id: 0"},
      {"Clx.Query.SetGroupProperties", R"({"id": -1, "properties": []})", false, "null",
       "----- [ClxManager.GetCustomGroupForEdit] - failed to get CustomGroup with id: 18446744073709551615"},
      // Names go into the group's rule set: only the schema's own are stored.
      {"Clx.Query.SetGroupProperties",
       R"({"id": $GEN, "properties": [{"className": "ConstructionPartInfo", "name": "Level"},
           {"className": "ConstructionPartInfo", "name": "Level'/><ChildNodeRule><RelatedInstances/></ChildNodeRule><x a='"}]})",
       false, "null",
       R"(----- [ClxQuery.HandleSetGroupProperties] - refused: property \"Level'/><ChildNodeRule><RelatedInstances/></ChildNodeRule><x a='\" is no property of voDesignData:ConstructionPartInfo)"},
      {"Clx.Query.SetGroupProperties",
       R"({"id": $GEN, "properties": [{"className": "ConstructionPartInfo' SchemaName='SorkCore", "name": "Level"}]})",
       false, "null",
       R"(----- [ClxQuery.HandleSetGroupProperties] - refused: class \"ConstructionPartInfo' SchemaName='SorkCore\" is no class of voDesignData)"},
      {"Clx.Query.SetGroupProperties",
       R"({"id": $GEN, "properties": [{"className": "ConstructionPartInfo", "name": "SystemType"}]})", false, "null",
       R"(----- [ClxQuery.HandleSetGroupProperties] - refused: property \"SystemType\" is no property of voDesignData:ConstructionPartInfo)"},
      {"Clx.Query.SetGroupProperties", R"({"id": $GEN, "properties": [{"className": "CustomGroup", "name": "Priority"}]})",
       false, "null",
       R"(----- [ClxQuery.HandleSetGroupProperties] - refused: class \"CustomGroup\" is no class of voDesignData)"},
      {"Clx.Query.SetGroupProperties", R"({"id": $GEN, "properties": [{"className": "ConstructionPartInfo", "name": "level"}]})",
       false, "null",
       R"(----- [ClxQuery.HandleSetGroupProperties] - refused: property \"level\" is no property of voDesignData:ConstructionPartInfo)"},
      {"Clx.Query.SetGroupProperties", R"({"id": $GEN, "properties": [1]})", false, "null",
       "----- [ClxQuery.HandleSetGroupProperties] - refused: a chosen property is no object"},
  });
}

TEST_F(PropertyRequestsTest, GetGroupPropertiesRefusals) {
  // A manual group is found but has no property choice, so its answer fails with a body of
  // {"properties": null}. A missing group fails with a plain null. The text "0x" has no digits and
  // counts as 0, while true counts as 1.
  RunRefusals({
      {"Clx.Query.GetGroupProperties", "{}", false, "null", Refused},
      {"Clx.Query.GetGroupProperties", "17", false, "null", Refused},
      {"Clx.Query.GetGroupProperties", R"({"id": $MANUAL})", false, R"({"properties": null})",
       "----- [ClxManager.GetAdvancedQueryRuleSet] - group entry with passed id does not exist"},
      {"Clx.Query.GetGroupProperties", R"({"id": $FOLDER})", false, "null",
       "----- [ClxManager.GetCustomGroup] - failed to get CustomGroup with id: $FOLDER"},
      {"Clx.Query.GetGroupProperties", R"({"id": "0x"})", false, "null",
       "----- [ClxManager.GetCustomGroup] - failed to get CustomGroup with id: 0"},
      {"Clx.Query.GetGroupProperties", R"({"id": true})", false, "null",
       "----- [ClxManager.GetCustomGroup] - failed to get CustomGroup with id: 1"},
  });
}

TEST_F(PropertyRequestsTest, FailedUpdateAnswersAnErrorAndChangesNothing) {
  std::string const before = DumpDatabase(Sqlite());
  // The fault is limited to updates of this one element, so other writes still work. It applies to
  // each attempt, so trying again would not get past it.
  Sqlite().FailWrites({.failures = WriteFault::EveryOne, .only = WriteSite::Update, .element = m_generated});
  // The choice itself is valid, as the round trip test shows for the same entry, so the request
  // gets as far as the failing update.
  Answer const answer = Send("Clx.Query.SetGroupProperties",
                             Request(R"({"id": $GEN, "properties": [{"className": "ConstructionPartInfo", "name": "Level"}]})"));
  EXPECT_FALSE(answer.success);
  EXPECT_TRUE(answer.body.isNull());
  // The line carries the status of the failed update, and it must be the only one.
  EXPECT_EQ(std::vector<Utf8String>{"----- [GeneratedClxManager.SetGroupProperties] - Failed to SetGroupProperties. "
                                    "KynDbStatus: 32771"},
            ErrorLines());
  // The dump shows that no part of the choice was kept, and the integrity check that the database
  // file structure is still sound after the failed write.
  EXPECT_EQ(before, DumpDatabase(Sqlite()));
  EXPECT_EQ("ok", Sqlite().IntegrityCheck());
}

TEST_F(PropertyRequestsTest, NoProjectOpen) {
  HostClientApp::App().SetProject(nullptr);
  for (char const* type : {"Clx.Query.GetIsSampleProject", "Clx.Query.GetAllProperties",
                           "Clx.Query.SetGroupProperties", "Clx.Query.GetGroupProperties",
                           "Clx.Query.GetClassIdNameMap"}) {
    SCOPED_TRACE(type);
    // The body has both "id" and "properties", so it suits the strictest of the five requests.
    // Building it needs no open project, because the fixture stored the ids.
    Answer const answer = Send(type, Request(R"({"id": $GEN, "properties": []})"));
    EXPECT_FALSE(answer.success);
    EXPECT_TRUE(answer.body.isNull());
  }
  // Without a project the requests fail through their answer alone. The log was last cleared in
  // SetUp, so this covers all five.
  EXPECT_TRUE(ErrorLines().empty());
  // Puts the fixture's database back as the current project, so the test ends in the state SetUp
  // left.
  HostClientApp::App().SetProject(m_db.get());
}

}  // namespace
