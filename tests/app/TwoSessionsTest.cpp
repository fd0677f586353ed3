// Two clustrel-host sessions on one project file, as two windows of one user or
// two users on a shared drive have it: both open at the same moment, each sees
// (and draws) on its next request what the other saved, a change computed in one
// never undoes what the other saved, and the file is not replaced under either.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "app/HostProcess.h"
#include "apps/clustrel-host/JsonLine.h"
#include "ifc/IfcModelTexts.h"
#include "support/TextFile.h"

#ifdef CLX_HOST_BINARY

namespace {

class TwoSessionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = std::filesystem::temp_directory_path() /
            ("clx-two-sessions-" + std::to_string(getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(m_dir);
    std::filesystem::create_directories(m_dir);
    ASSERT_EQ(Command("sample " + Project() + " --assemblies 1 --parts-per-assembly 1"), 0) << Output();
    Json::Value sample;
    ASSERT_TRUE(JsonLine::Parse(Output().substr(0, Output().find('\n')), sample).IsOk()) << Output();
    m_root = sample["rootFolder"].asUInt64();
    ASSERT_NE(m_root, 0u);
  }
  void TearDown() override { std::filesystem::remove_all(m_dir); }

  std::string Project() const { return (m_dir / "shared.kyn").string(); }
  std::string Output() const { return ReadWholeFile(m_dir / "command.txt"); }
  // Runs clustrel-host with arguments; its exit code. Output() holds what it printed.
  int Command(std::string const& arguments) const {
    std::string const command = std::string(CLX_HOST_BINARY) + " " + arguments + " < /dev/null > " +
                                (m_dir / "command.txt").string() + " 2>&1";
    int const status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::unique_ptr<HostProcess> Start(std::string const& user) {
    auto host = std::make_unique<HostProcess>(
        CLX_HOST_BINARY,
        std::vector<std::string>{"run", Project(), "--user", user, "--sharing-store", (m_dir / "store").string()},
        (m_dir / (user + ".log")).string());
    EXPECT_TRUE(host->Started());
    return host;
  }
  std::string LogOf(std::string const& user) const { return ReadWholeFile(m_dir / (user + ".log")); }

  static uint64_t Create(HostProcess& host, uint64_t parent, char const* className, char const* label) {
    Json::Value request;
    request["id"] = Json::UInt64(parent);
    request["label"] = label;
    request["className"] = className;
    request["type"] = "manualClx";
    HostReply const reply = host.Send("Clx.Query.CreateCustomGroup", request);
    EXPECT_TRUE(reply.Succeeded()) << reply.answer;
    return reply.Body()["id"].asUInt64();
  }
  static void Rename(HostProcess& host, uint64_t id, char const* label) {
    Json::Value request;
    request["id"] = Json::UInt64(id);
    request["label"] = label;
    HostReply const reply = host.Send("Clx.Query.RenameCustomGroup", request);
    EXPECT_TRUE(reply.Succeeded()) << reply.answer;
  }
  static void SetOrder(HostProcess& host, uint64_t parent, std::vector<std::pair<uint64_t, int>> const& order) {
    Json::Value request;
    request["id"] = Json::UInt64(parent);
    request["elements"] = Json::Value(Json::arrayValue);
    for (auto const& [id, priority] : order) {
      Json::Value entry;
      entry["id"] = Json::UInt64(id);
      entry["priority"] = priority;
      request["elements"].append(entry);
    }
    EXPECT_TRUE(host.Send("Clx.Query.SetCustomGroupListOrder", request).Succeeded());
  }
  // Label -> priority of the group's children, as the group editor lists them (it renumbers first).
  static std::map<std::string, int> Children(HostProcess& host, uint64_t group) {
    Json::Value request;
    request["id"] = Json::UInt64(group);
    HostReply const reply = host.Send("Clx.Query.GetChildCustomGroupsInfo", request);
    EXPECT_TRUE(reply.Succeeded()) << reply.answer;
    std::map<std::string, int> children;
    for (Json::Value const& child : reply.Body()) children[child["label"].asString()] = child["priority"].asInt();
    return children;
  }
  // The labels of every group of the project, as the host's element list shows them: a pure read.
  static std::set<std::string> GroupNames(HostProcess& host) {
    HostReply const reply = host.Send("Host.Elements");
    EXPECT_TRUE(reply.Succeeded()) << reply.answer;
    std::set<std::string> names;
    for (Json::Value const& element : reply.Body()["elements"])
      if (element["class"].asString() == "CustomGroup") names.insert(element["label"].asString());
    return names;
  }

  // In the first session: a group "P" in the root folder with children C1, C2, C3.
  void MakeFamily(HostProcess& host) {
    m_parent = Create(host, m_root, "CustomGroupFolder", "P");
    for (char const* label : {"C1", "C2", "C3"}) m_children.push_back(Create(host, m_parent, "CustomGroup", label));
  }

  std::filesystem::path m_dir;
  uint64_t m_root = 0, m_parent = 0;
  std::vector<uint64_t> m_children;
};

TEST_F(TwoSessionsTest, SessionsStartedAtTheSameMomentBothOpenTheProject) {
  for (int round = 0; round < 40 && !HasFailure(); ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::unique_ptr<HostProcess> first = Start("first"), second = Start("second");
    for (HostProcess* host : {first.get(), second.get()}) {
      HostReply const reply = host->Send("Clx.Query.GetRootCustomGroupFolder");
      EXPECT_TRUE(reply.Succeeded()) << reply.answer << LogOf("first") << LogOf("second");
      EXPECT_EQ(reply.Body()["id"].asUInt64(), m_root);
    }
    EXPECT_EQ(first->Finish(), 0);
    EXPECT_EQ(second->Finish(), 0);
  }
}

TEST_F(TwoSessionsTest, AListOrderInOneSessionKeepsWhatTheOtherSaved) {
  std::unique_ptr<HostProcess> a = Start("a"), b = Start("b");
  MakeFamily(*a);
  EXPECT_EQ(GroupNames(*b), (std::set<std::string>{"P", "C1", "C2", "C3"}));

  Rename(*a, m_children[1], "C2 renamed by a");
  uint64_t const made = Create(*a, m_parent, "CustomGroup", "C4 made by a");
  EXPECT_EQ(GroupNames(*b), (std::set<std::string>{"P", "C1", "C2 renamed by a", "C3", "C4 made by a"}))
      << "the next request of the other session sees what was saved";

  Rename(*a, m_children[0], "C1 renamed by a");
  SetOrder(*b, m_parent, {{m_children[0], 10}, {m_children[1], 20}, {m_children[2], 30}, {made, 40}});
  EXPECT_EQ(Children(*a, m_parent), (std::map<std::string, int>{
                                        {"C1 renamed by a", 10}, {"C2 renamed by a", 20}, {"C3", 30}, {"C4 made by a", 40}}));
  EXPECT_EQ(a->Finish(), 0);
  EXPECT_EQ(b->Finish(), 0);
}

TEST_F(TwoSessionsTest, RenumberingInOneSessionKeepsWhatTheOtherSaved) {
  std::unique_ptr<HostProcess> a = Start("a"), b = Start("b");
  MakeFamily(*a);
  SetOrder(*a, m_parent, {{m_children[0], 5}, {m_children[1], 5}, {m_children[2], 5}});
  EXPECT_EQ(GroupNames(*b).count("C2"), 1u);   // b has read the children as they were

  Rename(*a, m_children[1], "C2 renamed by a");
  std::map<std::string, int> const renumbered{{"C1", 5}, {"C2 renamed by a", 6}, {"C3", 7}};
  EXPECT_EQ(Children(*b, m_parent), renumbered);
  EXPECT_EQ(Children(*a, m_parent), renumbered);
  EXPECT_EQ(a->Finish(), 0);
  EXPECT_EQ(b->Finish(), 0);
}

// A rule set the other session built from a query is drawn anew once the query was edited.
TEST_F(TwoSessionsTest, AQueryTheOtherSessionEditedIsDrawnAsEdited) {
  ASSERT_EQ(Command("sample " + Project() + " --assemblies 3 --parts-per-assembly 4 --force"), 0) << Output();
  auto query = [](char const* material) {
    Json::Value condition;
    condition["QoClass"]["QoClassName"] = "ConstructionPartInfo";
    condition["QoProperty"]["QoPropertyName"] = "Material";
    condition["Operator"] = "Equal";
    condition["Value"] = material;
    Json::Value set;
    set["queries"].append(condition);
    Json::Value list(Json::arrayValue);
    list.append(set);
    return list;
  };
  auto tree = [](HostProcess& host, uint64_t group) {
    Json::Value request;
    request["ruleset"] = "AdvancedQueryClx" + std::to_string(group);
    HostReply const reply = host.Send("Host.Nodes", request);
    EXPECT_TRUE(reply.Succeeded()) << reply.answer;
    return reply.Body()["nodes"];
  };
  std::unique_ptr<HostProcess> a = Start("a"), b = Start("b");
  uint64_t const group = Create(*a, m_root, "CustomGroupFolder", "G");
  Json::Value add;
  add["id"] = Json::UInt64(group);
  add["displayLabel"] = "Q";
  add["label"] = query("Steel");
  ASSERT_TRUE(a->Send("Clx.Query.AddAdvancedQuery", add).Succeeded());
  uint64_t queryGroup = 0;
  HostReply const elements = a->Send("Host.Elements");
  for (Json::Value const& element : elements.Body()["elements"])
    if (element["label"].asString() == "Q") queryGroup = element["id"].asUInt64();
  ASSERT_NE(queryGroup, 0u);
  Json::Value const steel = tree(*b, group);

  Json::Value edit;
  edit["id"] = Json::UInt64(queryGroup);
  edit["displayLabel"] = "Q";
  edit["label"] = query("Timber");
  ASSERT_TRUE(a->Send("Clx.Query.EditAdvancedQuery", edit).Succeeded());
  std::unique_ptr<HostProcess> fresh = Start("fresh");
  Json::Value const timber = tree(*fresh, group);
  ASSERT_NE(steel, timber) << "the edit changes what the tree shows";
  EXPECT_EQ(tree(*b, group), timber);
  for (HostProcess* host : {a.get(), b.get(), fresh.get()}) EXPECT_EQ(host->Finish(), 0);
}

uint64_t InodeOf(std::string const& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? uint64_t(info.st_ino) : 0;
}

TEST_F(TwoSessionsTest, AProjectASessionHoldsIsNotReplaced) {
  std::string const model = (m_dir / "model.ifc").string();
  std::ofstream(model) << IfcModelTexts::SmallModel();
  struct Case {
    char const* name;
    std::string command;
  } const cases[] = {
      {"import", "import " + model + " " + Project() + " --force"},
      {"sample", "sample " + Project() + " --assemblies 2 --force"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    uint64_t const inode = InodeOf(Project());
    std::unique_ptr<HostProcess> session = Start("holder");
    HostReply const opened = session->Send("Clx.Query.GetRootCustomGroupFolder");
    ASSERT_TRUE(opened.Succeeded()) << LogOf("holder");
    uint64_t const root = opened.Body()["id"].asUInt64();

    EXPECT_EQ(Command(c.command), 2);
    EXPECT_NE(Output().find("it is open in a session"), std::string::npos) << Output();
    EXPECT_EQ(InodeOf(Project()), inode) << "nothing replaced";
    Create(*session, root, "CustomGroupFolder", "saved while refused");
    EXPECT_EQ(session->Finish(), 0);
    std::unique_ptr<HostProcess> reopened = Start("reader");
    EXPECT_EQ(GroupNames(*reopened).count("saved while refused"), 1u) << "the session's change is in the project";
    EXPECT_EQ(reopened->Finish(), 0);

    EXPECT_EQ(Command(c.command), 0) << Output();
    EXPECT_NE(InodeOf(Project()), 0u);
    std::unique_ptr<HostProcess> fresh = Start("reader");
    EXPECT_EQ(GroupNames(*fresh).count("saved while refused"), 0u) << "replaced once no session holds it";
    EXPECT_EQ(fresh->Finish(), 0);
  }
}

}  // namespace

#endif
