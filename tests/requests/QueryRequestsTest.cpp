// The query requests through the dispatcher: making and changing plain and
// advanced query groups, reading an advanced query back, and dropping the
// cached rule sets of a group; good and bad input alike.
#include <gtest/gtest.h>

#include "Clustrel/dispatch/ClxJsonReaders.h"
#include "Clustrel/store/ClxManager.h"
#include "Host/KynClientFx/HostClientApp.h"
#include "Host/Application/HostApplication.h"
#include "requests/TreeRequestsFixture.h"
#include "rules/QueryGroupsFixture.h"
#include "support/StoreState.h"

namespace {

class QueryRequestsTest : public TreeRequestsFixture {
 protected:
  void SetUp() override {
    TreeRequestsFixture::SetUp();
    m_wasActive = IQoPresentationManager::IsActive();
    HostApplication::Current().SetPresentationActive(true);
    m_recorder = RefCountedPtr<InvalidationRecorder>(new InvalidationRecorder());
    IQoPresentationManager::GetManager().GetLocaters().RegisterLocater(m_recorder);
  }
  void TearDown() override {
    IQoPresentationManager::GetManager().GetLocaters().UnregisterLocater(*m_recorder);
    m_recorder = nullptr;
    HostApplication::Current().SetPresentationActive(m_wasActive);
    TreeRequestsFixture::TearDown();
  }

  // The one child group of GROUP, named NEW.
  RefCountedCPtr<CustomGroup> OnlyChild() {
    std::vector<KynElementId> const children = CustomGroup::Get(Db(), Id("GROUP"))->QueryChildGroups();
    EXPECT_EQ(1u, children.size());
    if (children.empty()) return nullptr;
    Name("NEW", children.front());
    return CustomGroup::Get(Db(), children.front());
  }

  RefCountedPtr<InvalidationRecorder> m_recorder;
  bool m_wasActive = true;
};

TEST_F(QueryRequestsTest, PlainQueryGroupIsMadeAndChanged) {
  Answer const added =
      Send("Clx.Query.AddElementsByQuery", Request(R"({"id": ${GROUP}, "displayLabel": "Steel", "label": "q1"})"));
  EXPECT_TRUE(added.success);
  ExpectJson(R"({"return": 0})", added.body);
  RefCountedCPtr<CustomGroup> group = OnlyChild();
  ASSERT_TRUE(group);
  EXPECT_EQ("Steel", group->GetUserLabel());
  EXPECT_EQ("q1", group->GetCode().GetValue());
  EXPECT_EQ(ClxManager::FormatScopeId(Id("GROUP")), group->GetCode().GetScope());

  // A query sent as JSON is kept as its JSON text.
  Answer const edited = Send("Clx.Query.EditQuery",
                             Request(R"({"id": ${NEW}, "displayLabel": "Timber", "label": {"QoClass": {"a": 1}}})"));
  EXPECT_TRUE(edited.success);
  EXPECT_TRUE(edited.body.isNull());
  group = CustomGroup::Get(Db(), Id("NEW"));
  EXPECT_EQ("Timber", group->GetUserLabel());
  EXPECT_EQ(R"({"QoClass":{"a":1}})", group->GetCode().GetValue());
  EXPECT_EQ("CustomGroup query changed", Sqlite().ChangeHistory().back().description);
}

TEST_F(QueryRequestsTest, AdvancedQueryIsStoredAsSentAndAnsweredAsTheGroupsProperties) {
  // Members the library does not read are kept as they came.
  char const* const query =
      R"([{"queries": [{"QoClass": {"QoClassName": "ConstructionPartInfo"}, "QoProperty": {"QoPropertyName": "Zone"},)"
      R"( "Operator": "Equal", "Value": "<&\"'>", "x": "<&\"'>"}]}])";
  Answer const added = Send("Clx.Query.AddAdvancedQuery",
                            Request(std::string(R"({"id": ${GROUP}, "displayLabel": "A", "label": )") + query + "}"));
  EXPECT_TRUE(added.success);
  ExpectJson(R"({"return": 0})", added.body);
  RefCountedCPtr<CustomGroup> const group = OnlyChild();
  ASSERT_TRUE(group);
  EXPECT_EQ("A", group->GetUserLabel());
  Answer const read = Send("Clx.Query.GetGroupProperties", Request(R"({"id": ${NEW}})"));
  EXPECT_TRUE(read.success);
  ExpectJson(std::string(R"({"properties": )") + query + "}", read.body);

  Utf8String const before = group->GetCode().GetValue();
  char const* const other =
      R"([{"queries": [{"QoClass": {"QoClassName": "ConstructionPartInfo"}, "QoProperty": {"QoPropertyName": "Level"},)"
      R"( "Operator": "IsNull", "other": 1}]}])";
  Answer const edited = Send("Clx.Query.EditAdvancedQuery",
                             Request(std::string(R"({"id": ${NEW}, "displayLabel": "B", "label": )") + other + "}"));
  EXPECT_TRUE(edited.success);
  EXPECT_TRUE(edited.body.isNull());
  EXPECT_NE(before, CustomGroup::Get(Db(), Id("NEW"))->GetCode().GetValue());
  ExpectJson(std::string(R"({"properties": )") + other + "}",
             Send("Clx.Query.GetGroupProperties", Request(R"({"id": ${NEW}})")).body);
}

