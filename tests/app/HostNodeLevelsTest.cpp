// "Host.Nodes" one level at a time, as the page unfolds a tree: walked down
// level by level and page by page it gives the whole tree's nodes, each saying
// whether it has children; a level drawn before shows what was saved since
// (here or by another process); "Host.NodeElements" answers the elements at
// and below a node; "Host.Selection" answers the selection.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <sstream>

#include "apps/clustrel-host/JsonLine.h"
#include "support/SessionProjectFixture.h"

namespace {

// The tests compare two ways of getting a tree from Host.Nodes: in one answer, or level by level
// with the key of a node as the next parent. Two recursive helpers walk both in step, one checking
// the nodes and the other the element ids of each node. Requests go through Ask straight to the
// session as JSON values. The walks run over the tree of custom groups and over a generated tree,
// whose group has to be created and given its properties before its rule-set id can be used.
Json::Value Parsed(std::string const& text) {
  Json::Value value;
  EXPECT_TRUE(JsonLine::Parse(text, value).IsOk()) << text;
  return value;
}

// A key answered for a level carries its parent's key, while a key in the whole tree does not, so
// the member is dropped before the two are compared. The key is taken by value and the caller's
// copy keeps its parent.
Json::Value WithoutParent(Json::Value key) {
  key.removeMember("parent");
  return key;
}

class HostNodeLevelsTest : public SessionProjectFixture {
 protected:
  void SetUp() override {
    ReferenceProjectOptions options;
    options.assemblies = 3;
    options.partsPerAssembly = 3;
    OpenReferenceProject("clx-levels", options);
  }

