// The folder requests and the two listing requests through the dispatcher:
// answers compared whole, bad input refused without a trace in the database,
// and injected faults that leave the database as it was.
#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <string>

#include "Clustrel/store/ClxManager.h"
#include "Host/KynClientFx/HostClientApp.h"
#include "requests/TreeRequestsFixture.h"
#include "support/StoreState.h"

namespace {

// FOLDER ("Plans") holds GROUP ("Walls") with the child DOORS, and the child
// folder LEVEL ("Level 1") holding FLOOR ("Floor").
class FolderRequestsTest : public TreeRequestsFixture {
 protected:
  void SetUp() override {
    TreeRequestsFixture::SetUp();
    Name("DOORS", AddGroup(Id("GROUP"), "Doors", KynCode::CreateEmpty(), 1));
    Name("LEVEL", AddFolder(Id("FOLDER"), "Level 1"));
    Name("FLOOR", AddGroup(Id("LEVEL"), "Floor"));
    m_log->Clear();
  }
  RefCountedCPtr<CustomGroupFolder> Folder(KynElementId id) { return CustomGroupFolder::Get(Db(), id); }
  Utf8String LastChange() { return Sqlite().ChangeHistory().back().description; }
};

TEST_F(FolderRequestsTest, BadInputIsRefusedAndChangesNothing) {
  struct Family {
    char const* type;
    char const* request;
    std::vector<char const*> required;
    char const* targetClass;
  } const families[] = {
      {"Clx.Query.CreateCustomGroupFolder", R"({"id": ${TARGET}, "label": "New"})", {"id", "label"},
       "CustomGroupFolder"},
      {"Clx.Query.RenameCustomGroupFolder", R"({"id": ${TARGET}, "label": "New"})", {"id", "label"},
       "CustomGroupFolder"},
      {"Clx.Query.DeleteCustomGroupFolder", R"({"id": ${TARGET}})", {"id"}, "CustomGroupFolder"},
  };
  std::vector<Refusal> refusals;
  for (Family const& family : families) {
    std::vector<Refusal> const more = BadInputFor(family.type, family.request, family.required, family.targetClass);
    refusals.insert(refusals.end(), more.begin(), more.end());
  }
  std::string const folderMiss = "----- [ClxManager.GetCustomGroupFolder] - failed to get CustomGroupFolder with id: ";
  std::string const groupMiss = "----- [ClxManager.GetCustomGroup] - failed to get CustomGroup with id: ";
  std::vector<Refusal> const listings = {
      {"Clx.Query.GetCustomGroups", R"({"ObjectId": ${GROUP}})", folderMiss + "${GROUP}"},
      {"Clx.Query.GetCustomGroups", R"({"ObjectId": ${PART}})", folderMiss + "${PART}"},
      {"Clx.Query.GetCustomGroups", R"({"ObjectId": "abc"})", folderMiss + "0"},
      {"Clx.Query.GetCustomGroups", R"({"ObjectId": null})", folderMiss + "0"},
      {"Clx.Query.GetCustomGroups", R"({"ObjectId": ${NOTHING}})", folderMiss + "${NOTHING}"},
      // A missing "ObjectId" is refused without a line.
      {"Clx.Query.GetCustomGroupFolders", R"({})", ""},
      {"Clx.Query.GetCustomGroupFolders", R"({"id": ${GROUP}})", ""},
      {"Clx.Query.GetCustomGroupFolders", R"(null)", ""},
      {"Clx.Query.GetCustomGroupFolders", R"([${GROUP}])", ""},
      {"Clx.Query.GetCustomGroupFolders", R"({"ObjectId": ${FOLDER}})", groupMiss + "${FOLDER}"},
      {"Clx.Query.GetCustomGroupFolders", R"({"ObjectId": ${ANNOTATION}})", groupMiss + "${ANNOTATION}"},
      {"Clx.Query.GetCustomGroupFolders", R"({"ObjectId": 1.5})", groupMiss + "0"},
      {"Clx.Query.GetCustomGroupFolders", R"({"ObjectId": "0x"})", groupMiss + "0"},
  };
  refusals.insert(refusals.end(), listings.begin(), listings.end());
  ExpectRefusals(refusals);
}

TEST_F(FolderRequestsTest, NoOpenProjectOrNoRootFolderIsRefused) {
  HostClientApp::App().SetProject(nullptr);
  for (char const* type : {"Clx.Query.CreateCustomGroupFolder", "Clx.Query.RenameCustomGroupFolder",
                           "Clx.Query.DeleteCustomGroupFolder", "Clx.Query.GetCustomGroups",
                           "Clx.Query.GetCustomGroupFolders"}) {
    SCOPED_TRACE(type);
    Answer const answer = Send(type, Request(R"({"id": ${FOLDER}, "label": "x", "ObjectId": ${FOLDER}})"));
    EXPECT_FALSE(answer.success);
    EXPECT_TRUE(answer.body.isNull());
  }
  HostClientApp::App().SetProject(&Db());

  KynElementPtr edit = Db().Elements().GetElement(Id("ROOT"))->CopyForEdit();
  edit->SetCode(KynCode(KynCode::NullSpecId, "0x1", "NotTheRoot"));
  ASSERT_TRUE(Db().Elements().Update(*edit, nullptr));
  ASSERT_EQ(0, Db().SaveChanges("no root"));
  Answer const noRoot = Send("Clx.Query.GetCustomGroups", Request("{}"));
  EXPECT_FALSE(noRoot.success);
  EXPECT_TRUE(noRoot.body.isNull());
  // A folder named explicitly is still listed.
  EXPECT_TRUE(Send("Clx.Query.GetCustomGroups", Request(R"({"ObjectId": ${FOLDER}})")).success);
}

TEST_F(FolderRequestsTest, CreateRenameAndDeleteFolders) {
  std::string const huge(80000, 'z');
  struct Case {
    std::string label;   // JSON
    Utf8String expected;
  } const cases[] = {
      {R"("Ébène 階")", "Ébène 階"}, {R"("")", ""}, {"17", ""}, {"\"" + huge + "\"", huge},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.label.substr(0, 40));
    Answer const created =
        Send("Clx.Query.CreateCustomGroupFolder", Request(R"({"id": ${LEVEL}, "label": )" + c.label + "}"));
    ASSERT_TRUE(created.success);
    EXPECT_EQ("Add CustomGroupFolder", LastChange());
    KynElementId const id = created.body["id"].asUInt64();
    ASSERT_EQ(1u, created.body.size());
    RefCountedCPtr<CustomGroupFolder> folder = Folder(id);
    ASSERT_TRUE(folder);
    EXPECT_EQ(Id("LEVEL"), folder->GetParentId());
    EXPECT_EQ(c.expected, folder->GetUserLabel());

    Answer const renamed = Send("Clx.Query.RenameCustomGroupFolder",
                                Request(R"({"id": )" + std::to_string(id) + R"(, "label": "Renamed"})"));
    EXPECT_TRUE(renamed.success);
    EXPECT_TRUE(renamed.body.isNull());
    EXPECT_EQ("CustomGroupFolder Renamed", LastChange());
    EXPECT_EQ("Renamed", Folder(id)->GetUserLabel());
  }
  EXPECT_EQ(std::size(cases), Folder(Id("LEVEL"))->QueryChildFolders().size());
  EXPECT_TRUE(ErrorLines().empty());