TEST_F(QueryRequestsTest, RefusalsAnswerAndChangeNothing) {
  AddMember(Id("GROUP"), Id("PART"), 1);
  Name("MEMBERS", Id("GROUP"));
  m_log->Clear();
  struct Type {
    char const* type;
    bool answersReturn;
    char const* label;
  } const types[] = {
      {"Clx.Query.AddElementsByQuery", true, R"("q")"},
      {"Clx.Query.EditQuery", false, R"("q")"},
      {"Clx.Query.AddAdvancedQuery", true, R"([{"queries": []}])"},
      {"Clx.Query.EditAdvancedQuery", false, R"([{"queries": []}])"},
  };
  std::string const before = StoredTree();
  for (Type const& t : types) {
    std::string const full = std::string(R"({"id": ${TARGET}, "displayLabel": "x", "label": )") + t.label + "}";
    for (Refusal const& refusal : BadInputFor(t.type, full, {"id", "displayLabel", "label"}, "CustomGroup")) {
      SCOPED_TRACE(refusal.request);
      m_log->Clear();
      Answer const answer = Send(t.type, Request(refusal.request));
      EXPECT_FALSE(answer.success);
      if (t.answersReturn)
        ExpectJson(R"({"return": 32768})", answer.body);
      else
        EXPECT_TRUE(answer.body.isNull());
      EXPECT_EQ(std::vector<Utf8String>{Substitute(refusal.line)}, ErrorLines());
    }
  }
  // The store refuses a query group below a group with members.
  m_log->Clear();
  Answer const refused =
      Send("Clx.Query.AddElementsByQuery", Request(R"({"id": ${MEMBERS}, "displayLabel": "x", "label": "q"})"));
  EXPECT_FALSE(refused.success);
  ExpectJson(R"({"return": 32768})", refused.body);
  ASSERT_EQ(1u, ErrorLines().size());
  EXPECT_TRUE(IsScopeLine(ErrorLines()[0], "Clustrel/rules/ClxManagerQueries.cpp", "AddElementsByQuery",
                          "Group has member elements, can't add elements by query."));
  EXPECT_FALSE(Sqlite().HasPendingChanges());
  EXPECT_EQ(before, StoredTree());

  // A group without an advanced query has no properties to answer.
  m_log->Clear();
  Answer const properties = Send("Clx.Query.GetGroupProperties", Request(R"({"id": ${GROUP}})"));
  EXPECT_FALSE(properties.success);
  ExpectJson(R"({"properties": null})", properties.body);
  EXPECT_EQ(
      std::vector<Utf8String>{"----- [ClxManager.GetAdvancedQueryRuleSet] - group entry with passed id does not exist"},
      ErrorLines());
}