  Json::Value Ask(std::string const& type, Json::Value const& request) {
    Json::Value message(Json::objectValue);
    message["type"] = type;
    message["request"] = request;
    return m_session->Answer(message);
  }
  // The label is pasted into JSON text as it stands, so it must not contain quotes or backslashes.
  uint64_t Create(uint64_t parent, char const* className, char const* label, char const* type) {
    Json::Value const answer = Ask("Clx.Query.CreateCustomGroup",
                                   Parsed(R"({"id": )" + std::to_string(parent) + R"(, "label": ")" + label +
                                          R"(", "className": ")" + className + R"(", "type": ")" + type + R"("})"));
    EXPECT_EQ(answer["status"].asString(), "success") << answer;
    return answer["body"]["id"].asUInt64();
  }
  uint64_t CreateFolder(uint64_t parent, char const* label) {
    Json::Value const answer =
        Ask("Clx.Query.CreateCustomGroupFolder", Parsed(R"({"id": )" + std::to_string(parent) + R"(, "label": ")" + label + "\"}"));
    EXPECT_EQ(answer["status"].asString(), "success") << answer;
    return answer["body"]["id"].asUInt64();
  }
  // A generated group under the root folder over every part by Zone, then Level.
  std::string GeneratedTree() {
    uint64_t const group = Create(m_project.rootFolder, "CustomGroupFolder", "By zone", "generatedClx");
    // The order of the properties sets the nesting: zones at the top, and levels within each zone.
    // Other tests depend on this, such as the one that asks for a level at the top and expects a
    // refusal.
    Json::Value const set = Ask("Clx.Query.SetGroupProperties",
                                Parsed(R"({"id": )" + std::to_string(group) +
                                       R"(, "properties": [{"className": "ConstructionPartInfo", "name": "Zone"},
                                                           {"className": "ConstructionPartInfo", "name": "Level"}]})"));
    EXPECT_EQ(set["status"].asString(), "success") << set;
    return "GeneratedClx" + std::to_string(group);
  }
  // A null parent is still sent, as it asks for the top level. A null offset or limit is left out,
  // so the request falls back on what the session does without them.
  Json::Value Level(std::string const& ruleset, Json::Value const& parent, Json::Value offset = Json::Value(),
                    Json::Value limit = Json::Value()) {
    Json::Value request(Json::objectValue);
    request["ruleset"] = ruleset;
    request["parent"] = parent;
    if (!offset.isNull()) request["offset"] = offset;
    if (!limit.isNull()) request["limit"] = limit;
    return Ask("Host.Nodes", request);
  }
  // Leaving parent out is what asks for the whole tree; a null parent would ask for the top level
  // alone.
  Json::Value WholeTree(std::string const& ruleset) {
    Json::Value request(Json::objectValue);
    request["ruleset"] = ruleset;
    return Ask("Host.Nodes", request);
  }
  std::vector<std::string> TopLabels(std::string const& ruleset) {
    std::vector<std::string> labels;
    Json::Value const answer = Level(ruleset, Json::Value());
    for (Json::Value const& node : answer["body"]["nodes"]) labels.push_back(node["label"].asString());
    return labels;
  }

  // Walks the level under parent in pages of two and checks it against the whole tree's nodes there.
  void ExpectLevelsMatch(std::string const& ruleset, Json::Value const& parent, Json::Value const& whole, int& nodes) {
    // With five nodes the pages start at 0, 2 and 4 and hold 2, 2 and 1: at 4 the end is reached,
    // since 4 + 2 >= 5, and 5 - 4 = 1 node must be left. With four nodes the walk stops at offset
    // 2 on a full page, without asking for an empty one. A level without nodes takes one request,
    // which must return none.
    Json::Value level(Json::arrayValue);
    for (Json::UInt offset = 0;; offset += 2) {
      Json::Value const page = Level(ruleset, parent, offset, 2);
      ASSERT_EQ(page["status"].asString(), "success") << page;
      // The total counts the whole level and must be the same on each page.
      EXPECT_EQ(page["body"]["total"].asUInt(), whole.size());
      for (Json::Value const& node : page["body"]["nodes"]) level.append(node);
      if (offset + 2 >= whole.size()) {
        EXPECT_EQ(page["body"]["nodes"].size(), whole.size() - offset);
        break;
      }
      ASSERT_EQ(page["body"]["nodes"].size(), 2u);
    }
    // The sizes must agree before the nodes are compared by position below.
    ASSERT_EQ(level.size(), whole.size());
    for (Json::ArrayIndex i = 0; i < whole.size(); ++i) {
      Json::Value const& node = level[i];
      SCOPED_TRACE(node["label"].asString());
      // The count runs on through the recursion, so the caller can tell that the walk really met
      // nodes.
      ++nodes;
      EXPECT_EQ(JsonLine::Write(WithoutParent(node["key"])), JsonLine::Write(whole[i]["key"]));
      // The parent within a key must be the very key that was asked with. Keys thus carry the
      // whole path to the top, and a nested node can be named by its key alone.
      EXPECT_EQ(JsonLine::Write(node["key"]["parent"]), JsonLine::Write(parent.isNull() ? Json::Value() : parent));
      EXPECT_EQ(node["label"], whole[i]["label"]);
      // A node of the whole tree with no children member reads as null, which also counts as
      // empty.
      EXPECT_EQ(node["hasChildren"].asBool(), !whole[i]["children"].empty());
      // The descent uses the key from the level's answer, as the page does, because the key from
      // the whole tree lacks the path.
      if (node["hasChildren"].asBool()) ExpectLevelsMatch(ruleset, node["key"], whole[i]["children"], nodes);
    }
  }

  // The element ids at a node of the whole tree and below it, ascending.
  static void CollectIds(Json::Value const& node, std::set<uint64_t>& ids) {
    // A grouping node has no instanceId and adds nothing itself; its elements come from the nodes
    // below. The set keeps an element once even if it appears in several branches.
    if (node["key"].isMember("instanceId")) ids.insert(node["key"]["instanceId"].asUInt64());
    for (Json::Value const& child : node["children"]) CollectIds(child, ids);
  }
  // Every node under parent, level by level: "Host.NodeElements" answers what the whole tree holds there.
  void ExpectElementsMatch(std::string const& ruleset, Json::Value const& parent, Json::Value const& whole,
                           size_t& widest) {
    // The level is asked for without a limit, so all its nodes must come in this one answer.
    Json::Value const level = Level(ruleset, parent);
    ASSERT_EQ(level["body"]["nodes"].size(), whole.size()) << level;
    for (Json::ArrayIndex i = 0; i < whole.size(); ++i) {
      Json::Value const& node = level["body"]["nodes"][i];
      SCOPED_TRACE(JsonLine::Write(node["key"]));
      std::set<uint64_t> expected;
      CollectIds(whole[i], expected);
      Json::Value request(Json::objectValue);
      request["ruleset"] = ruleset;
      request["node"] = node["key"];
      Json::Value const answer = Ask("Host.NodeElements", request);
      ASSERT_EQ(answer["status"].asString(), "success") << answer;
      std::vector<uint64_t> ids;
      for (Json::Value const& id : answer["body"]["ids"]) ids.push_back(id.asUInt64());
      // The expected ids are ascending and free of repeats, and comparing the lists in order
      // demands the same of the answer.
      EXPECT_EQ(ids, std::vector<uint64_t>(expected.begin(), expected.end()));
      // The largest answer is kept across the recursion, so that the caller can rule out a tree of
      // nodes with hardly any elements.
      widest = std::max(widest, ids.size());
      if (node["hasChildren"].asBool()) ExpectElementsMatch(ruleset, node["key"], whole[i]["children"], widest);
    }
  }
};