  // Deleting FOLDER takes its groups and its child folders with it.
  Answer const deleted = Send("Clx.Query.DeleteCustomGroupFolder", Request(R"({"id": ${FOLDER}})"));
  EXPECT_TRUE(deleted.success);
  EXPECT_TRUE(deleted.body.isNull());
  EXPECT_EQ("CustomGroupFolder Deleted", LastChange());
  Reopen();
  EXPECT_FALSE(Folder(Id("FOLDER")));
  EXPECT_FALSE(Folder(Id("LEVEL")));
  EXPECT_FALSE(CustomGroup::Get(Db(), Id("FLOOR")));
  EXPECT_FALSE(CustomGroup::Get(Db(), Id("DOORS")));
  EXPECT_TRUE(Folder(Id("ROOT")));
  EXPECT_TRUE(ErrorLines().empty());
}

// Nothing can make a new root folder, so no request and no store operation may
// delete it or make a second, parentless one that no listing shows.
TEST_F(FolderRequestsTest, TheRootFolderIsNeitherDeletedNorCopied) {
  ExpectRefusals({
      {"Clx.Query.DeleteCustomGroupFolder", R"({"id": ${ROOT}})",
       "----- [ClxManager.DeleteCustomGroupFolder] - the root folder is never deleted: ${ROOT}"},
      {"Clx.Query.DeleteCustomGroupFolder", R"({"id": "${ROOT}"})",
       "----- [ClxManager.DeleteCustomGroupFolder] - the root folder is never deleted: ${ROOT}"},
      {"Clx.Query.DeleteCustomGroup", R"({"id": ${ROOT}})",
       "----- [ClxQuery.HandleDeleteCustomGroup] - the root folder is never deleted: ${ROOT}"},
      {"Clx.Query.MakeCustomGroupFolderCopy", R"({"id": ${ROOT}})",
       "----- [ClxManager.MakeCustomGroupFolderCopy] - the root folder is never copied: ${ROOT}"},
  });

  // The store refuses by itself too, whoever calls it.
  std::string const before = StoredTree();
  RefCountedCPtr<CustomGroupFolder> const root = Folder(Id("ROOT"));
  ASSERT_TRUE(root);
  m_log->Clear();
  EXPECT_EQ(ClxManager::Failure, ClxManager::DeleteCustomGroupFolder(*root));
  EXPECT_EQ(ClxManager::Failure, ClxManager::CopyCustomGroupFolderRecursevely(*root, Id("FOLDER"), true, false));
  EXPECT_EQ((std::vector<Utf8String>{
                Substitute("----- [ClxManager.DeleteCustomGroupFolder] - the root folder is never deleted: ${ROOT}"),
                Substitute("----- [ClxManager.CopyCustomGroupFolderRecursevely] - the root folder is never copied: "
                           "${ROOT}")}),
            ErrorLines());
  EXPECT_FALSE(Sqlite().HasPendingChanges());
  EXPECT_EQ(before, StoredTree());

  // Other folders still go and copy as before, and the root still takes groups.
  m_log->Clear();
  EXPECT_TRUE(Send("Clx.Query.MakeCustomGroupFolderCopy", Request(R"({"id": ${FOLDER}})")).success);
  EXPECT_TRUE(Send("Clx.Query.DeleteCustomGroupFolder", Request(R"({"id": ${FOLDER}})")).success);
  EXPECT_TRUE(Send("Clx.Query.CreateCustomGroup",
                   Request(R"({"id": ${ROOT}, "label": "New", "className": "CustomGroupFolder", "type": "manualClx"})"))
                  .success);
  EXPECT_TRUE(ErrorLines().empty());
}