// An edit writes the query of one kind of group. On a manual group it would
// turn the group into a query group that hides its members; on a query group of
// the other kind or a generated group it would leave a query nothing draws.
TEST_F(QueryRequestsTest, EditsOfAGroupOfAnotherKindAreRefused) {
  char const* const advancedQuery =
      R"([{"queries": [{"QoClass": {"QoClassName": "ConstructionPartInfo"}, "QoProperty": {"QoPropertyName": )"
      R"("Material"}, "Operator": "Equal", "Value": "Steel"}]}])";
  ASSERT_TRUE(
      Send("Clx.Query.AddElementsByQuery", Request(R"({"id": ${GROUP}, "displayLabel": "P", "label": "q"})")).success);
  Name("PLAIN", OnlyChild()->GetElementId());
  ASSERT_TRUE(Send("Clx.Query.AddAdvancedQuery",
                   Request(std::string(R"({"id": ${GROUP}, "displayLabel": "A", "label": )") + advancedQuery + "}"))
                  .success);
  Name("ADVANCED", CustomGroup::Get(Db(), Id("GROUP"))->QueryChildGroups().back());
  Answer const generated = Send(
      "Clx.Query.CreateCustomGroup",
      Request(R"({"id": ${GROUP}, "label": "G", "className": "CustomGroup", "type": "generatedClx"})"));
  ASSERT_TRUE(generated.success);
  Name("GENERATED", generated.body["id"].asUInt64());
  Name("MANUAL", AddGroup(Id("FOLDER"), "Manual"));
  AddMember(Id("MANUAL"), Id("PART"), 0);
  ASSERT_STREQ("queryClx", ClxManager::GetGroupType(*CustomGroup::Get(Db(), Id("ADVANCED"))));
  ASSERT_STREQ("generatedClx", ClxManager::GetGroupType(*CustomGroup::Get(Db(), Id("GENERATED"))));

  std::string const plainEdit = R"(", "displayLabel": "x", "label": "other"})";
  std::string const advancedEdit = std::string(R"(", "displayLabel": "x", "label": )") + advancedQuery + "}";
  auto row = [](char const* type, char const* target, std::string const& rest, char const* kind, char const* wanted) {
    std::string const operation = std::string(type).substr(std::string("Clx.Query.").size());
    return Refusal{type, std::string(R"({"id": "${)") + target + "}" + rest,
                   "----- [ClxManager." + operation + "] - CustomGroup ${" + target + "} is " + kind + ", not " +
                       wanted + ": its query is not changed"};
  };
  char const* const plain = "a plain query group";
  char const* const advanced = "an advanced query group";
  ExpectRefusals({
      row("Clx.Query.EditQuery", "MANUAL", plainEdit, "a manual group", plain),
      row("Clx.Query.EditQuery", "GROUP", plainEdit, "a manual group", plain),
      row("Clx.Query.EditQuery", "ADVANCED", plainEdit, advanced, plain),
      row("Clx.Query.EditQuery", "GENERATED", plainEdit, "a generated group", plain),
      row("Clx.Query.EditAdvancedQuery", "MANUAL", advancedEdit, "a manual group", advanced),
      row("Clx.Query.EditAdvancedQuery", "PLAIN", advancedEdit, plain, advanced),
      row("Clx.Query.EditAdvancedQuery", "GENERATED", advancedEdit, "a generated group", advanced),
  });
}

// A stored advanced query that cannot become rules would leave the whole tree
// of its parent undrawn: add and edit refuse it, saying what is wrong.
TEST_F(QueryRequestsTest, AdvancedQueriesThatCannotBeDrawnAreRefusedAtAddAndEdit) {
  char const* const good =
      R"({"QoClass": {"QoClassName": "ConstructionPartInfo"}, "QoProperty": {"QoPropertyName": "Zone"},)"
      R"( "Operator": "Equal", "Value": "North"})";
  auto with = [&](char const* member, char const* value) {
    Json::Value query = Parse(good);
    if (value)
      query[member] = Parse(value);
    else
      query.removeMember(member);
    return "[{\"queries\": [" + ClxJson::ToCompactText(query) + "]}]";
  };
  ASSERT_TRUE(Send("Clx.Query.AddAdvancedQuery",
                   Request(std::string(R"({"id": ${GROUP}, "displayLabel": "A", "label": [{"queries": [)") + good +
                           "]}]}"))
                  .success);
  Name("ADVANCED", OnlyChild()->GetElementId());
  std::string const first = "query 1 of entry 1 ";
  struct Row {
    std::string label;
    std::string problem;
  } const rows[] = {
      {"[]", "the query has no entries"},
      {"null", "the query is no list of entries"},
      {R"("Zone = North")", "the query is no list of entries"},
      {std::string(R"({"queries": [)") + good + "]}", "the query is no list of entries"},
      {"[5]", "entry 1 is no object"},
      {R"([{"queries": []}])", "entry 1 has no queries"},
      {R"([{"queries": {"a": 1}}])", "entry 1 has no list of queries"},
      {R"([{"query": []}])", "entry 1 has no list of queries"},
      {std::string(R"([{"queries": [)") + good + "]}, {\"queries\": []}]", "entry 2 has no queries"},
      {R"([{"queries": [null]}])", first + "is no object"},
      {std::string(R"([{"queries": [)") + good + R"(, {"QoClass": {"QoClassName": "ConstructionPartInfo"}}]}])",
       "query 2 of entry 1 has no class name or no property name"},
      {with("QoClass", R"({"QoClassName": "WallInfo"})"), first + "names a class that no construction element carries"},
      {with("QoClass", R"({"QoClassName": 7})"), first + "names no class"},
      {with("QoProperty", R"({"QoPropertyName": ["Zone"]})"), first + "names no property"},
      {with("QoClass", R"({"QoClassName": "AllClasses"})"), first + "names no class"},
      {with("Operator", R"("Between")"), first + "has no known operator"},
      {with("Operator", nullptr), first + "has no known operator"},
      {with("Value", "null"), first + "has no value, or one that is no text, number or boolean"},
      {with("Value", "[1]"), first + "has no value, or one that is no text, number or boolean"},
      {with("Value", R"({"a": 1})"), first + "has no value, or one that is no text, number or boolean"},
      {with("Value", nullptr), first + "has no value, or one that is no text, number or boolean"},
  };
  std::string const before = StoredTree();
  for (Row const& row : rows) {
    for (char const* type : {"Clx.Query.AddAdvancedQuery", "Clx.Query.EditAdvancedQuery"}) {
      SCOPED_TRACE(std::string(type) + " " + row.label);
      bool const adds = std::string(type) == "Clx.Query.AddAdvancedQuery";
      m_log->Clear();
      Answer const answer = Send(type, Request(std::string(R"({"id": ${)") + (adds ? "GROUP" : "ADVANCED") +
                                               R"(}, "displayLabel": "x", "label": )" + row.label + "}"));
      EXPECT_FALSE(answer.success);
      EXPECT_EQ(adds ? Parse(R"({"return": 32768})") : Json::Value(), answer.body);
      EXPECT_EQ(std::vector<Utf8String>{std::string("----- [ClxQuery.Handle") + (adds ? "Add" : "Edit") +
                                        "AdvancedQuery] - refused: " + row.problem},
                ErrorLines());
      EXPECT_FALSE(Sqlite().HasPendingChanges());
    }
  }
  EXPECT_EQ(before, StoredTree());
}