TEST_F(HostNodeLevelsTest, LevelByLevelAndPageByPageTheWholeTreeComes) {
  // Walls has children and Empty has none, so hasChildren is tested both ways in the tree of
  // custom groups.
  uint64_t const folder = CreateFolder(m_project.rootFolder, "Walls");
  Create(folder, "CustomGroupFolder", "North walls", "manualClx");
  CreateFolder(folder, "Empty");
  std::string const generated = GeneratedTree();
  for (std::string const& ruleset : {std::string("CustomGroup"), generated}) {
    SCOPED_TRACE(ruleset);
    Json::Value const whole = WholeTree(ruleset);
    ASSERT_EQ(whole["status"].asString(), "success") << whole;
    ASSERT_FALSE(whole["body"].isMember("total")) << "without \"parent\" the whole tree, as before";
    int nodes = 0;
    ExpectLevelsMatch(ruleset, Json::Value(), whole["body"]["nodes"], nodes);
    // A tree with no nodes would match itself, so this makes sure that there was something to
    // walk.
    EXPECT_GT(nodes, 3);

    Json::Value const all = Level(ruleset, Json::Value(), 0, 0);
    EXPECT_EQ(all["body"]["nodes"].size(), whole["body"]["nodes"].size()) << "limit 0: the whole level";
    // An offset beyond the end is no error: the page is empty and the total still gives the size
    // of the level.
    Json::Value const past = Level(ruleset, Json::Value(), 1000);
    EXPECT_TRUE(past["body"]["nodes"].empty());
    EXPECT_EQ(past["body"]["total"].asUInt(), whole["body"]["nodes"].size());
  }
}

TEST_F(HostNodeLevelsTest, NodeElementsAnswersTheElementsTheWholeTreeHoldsAtAndBelowEachNode) {
  uint64_t const group = Create(m_project.rootFolder, "CustomGroupFolder", "Chosen parts", "manualClx");
  Json::Value select(Json::objectValue);
  // The selection is one assembly's three parts and a loose part, so the group should hold four
  // elements. It must be set first, because the request that fills the group names no elements and
  // takes them from the selection.
  for (KynElementId const part : m_project.assemblies[0].parts) select["ids"].append(Json::UInt64(part));
  select["ids"].append(Json::UInt64(m_project.looseParts[0]));
  ASSERT_EQ(Ask("Host.Select", select)["status"].asString(), "success");
  ASSERT_EQ(Ask("Clx.Query.AddSelectedElements", Parsed("{\"id\": " + std::to_string(group) + "}"))["status"].asString(), "success");
  std::string const generated = GeneratedTree();
  for (std::string const& ruleset : {std::string("CustomGroup"), generated}) {
    SCOPED_TRACE(ruleset);
    Json::Value const whole = WholeTree(ruleset);
    ASSERT_EQ(whole["status"].asString(), "success") << whole;
    size_t widest = 0;
    ExpectElementsMatch(ruleset, Json::Value(), whole["body"]["nodes"], widest);
    EXPECT_GT(widest, 2u) << "some node holds several elements";
  }
}

TEST_F(HostNodeLevelsTest, ALevelDrawnBeforeShowsWhatWasSavedSince) {
  std::string const generated = GeneratedTree();
  std::vector<std::string> const before = TopLabels("CustomGroup");
  Json::Value const zones = Level(generated, Json::Value());
  ASSERT_FALSE(zones["body"]["nodes"].empty());
  // This key is kept across both saves below and used again at the end.
  Json::Value const zone = zones["body"]["nodes"][0]["key"];
  // Asking for the level under the zone means that it too has been drawn before anything is saved.
  ASSERT_EQ(Level(generated, zone)["status"].asString(), "success");

  CreateFolder(m_project.rootFolder, "Saved here");
  std::vector<std::string> here = TopLabels("CustomGroup");
  // Exactly one label more: the new folder is there, and the old ones are neither lost nor
  // doubled.
  EXPECT_EQ(here.size(), before.size() + 1);
  EXPECT_NE(std::find(here.begin(), here.end(), "Saved here"), here.end());

  // The JSON goes through the shell in single quotes, so its text must not contain one.
  std::string const line = R"({"type": "Clx.Query.CreateCustomGroupFolder", "request": {"id": )" +
                           std::to_string(m_project.rootFolder) + R"(, "label": "Saved elsewhere"}})";
  // A second process opens the same file while this session still has it open. It gets one request
  // and then the end of its input, and std::system waits for it, so the save is finished before
  // the tree is asked for again.
  std::string const command = "echo '" + line + "' | " + CLX_HOST_BINARY + " run " + m_path + " > /dev/null 2>&1";
  int const status = std::system(command.c_str());
  // The status of a pipeline is that of its last command, here the program and not echo.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::vector<std::string> const elsewhere = TopLabels("CustomGroup");
  EXPECT_NE(std::find(elsewhere.begin(), elsewhere.end(), "Saved elsewhere"), elsewhere.end());
  EXPECT_EQ(Level(generated, zone)["status"].asString(), "success") << "a key answered before still names its node";
}

