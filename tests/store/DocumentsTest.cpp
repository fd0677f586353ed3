// The group information documents, each compared whole: the elements of a
// group, the groups below a group, and a folder tree's groups with their
// sharing identities.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Clustrel/store/ClxManager.h"
#include "requests/TreeRequestsFixture.h"

namespace {

class DocumentsTest : public TreeRequestsFixture {
 protected:
  Json::Value FolderGroups(char const* folder) {
    Json::Value out;
    EXPECT_EQ(0, ClxManager::QueryCustomGroups(*CustomGroupFolder::Get(Db(), Id(folder)), out));
    return out;
  }
  Json::Value GroupsBelow(char const* group) {
    Json::Value out;
    EXPECT_EQ(0, ClxManager::QueryCustomGroupFolders(*CustomGroup::Get(Db(), Id(group)), out));
    return out;
  }
  Json::Value Elements(std::string const& groupId, bool recursive) {
    Json::Value out;
    EXPECT_EQ(0, ClxManager::QueryCustomGroupElements(Db(), Substitute(groupId).c_str(), recursive, out));
    return out;
  }
};

// FOLDER holds A and B; its child folder SUB holds C, and SUB's child DEEP
// holds D; a second child folder LAST comes after SUB and holds E. Groups
// below groups (A's child) are not part of a folder's document.
TEST_F(DocumentsTest, FolderGroupsInFolderOrderWithChildFoldersAfter) {
  Name("A", Id("GROUP"));
  Name("B", AddGroup(Id("FOLDER"), "B"));
  Name("SUB", AddFolder(Id("FOLDER"), "Sub"));
  Name("C", AddGroup(Id("SUB"), "C"));
  Name("DEEP", AddFolder(Id("SUB"), "Deep"));
  Name("D", AddGroup(Id("DEEP"), "D"));
  Name("LAST", AddFolder(Id("FOLDER"), "Last"));
  Name("E", AddGroup(Id("LAST"), ""));
  AddGroup(Id("A"), "child of A");
  AddFolder(Id("LAST"), "empty");

  auto entry = [](char const* name, char const* label) {
    return std::string(R"({"ObjectId": "${)") + name + R"(}", "Name": ")" + label + R"(", "DataId": "${)" + name +
           R"(}", "LastDumpId": ""})";
  };
  ExpectJson("{\"data\": [" + entry("A", "Walls") + "," + entry("B", "B") + "," + entry("C", "C") + "," +
                 entry("D", "D") + "," + entry("E", "") + "]}",
             FolderGroups("FOLDER"));
  ExpectJson("{\"data\": [" + entry("C", "C") + "," + entry("D", "D") + "]}", FolderGroups("SUB"));
  ExpectJson("{\"data\": [" + entry("D", "D") + "]}", FolderGroups("DEEP"));
  Json::Value emptyFolder;
  ASSERT_EQ(0, ClxManager::QueryCustomGroups(*CustomGroupFolder::Get(Db(), AddFolder(Id("ROOT"), "Empty")),
                                             emptyFolder));
  ExpectJson(R"({"data": []})", emptyFolder);
  EXPECT_TRUE(ErrorLines().empty());
}

TEST_F(DocumentsTest, SharingIdentityFromTheStoredRecord) {
  struct Case {
    char const* userProps;   // null: none stored
    char const* identity;    // the members after "ObjectId" and "Name"
  } const cases[] = {
      {nullptr, R"("DataId": "${GROUP}", "LastDumpId": "")"},
      {R"({"SharingProperties": null})", R"("DataId": "${GROUP}", "LastDumpId": "")"},
      {R"({"GeneratedClx": {"Properties": []}})", R"("DataId": "${GROUP}", "LastDumpId": "")"},
      {R"({"SharingProperties": {"SharingProperties": {"DataId": "guid-1", "LastDumpId": "dump-7", "Owner": "u"}}})",
       R"("DataId": "guid-1", "LastDumpId": "dump-7")"},
      // Stored values are passed on as they are, whatever their type.
      {R"({"SharingProperties": {"SharingProperties": {"DataId": 42, "LastDumpId": {"n": 1}}}})",
       R"("DataId": 42, "LastDumpId": {"n": 1})"},
      {R"({"SharingProperties": {"SharingProperties": {"DataId": "guid-2"}}})",
       R"("DataId": "guid-2", "LastDumpId": null)"},
      {R"({"SharingProperties": {"SharingProperties": {"DataId": null, "LastDumpId": "d"}}})",
       R"("DataId": null, "LastDumpId": "d")"},
      // A record without "DataId", or no record at all, gives no identity.
      {R"({"SharingProperties": {"SharingProperties": {"LastDumpId": "d"}}})", ""},
      {R"({"SharingProperties": {"Other": 1}})", ""},
      {R"({"SharingProperties": "shared"})", ""},
      {R"({"SharingProperties": {"SharingProperties": ["DataId"]}})", ""},
      // "UserProps" that is no object holds no sharing record.
      {R"(["SharingProperties"])", R"("DataId": "${GROUP}", "LastDumpId": "")"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.userProps ? c.userProps : "none");
    SetUserProps(Id("GROUP"), c.userProps ? Parse(c.userProps) : Json::Value());
    std::string const identity = *c.identity ? std::string(", ") + c.identity : "";
    ExpectJson(R"({"data": [{"ObjectId": "${GROUP}", "Name": "Walls")" + identity + "}]}", FolderGroups("FOLDER"));
  }
  EXPECT_TRUE(ErrorLines().empty());
}