// Every name of a query goes into a rule set, which is shared with other
// users: only names of the project's schema are stored, exactly as given.
TEST_F(QueryRequestsTest, NamesTheSchemaDoesNotHoldAreRefusedAtAddAndEdit) {
  auto query = [](char const* cls, char const* property) {
    Json::Value query(Json::objectValue);
    query["QoClass"]["QoClassName"] = cls;
    query["QoProperty"]["QoPropertyName"] = property;
    query["Operator"] = "Equal";
    query["Value"] = "Steel";
    return query;
  };
  auto advanced = [](std::vector<Json::Value> const& queries) {
    Json::Value list(Json::arrayValue);
    for (Json::Value const& q : queries) list.append(Json::Value(Json::objectValue))["queries"].append(q);
    return list;
  };
  Json::Value const steel = query("ConstructionPartInfo", "Material");
  ASSERT_TRUE(Send("Clx.Query.AddElementsByQuery",
                   Request(R"({"id": ${GROUP}, "displayLabel": "P", "label": )" + ClxJson::ToCompactText(steel) + "}"))
                  .success);
  Name("PLAIN", OnlyChild()->GetElementId());
  ASSERT_TRUE(Send("Clx.Query.AddAdvancedQuery", Request(R"({"id": ${GROUP}, "displayLabel": "A", "label": )" +
                                                         ClxJson::ToCompactText(advanced({steel})) + "}"))
                  .success);
  Name("ADVANCED", CustomGroup::Get(Db(), Id("GROUP"))->QueryChildGroups().back());

  char const* const hostile = "Material'/><ChildNodeRule><RelatedInstances/></ChildNodeRule><x a='";
  Json::Value allClasses = query("AllClasses", "Material");
  allClasses["QoProperty"]["AllClasses"].append(Json::Value(Json::objectValue))["QoClassName"] = "ConstructionPartInfo";
  allClasses["QoProperty"]["AllClasses"].append(Json::Value(Json::objectValue))["QoClassName"] =
      "SystemComponentAssemblyInfo";
  std::string const notOfPart = R"(is no property of voDesignData:ConstructionPartInfo)";
  struct Row {
    char const* type;
    char const* target;
    Json::Value label;
    std::string problem;
  } const rows[] = {
      {"Clx.Query.AddAdvancedQuery", "GROUP", advanced({query("ConstructionPartInfo", hostile)}),
       std::string("property \"") + hostile + "\" " + notOfPart},
      {"Clx.Query.AddAdvancedQuery", "GROUP", advanced({steel, query("ConstructionPartInfo", "SystemType")}),
       "property \"SystemType\" " + notOfPart},
      {"Clx.Query.AddAdvancedQuery", "GROUP", advanced({query("ConstructionPartInfo' SchemaName='SorkCore", "Level")}),
       "query 1 of entry 1 has a class or property name that cannot be written"},
      {"Clx.Query.AddAdvancedQuery", "GROUP", advanced({allClasses}),
       "property \"Material\" is no property of voDesignData:SystemComponentAssemblyInfo"},
      {"Clx.Query.EditAdvancedQuery", "ADVANCED", advanced({steel, query("ConstructionPartInfo", hostile)}),
       std::string("property \"") + hostile + "\" " + notOfPart},
      {"Clx.Query.AddElementsByQuery", "GROUP", ClxJson::ToCompactText(query("ConstructionPartInfo", hostile)),
       std::string("property \"") + hostile + "\" " + notOfPart},
      {"Clx.Query.EditQuery", "PLAIN", ClxJson::ToCompactText(advanced({query("CustomGroup", "Priority")})),
       "class \"CustomGroup\" is no class of voDesignData"},
  };
  std::string const before = StoredTree();
  for (Row const& row : rows) {
    SCOPED_TRACE(std::string(row.type) + " " + ClxJson::ToCompactText(row.label));
    m_log->Clear();
    Json::Value request = Request(std::string(R"({"id": ${)") + row.target + R"(}, "displayLabel": "x"})");
    request["label"] = row.label;
    Answer const answer = Send(row.type, request);
    EXPECT_FALSE(answer.success);
    std::string const type(row.type);
    bool const adds = type.find(".Add") != std::string::npos;
    EXPECT_EQ(adds ? Parse(R"({"return": 32768})") : Json::Value(), answer.body);
    std::string const handler = "Handle" + type.substr(std::string("Clx.Query.").size());
    EXPECT_EQ(std::vector<Utf8String>{"----- [ClxQuery." + handler + "] - refused: " + row.problem}, ErrorLines());
    EXPECT_FALSE(Sqlite().HasPendingChanges());
  }
  EXPECT_EQ(before, StoredTree());
}