// In a damaged tree the root can lie below a folder or a group of its own tree
// (its parent link written round): deleting or copying that one would take the
// root along, so it is refused as the root itself is.
TEST_F(FolderRequestsTest, WhatTheRootLiesBelowIsNeitherDeletedNorCopied) {
  struct Case {
    char const* parent;   // the root folder's parent, written past the host
    std::vector<Refusal> refusals;
  } const cases[] = {
      {"LEVEL",
       {{"Clx.Query.DeleteCustomGroupFolder", R"({"id": ${FOLDER}})",
         "----- [ClxManager.DeleteCustomGroupFolder] - the root folder is never deleted: ${ROOT}"},
        {"Clx.Query.DeleteCustomGroupFolder", R"({"id": ${LEVEL}})",
         "----- [ClxManager.DeleteCustomGroupFolder] - the root folder is never deleted: ${ROOT}"},
        {"Clx.Query.MakeCustomGroupFolderCopy", R"({"id": ${FOLDER}})",
         "----- [ClxManager.MakeCustomGroupFolderCopy] - the root folder is never copied: ${ROOT}"}}},
      {"DOORS",
       {{"Clx.Query.DeleteCustomGroup", R"({"id": ${DOORS}})",
         "----- [ClxQuery.HandleDeleteCustomGroup] - the root folder is never deleted: ${ROOT}"},
        {"Clx.Query.DeleteCustomGroup", R"({"id": ${GROUP}})",
         "----- [ClxQuery.HandleDeleteCustomGroup] - the root folder is never deleted: ${ROOT}"},
        {"Clx.Query.DeleteCustomGroupFolder", R"({"id": ${FOLDER}})",
         "----- [ClxManager.DeleteCustomGroupFolder] - the root folder is never deleted: ${ROOT}"}}},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.parent);
    ASSERT_TRUE(WriteElementParent(m_path, Id("ROOT"), Id(c.parent)));
    Reopen();
    ExpectRefusals(c.refusals);

    // The store refuses by itself too.
    m_log->Clear();
    RefCountedCPtr<CustomGroupFolder> const folder = Folder(Id("FOLDER"));
    RefCountedCPtr<CustomGroup> const doors = CustomGroup::Get(Db(), Id("DOORS"));
    ASSERT_TRUE(folder && doors);
    EXPECT_EQ(ClxManager::Failure, ClxManager::DeleteCustomGroupFolder(*folder));
    if (std::string(c.parent) == "DOORS") {
      EXPECT_EQ(ClxManager::Failure, ClxManager::DeleteCustomGroup(*doors));
    }
    EXPECT_TRUE(Folder(Id("ROOT")));
    EXPECT_FALSE(Sqlite().HasPendingChanges());
  }
}