TEST_F(DocumentsTest, GroupsBelowAGroupDepthFirst) {
  Name("A", AddGroup(Id("GROUP"), "A"));
  Name("A1", AddGroup(Id("A"), "A1"));
  Name("A1X", AddGroup(Id("A1"), "A1x"));
  Name("A2", AddGroup(Id("A"), "A2"));
  Name("B", AddGroup(Id("GROUP"), "B"));
  Name("HIDDEN", AddGroup(Id("B"), "Hidden"));

  ExpectJson(R"({"data": [{"ObjectId": "${A}", "Name": "A"}, {"ObjectId": "${A1}", "Name": "A1"},
                          {"ObjectId": "${A1X}", "Name": "A1x"}, {"ObjectId": "${A2}", "Name": "A2"},
                          {"ObjectId": "${B}", "Name": "B"}, {"ObjectId": "${HIDDEN}", "Name": "Hidden"}]})",
             GroupsBelow("GROUP"));
  ExpectJson(R"({"data": [{"ObjectId": "${A1X}", "Name": "A1x"}]})", GroupsBelow("A1"));
  ExpectJson(R"({"data": []})", GroupsBelow("A1X"));
  EXPECT_TRUE(ErrorLines().empty());
}

// Parent links that loop (A under B under A) cannot make the walk run forever.
TEST_F(DocumentsTest, GroupsBelowAGroupEndsOnAParentCycle) {
  Name("A", AddGroup(Id("GROUP"), "A"));
  Name("B", AddGroup(Id("A"), "B"));
  KynElementPtr edit = Db().Elements().GetElement(Id("A"))->CopyForEdit();
  ASSERT_EQ(0, edit->SetParentId(Id("B"), edit->GetParentRelClassId()));
  KynDbStatus status = -1;
  if (!Db().Elements().Update(*edit, &status)) GTEST_SKIP() << "the host refuses a parent cycle: " << status;
  ASSERT_EQ(0, Db().SaveChanges("cycle"));
  ExpectJson(R"({"data": [{"ObjectId": "${B}", "Name": "B"}]})", GroupsBelow("A"));
  EXPECT_FALSE(ClxManager::HasAdvancedQuery(*CustomGroup::Get(Db(), Id("A")), true));
}

TEST_F(DocumentsTest, ElementsOfAGroupInAscendingIdOrder) {
  KynElementId const a = m_project.assemblies.at(1).id, p = m_project.assemblies.at(0).parts.at(2);
  Name("CHILD", AddGroup(Id("GROUP"), "child"));
  AddMember(Id("GROUP"), p, 2);
  AddMember(Id("GROUP"), a, 1);
  AddMember(Id("GROUP"), Id("ANNOTATION"), 1);   // no construction element: left out
  AddMember(Id("CHILD"), Id("PART"), 1);
  AddMember(Id("CHILD"), a, 1);
  Name("A", a);
  Name("P", p);
  std::string const own = a < p ? R"([{"ObjectId": "${A}"}, {"ObjectId": "${P}"}])"
                                : R"([{"ObjectId": "${P}"}, {"ObjectId": "${A}"}])";
  ExpectJson(R"({"data": )" + own + "}", Elements("${GROUP}", false));

  Json::Value const all = Elements("${GROUP}", true);
  ASSERT_EQ(3u, all["data"].size());
  std::vector<KynElementId> ids;
  for (Json::Value const& entry : all["data"]) ids.push_back(std::stoull(entry["ObjectId"].asString()));
  EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
  EXPECT_EQ((IdSet<KynElementId>{a, p, Id("PART")}), IdSet<KynElementId>(ids.begin(), ids.end()));
  EXPECT_TRUE(ErrorLines().empty());
}

TEST_F(DocumentsTest, ElementsOfAnIdThatNamesNoGroupIsAnEmptyList) {
  for (std::string const id : {"", "abc", "0", "-3", "0x10", "${FOLDER}", "${PART}", "${NOTHING}"}) {
    SCOPED_TRACE(id);
    ExpectJson(R"({"data": []})", Elements(id, true));
  }
  Json::Value out;
  EXPECT_EQ(0, ClxManager::QueryCustomGroupElements(Db(), nullptr, false, out));
  ExpectJson(R"({"data": []})", out);
}

// The documents fill what the caller hands in: other members stay, and a value
// that is no object is replaced rather than written into.
TEST_F(DocumentsTest, DocumentsFillTheCallersValue) {
  Json::Value kept = Parse(R"({"keep": 1, "data": "old"})");
  ASSERT_EQ(0, ClxManager::QueryCustomGroupFolders(*CustomGroup::Get(Db(), Id("GROUP")), kept));
  ExpectJson(R"({"keep": 1, "data": []})", kept);
  for (char const* notObject : {"[1, 2]", "\"text\"", "7"}) {
    SCOPED_TRACE(notObject);
    Json::Value out = Parse(notObject);
    ASSERT_EQ(0, ClxManager::QueryCustomGroups(*CustomGroupFolder::Get(Db(), Id("FOLDER")), out));
    EXPECT_EQ(1u, out["data"].size());
    Json::Value elements = Parse(notObject);
    ASSERT_EQ(0, ClxManager::QueryCustomGroupElements(Db(), "abc", false, elements));
    ExpectJson(R"({"data": []})", elements);
  }
}

}  // namespace