TEST_F(QueryRequestsTest, InvalidationNamesTheSearchTreeWhenATypeIsGiven) {
  Name("SUB", AddGroup(Id("GROUP"), "Sub"));
  auto dropped = [&](std::string const& request) {
    m_recorder->dropped.clear();
    Answer const answer = Send("Clx.Query.InvalidateCacheOfRuleSetEntries", Request(request));
    EXPECT_TRUE(answer.success) << request;
    EXPECT_TRUE(answer.body.isNull());
    return m_recorder->dropped;
  };
  EXPECT_EQ((std::vector<Utf8String>{"CustomGroup", "CustomGroup"}), dropped(R"({"id": ${SUB}})"));

  ASSERT_TRUE(
      Send("Clx.Query.AddAdvancedQuery",
           Request(R"({"id": ${SUB}, "displayLabel": "A", "label": [{"queries": [{"QoClass": {"QoClassName": )"
                   R"("ConstructionPartInfo"}, "QoProperty": {"QoPropertyName": "Zone"}, "Operator": "IsNotNull"}]}]})"))
          .success);
  Utf8String const sub = std::to_string(Id("SUB")), group = std::to_string(Id("GROUP"));
  EXPECT_EQ((std::vector<Utf8String>{"AdvancedQueryClx" + sub, "AdvancedQueryClx" + group}),
            dropped(R"({"id": ${SUB}})"));
  for (char const* type : {"null", "\"generatedClx\"", "false"})
    EXPECT_EQ((std::vector<Utf8String>{"AdvancedQueryClxSearch" + sub, "AdvancedQueryClx" + group}),
              dropped(Substitute(R"({"id": ${SUB}, "type": )") + type + "}"))
        << type;

  // Refusals: no "id", no such group (asked of the host, without a line), no project.
  for (char const* request : {R"({"type": 1})", R"({"id": ${FOLDER}})", R"({"id": ${NOTHING}})"}) {
    m_recorder->dropped.clear();
    Answer const answer = Send("Clx.Query.InvalidateCacheOfRuleSetEntries", Request(request));
    EXPECT_FALSE(answer.success) << request;
    EXPECT_TRUE(m_recorder->dropped.empty());
  }
  HostClientApp::App().SetProject(nullptr);
  EXPECT_FALSE(Send("Clx.Query.InvalidateCacheOfRuleSetEntries", Request(R"({"id": ${SUB}})")).success);
  HostClientApp::App().SetProject(&Db());
}

}  // namespace