TEST_F(FolderRequestsTest, ListingsOfAFolderTreeAndOfTheGroupsBelowAGroup) {
  Name("TOP", AddGroup(Id("ROOT"), "Top"));
  SetUserProps(Id("TOP"), Parse(R"({"SharingProperties": {"SharingProperties": {"DataId": "d-1", "LastDumpId": "x"}}})"));
  struct Case {
    char const* type;
    char const* request;
    char const* body;
  } const cases[] = {
      // Without "ObjectId" the root folder's whole tree: its own groups first.
      {"Clx.Query.GetCustomGroups", "{}",
       R"({"data": [{"ObjectId": "${TOP}", "Name": "Top", "DataId": "d-1", "LastDumpId": "x"},
                    {"ObjectId": "${GROUP}", "Name": "Walls", "DataId": "${GROUP}", "LastDumpId": ""},
                    {"ObjectId": "${FLOOR}", "Name": "Floor", "DataId": "${FLOOR}", "LastDumpId": ""}]})"},
      {"Clx.Query.GetCustomGroups", "[17]",
       R"({"data": [{"ObjectId": "${TOP}", "Name": "Top", "DataId": "d-1", "LastDumpId": "x"},
                    {"ObjectId": "${GROUP}", "Name": "Walls", "DataId": "${GROUP}", "LastDumpId": ""},
                    {"ObjectId": "${FLOOR}", "Name": "Floor", "DataId": "${FLOOR}", "LastDumpId": ""}]})"},
      {"Clx.Query.GetCustomGroups", R"({"ObjectId": "${LEVEL}"})",
       R"({"data": [{"ObjectId": "${FLOOR}", "Name": "Floor", "DataId": "${FLOOR}", "LastDumpId": ""}]})"},
      {"Clx.Query.GetCustomGroupFolders", R"({"ObjectId": ${GROUP}})",
       R"({"data": [{"ObjectId": "${DOORS}", "Name": "Doors"}]})"},
      {"Clx.Query.GetCustomGroupFolders", R"({"ObjectId": "${DOORS}"})", R"({"data": []})"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.request);
    Answer const answer = Send(c.type, Request(c.request));
    EXPECT_TRUE(answer.success);
    ExpectJson(c.body, answer.body);
  }
  EXPECT_TRUE(ErrorLines().empty());
}

TEST_F(FolderRequestsTest, InjectedFaultsLeaveTheDatabaseAsItWas) {
  struct Case {
    char const* type;
    char const* request;
    std::function<void(SqliteDb&)> arm;
    std::string line;   // the reason, after the scope's "[path::operation] - "
  } const cases[] = {
      {"Clx.Query.CreateCustomGroupFolder", R"({"id": ${FOLDER}, "label": "New"})",
       [](SqliteDb& db) { db.FailWrites({.only = WriteSite::Insert}); },
       "::CreateCustomGroupFolder] - Failed to insert new CustomGroupFolder. KynDbStatus: 32771"},
      {"Clx.Query.RenameCustomGroupFolder", R"({"id": ${LEVEL}, "label": "New"})",
       [this](SqliteDb& db) { db.FailWrites({.failures = WriteFault::EveryOne, .only = WriteSite::Update, .element = Id("LEVEL")}); },
       "::RenameCustomGroupFolder] - Failed to rename CustomGroupFolder.KynDbStatus: 32771"},
      {"Clx.Query.DeleteCustomGroupFolder", R"({"id": ${FOLDER}})",
       [this](SqliteDb& db) { db.FailWrites({.failures = WriteFault::EveryOne, .only = WriteSite::Delete, .element = Id("FOLDER")}); },
       "::DeleteCustomGroupFolder] - Failed to delete CustomGroupFolder"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.type);
    std::string const before = StoredTree();
    size_t const history = Sqlite().ChangeHistory().size();
    m_log->Clear();
    c.arm(Sqlite());
    Answer const answer = Send(c.type, Request(c.request));
    Sqlite().ClearFaults();
    EXPECT_FALSE(answer.success);
    EXPECT_TRUE(answer.body.isNull());
    ASSERT_EQ(1u, ErrorLines().size());
    EXPECT_NE(std::string::npos, ErrorLines().front().find(c.line)) << ErrorLines().front();
    EXPECT_EQ(before, StoredTree());
    EXPECT_EQ(history, Sqlite().ChangeHistory().size());
    EXPECT_FALSE(Sqlite().HasPendingChanges());
    EXPECT_EQ("ok", Sqlite().IntegrityCheck());
  }
}

}  // namespace
