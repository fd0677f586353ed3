// The host's view requests in a session: "Host.Frontstage" opens the group
// editing screen that "add visible elements" needs, "Host.Nodes" answers the
// whole drawn tree, and the expand notification comes before its answer.
#include <gtest/gtest.h>

#include <sstream>

#include "Clustrel/host/Strathel.h"
#include "apps/clustrel-host/JsonLine.h"
#include "support/SessionProjectFixture.h"

namespace {

// Drives one session with JSON request lines and compares the parsed answers with values built by
// hand. SetUp opens a project of two assemblies with two parts each, one loose part and one
// annotation; Ask sends a line that has exactly one answer, and Lines is called directly where a
// request yields more. Leaf, Id and Text build the expected side. The steps inside a test depend
// on their order, because the session keeps what earlier requests displayed, opened or selected.
class HostViewTest : public SessionProjectFixture {
 protected:
  void SetUp() override {
    ReferenceProjectOptions options;
    options.assemblies = 2;
    options.partsPerAssembly = 2;
    options.looseParts = 1;
    options.annotations = 1;
    OpenReferenceProject("clx-view", options, "Seen");
  }

  // Any count other than one is reported as a failure, yet the test goes on: the last line is
  // returned, or a null value when there is none, whose members read as empty text.
  Json::Value Ask(std::string const& line) {
    std::vector<Json::Value> lines = Lines(line);
    EXPECT_EQ(1u, lines.size()) << line;
    return lines.empty() ? Json::Value() : lines.back();
  }
  static Json::Value JsonOf(std::string const& text) {
    Json::Value value;
    EXPECT_TRUE(JsonLine::Parse(text, value).IsOk()) << text;
    return value;
  }
  // Parsed numbers are signed and built ones unsigned; their texts compare alike.
  static std::string Text(Json::Value const& value) { return JsonLine::Write(value); }
  std::string Id(KynElementId id) { return std::to_string(id); }
  // The id must belong to an element of the open project, since the result of the lookup is used
  // at once. The empty "children" array is set explicitly because a missing member would print
  // differently from [].
  Json::Value Leaf(KynElementId id) {
    KynElementCPtr element = m_session->Project()->Elements().GetElement(id);
    Json::Value node(Json::objectValue);
    node["key"]["classId"] = Json::UInt64(element->GetClassId());
    node["key"]["instanceId"] = Json::UInt64(id);
    node["label"] = element->GetUserLabel();
    node["children"] = Json::Value(Json::arrayValue);
    return node;
  }
};

TEST_F(HostViewTest, TheOpenScreenLetsVisibleElementsInAndTheTreeShowsThem) {
  // The index relies on the counts in SetUp: at(1) needs two parts per assembly and throws if
  // there are fewer.
  KynElementId const part = m_project.assemblies.at(0).parts.at(1);
  KynElementId const loose = m_project.looseParts.at(0);
  // The same text is sent before and after the screen opens, so the open screen is what separates
  // the error from the success.
  std::string const add = R"({"type": "Clx.Query.AddVisibleElements", "request": {"id": )" + Id(m_group) + "}}";

  // Only "viewportActive" is sent, yet the answer carries "open" too. The later request sends only
  // "open" and "viewportActive" stays true: a request changes just the members it names.
  Json::Value answer = Ask(R"({"type": "Host.Frontstage", "request": {"viewportActive": true}})");
  EXPECT_EQ(JsonOf(R"({"type":"Host.Frontstage","status":"success","body":{"open":false,"viewportActive":true}})"),
            answer);
  // The annotation is displayed along with the two parts but is absent from the expected tree
  // below, so adding visible elements must leave it out.
  EXPECT_EQ("success", Ask(R"({"type": "Host.Display", "request": {"ids": [)" + Id(part) + "," + Id(loose) + "," +
                           Id(m_project.annotations.at(0)) + "]}}")["status"].asString());
  EXPECT_EQ("error", Ask(add)["status"].asString());   // the screen is closed

  answer = Ask(R"({"type": "Host.Frontstage", "request": {"open": true}})");
  EXPECT_EQ(JsonOf(R"({"open":true,"viewportActive":true})"), answer["body"]);
  EXPECT_EQ("success", Ask(add)["status"].asString());

  // The root folder is hidden: the group is the one top node, its members below it.
  Json::Value seen = Leaf(m_group);
  // Arrays keep their order in the compared text, so the part has to come before the loose part
  // here.
  seen["children"].append(Leaf(part));
  seen["children"].append(Leaf(loose));
  Json::Value expected(Json::objectValue);
  expected["nodes"].append(seen);
  answer = Ask(R"({"type": "Host.Nodes", "request": {"ruleset": "CustomGroup"}})");
  EXPECT_EQ("success", answer["status"].asString());
  EXPECT_EQ(Text(expected), Text(answer["body"]));

  ASSERT_EQ("success", Ask(R"({"type": "Host.Select", "request": {"ids": [)" + Id(loose) + "]}}")["status"].asString());
  // Lines is used instead of Ask because two lines are due: the notification first, then the
  // answer with id 3.
  std::vector<Json::Value> lines = Lines(R"({"id": 3, "type": "Clx.Query.ExpandToSelectedInstances", "request": {"id": )" +
                                         Id(m_group) + R"(, "ruleset": "CustomGroup"}})");
  ASSERT_EQ(2u, lines.size());
  Json::Value path(Json::arrayValue);
  // The path runs from the group down to the selected element. Both nodes start with the group's
  // class id, and the second then gets that of the loose part.
  for (KynElementId id : {m_group, loose}) {
    Json::Value node(Json::objectValue);
    node["QoClassId"] = seen["key"]["classId"];
    if (id == loose) node["QoClassId"] = Leaf(loose)["key"]["classId"];
    node["QoInstanceId"] = Json::UInt64(id);
    path.append(node);
  }
  Json::Value notification(Json::objectValue);
  notification["notification"] = "CustomGroupWidget.Messages.ExpandHierarchy";
  // The body is a list of paths, so one selected element gives a list holding one path of two
  // nodes.
  notification["body"].append(path);
  EXPECT_EQ(Text(notification), Text(lines[0]));
  EXPECT_EQ(JsonOf(R"({"id":3,"type":"Clx.Query.ExpandToSelectedInstances","status":"success","body":null})"),
            lines[1]);
}

TEST_F(HostViewTest, MalformedViewRequestsAreRefusedAndChangeNothing) {
  struct Case {
    char const* line;
    char const* error;
  };
  // All cases run in one session, so a change made by any of them would show in the check after
  // the loop. The case with "open" true and "viewportActive" 1 matters most there: its first
  // member is valid, so both must be checked before either is applied.
  Case const cases[] = {
      {R"({"type": "Host.Frontstage"})", R"(the request must be an object with "open" and/or "viewportActive")"},
      {R"({"type": "Host.Frontstage", "request": {}})", R"(give "open" and/or "viewportActive")"},
      {R"({"type": "Host.Frontstage", "request": {"open": "yes"}})", R"("open" must be true or false)"},
      {R"({"type": "Host.Frontstage", "request": {"open": true, "viewportActive": 1}})",
       R"("viewportActive" must be true or false)"},
      {R"({"type": "Host.Nodes", "request": {}})", R"("ruleset" must be a rule-set id)"},
      {R"({"type": "Host.Nodes", "request": {"ruleset": 5}})", R"("ruleset" must be a rule-set id)"},
      {R"({"type": "Host.Nodes", "request": {"ruleset": "Nope"}})", "no rule set Nope"},
      {R"({"type": "Host.Nodes", "request": {"ruleset": "CustomGroup", "settings": 3}})",
       R"("settings" must be an object of setting values)"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.line);
    Json::Value const answer = Ask(c.line);
    EXPECT_EQ("error", answer["status"].asString());
    EXPECT_EQ(c.error, answer["body"]["error"].asString());
  }
  // Nothing was opened or activated on the way.
  EXPECT_EQ(JsonOf(R"({"open":false,"viewportActive":false})"),
            Ask(R"({"type": "Host.Frontstage", "request": {"open": false}})")["body"]);

  // This has to come last, as the steps above need the open project. The request that follows is
  // well formed and succeeds in the other test, so the closed project is the reason for its
  // refusal.
  Lines(R"({"type": "Host.CloseProject"})");   // the library's close notification, then the answer
  EXPECT_EQ("no project is open",
            Ask(R"({"type": "Host.Nodes", "request": {"ruleset": "CustomGroup"}})")["body"]["error"].asString());
}

}  // namespace