TEST_F(HostNodeLevelsTest, RefusedLevelAndNodeElementsRequestsSayWhy) {
  std::string const generated = GeneratedTree();
  struct Row {
    char const* type;
    char const* request;
    char const* error;
  };
  // The rows go from malformed values to an unknown rule set and then to well-formed keys that
  // match no node. A null parent is valid for Host.Nodes, but a null node is refused by
  // Host.NodeElements. Level L1 is refused because levels lie below the zones and the key gives no
  // parent, which places it at the top. An instance that does not exist is refused even under an
  // existing zone.
  Row const rows[] = {
      {"Host.Nodes", R"({"ruleset": "CustomGroup", "parent": 5})", R"("parent" must be a node key or null)"},
      {"Host.Nodes", R"({"ruleset": "CustomGroup", "parent": null, "offset": -1})", R"("offset" must be a count)"},
      {"Host.Nodes", R"({"ruleset": "CustomGroup", "parent": null, "limit": "2"})", R"("limit" must be a count)"},
      {"Host.Nodes", R"({"ruleset": "Nope", "parent": null})", "no rule set Nope"},
      {"Host.Nodes", R"({"ruleset": "RULESET", "parent": {"grouping": "Zone", "value": "Nowhere"}})",
       R"("parent" names no node of the tree of RULESET)"},
      {"Host.Nodes", R"({"ruleset": "RULESET", "parent": {"classId": 1, "instanceId": 999, "parent": {"grouping": "Zone", "value": "North"}}})",
       R"("parent" names no node of the tree of RULESET)"},
      {"Host.NodeElements", R"({"node": {"grouping": "Zone", "value": "North"}})", R"("ruleset" must be a rule-set id)"},
      {"Host.NodeElements", R"({"ruleset": "RULESET"})", R"("node" must be a node key)"},
      {"Host.NodeElements", R"({"ruleset": "RULESET", "node": null})", R"("node" must be a node key)"},
      {"Host.NodeElements", R"({"ruleset": "RULESET", "node": {"grouping": "Zone", "value": "North"}, "settings": 3})",
       R"("settings" must be an object of setting values)"},
      {"Host.NodeElements", R"({"ruleset": "Nope", "node": {"grouping": "Zone", "value": "North"}})", "no rule set Nope"},
      {"Host.NodeElements", R"({"ruleset": "RULESET", "node": {"grouping": "Zone", "value": "Nowhere"}})",
       R"("node" names no node of the tree of RULESET)"},
      {"Host.NodeElements", R"({"ruleset": "RULESET", "node": {"grouping": "Level", "value": "L1"}})",
       R"("node" names no node of the tree of RULESET)"},
  };
  for (Row const& row : rows) {
    std::string request = row.request, error = row.error;
    // The id of the generated group is known only at run time, so RULESET stands in for it in the
    // request and in the expected error, and becomes GeneratedClx57 for group 57, say. The inner
    // loop ends because the inserted id does not contain the word RULESET.
    for (std::string* text : {&request, &error})
      for (size_t at; (at = text->find("RULESET")) != std::string::npos;) text->replace(at, 7, generated);
    SCOPED_TRACE(std::string(row.type) + " " + request);
    Json::Value const answer = Ask(row.type, Parsed(request));
    EXPECT_EQ(answer["status"].asString(), "error");
    // The whole message is compared, so changing the wording of a refusal means changing its row
    // too.
    EXPECT_EQ(answer["body"]["error"].asString(), error);
  }
}

TEST_F(HostNodeLevelsTest, SelectionAnswersTheSelectedIdsInOrder) {
  // Which of the two ids is larger is not assumed; the expected text is built with min and max.
  // One id is sent as a number and the other as a string.
  KynElementId const first = m_project.looseParts[0], second = m_project.assemblies[0].parts[0];
  ASSERT_EQ(Ask("Host.Select", Parsed("{\"ids\": [" + std::to_string(second) + ", \"" + std::to_string(first) + "\"]}"))["status"]
                .asString(),
            "success");
  Json::Value const selected = Ask("Host.Selection", Json::Value());
  // Comparing the written text also fixes the form of the answer: ids 4 and 9 must come as [4,9],
  // as numbers and in ascending order.
  EXPECT_EQ(JsonLine::Write(selected["body"]["ids"]),
            "[" + std::to_string(std::min(first, second)) + "," + std::to_string(std::max(first, second)) + "]");
  // An empty list clears the selection, and the answer must then be an empty array and not null.
  ASSERT_EQ(Ask("Host.Select", Parsed(R"({"ids": []})"))["status"].asString(), "success");
  EXPECT_EQ(JsonLine::Write(Ask("Host.Selection", Json::Value())["body"]["ids"]), "[]");
}

}  // namespace
