// The read-only facade hands out what the requests of the user interface
// answer, and logs a miss as the store does.
#include <gtest/gtest.h>

#include <string>

#include "Clustrel/dispatch/ClxProxy.h"
#include "Clustrel/store/ClxManager.h"
#include "requests/TreeRequestsFixture.h"

namespace {

// Compares the read-only facade with the two other ways to the same data, the dispatched requests
// and the store, on one small tree. The setup puts one element into GROUP and one into its
// subgroup CHILD, so a recursive query has more to find than a flat one. The log is cleared last,
// so that the error lines a test sees are its own.
class ClxProxyTest : public TreeRequestsFixture {
 protected:
  void SetUp() override {
    TreeRequestsFixture::SetUp();
    Name("CHILD", AddGroup(Id("GROUP"), "Child"));
    Name("LEVEL", AddFolder(Id("FOLDER"), "Level"));
    Name("FLOOR", AddGroup(Id("LEVEL"), "Floor"));
    AddMember(Id("GROUP"), Id("PART"), 1);
    AddMember(Id("CHILD"), m_project.assemblies.at(1).id, 2);
    m_log->Clear();
  }
};

TEST_F(ClxProxyTest, DocumentsEqualTheRequestAnswers) {
  Json::Value groups;
  EXPECT_EQ(0, ClxProxy::QueryCustomGroups(*CustomGroupFolder::Get(Db(), Id("FOLDER")), groups));
  Answer const groupsAnswer = Send("Clx.Query.GetCustomGroups", Request(R"({"ObjectId": ${FOLDER}})"));
  EXPECT_EQ(2u, groups["data"].size());
  EXPECT_EQ(groupsAnswer.body, groups);

  Json::Value folders;
  EXPECT_EQ(0, ClxProxy::QueryCustomGroupFolders(*ClxProxy::GetCustomGroup(Db(), Id("GROUP")), folders));
  EXPECT_EQ(Send("Clx.Query.GetCustomGroupFolders", Request(R"({"ObjectId": ${GROUP}})")).body, folders);
  ExpectJson(R"({"data": [{"ObjectId": "${CHILD}", "Name": "Child"}]})", folders);

  // The element queries take the group id as decimal text, unlike the calls above, which take the
  // element itself.
  std::string const group = std::to_string(Id("GROUP"));
  for (bool recursive : {false, true}) {
    SCOPED_TRACE(recursive);
    Json::Value viaProxy, viaStore;
    EXPECT_EQ(0, ClxProxy::QueryCustomGroupElements(Db(), group.c_str(), recursive, viaProxy));
    EXPECT_EQ(0, ClxManager::QueryCustomGroupElements(Db(), group.c_str(), recursive, viaStore));
    EXPECT_EQ(viaStore, viaProxy);
    // PART alone is a direct member of GROUP; the recursive query also finds the assembly in
    // CHILD.
    EXPECT_EQ(recursive ? 2u : 1u, viaProxy["data"].size());

    IdSet<KynElementId> ids;
    EXPECT_EQ(0, ClxProxy::GetCustomGroupElements(Db(), group.c_str(), recursive, ids));
    EXPECT_EQ(viaProxy["data"].size(), ids.size());
  }
  EXPECT_TRUE(ErrorLines().empty());
}

TEST_F(ClxProxyTest, MissesAreLoggedAsByTheStore) {
  EXPECT_FALSE(ClxProxy::GetCustomGroup(Db(), Id("FOLDER")));
  // Starts with an id in it, so the check below shows that a miss empties the set.
  IdSet<KynElementId> ids{1};
  EXPECT_EQ(ClxManager::Failure, ClxProxy::GetCustomGroupElements(Db(), Substitute("${NOTHING}").c_str(), true, ids));
  EXPECT_TRUE(ids.empty());
  Json::Value elements;
  // A missing group is no failure for this query: it returns 0 with an empty list, yet still logs
  // the miss.
  EXPECT_EQ(0, ClxProxy::QueryCustomGroupElements(Db(), Substitute("${NOTHING}").c_str(), true, elements));
  ExpectJson(R"({"data": []})", elements);
  // One line for each of the three calls, in call order. FOLDER exists but is not a custom group,
  // so it counts as a miss too.
  std::vector<Utf8String> const expected = {
      Substitute("----- [ClxManager.GetCustomGroup] - failed to get CustomGroup with id: ${FOLDER}"),
      Substitute("----- [ClxManager.GetCustomGroup] - failed to get CustomGroup with id: ${NOTHING}"),
      Substitute("----- [ClxManager.GetCustomGroup] - failed to get CustomGroup with id: ${NOTHING}"),
  };
  EXPECT_EQ(expected, ErrorLines());
}

}  // namespace
