// The ConstructionPlanning classes: creating, storing and editing folders and
// groups, their child queries, lookups by code and the member hooks.
#include "host/PlatformTestSupport.h"

namespace {

// Gives each test a fresh in-memory database with a group model and one stored root folder. New
// groups and folders need a stored parent, so the root is what the tests build on.
class StrathelGroups : public ::testing::Test {
 protected:
  void SetUp() override {
    db = SqliteDb::Create(":memory:", TestGuid());
    ASSERT_TRUE(db);
    model = CustomGroupModel::Get(*db, db->CreateGroupInformationModel());
    ASSERT_TRUE(model);
    // Made in the model and not under another folder, so the root has no parent. Its code is used
    // again by the lookup test, so the two must be changed together.
    auto folder = CustomGroupFolder::Create(*model, 0, KynCode(KynCode::NullSpecId, "0x1", "OrvDefault"));
    ASSERT_TRUE(folder);
    folder->SetUserLabel("root");
    // Starts at a value other than success, so the check below proves that Insert wrote the
    // status.
    KynDbStatus status = -1;
    root = folder->Insert(&status);
    ASSERT_TRUE(root);
    ASSERT_EQ(status, KYNDB_STATUS_Success);
  }
  // Creates and stores in one step. The parent must already be stored, because Create gives null
  // for an unstored one and the result is used here without a check.
  RefCountedCPtr<CustomGroup> NewGroup(CustomGroupFolder const& parent, int priority = 0) {
    return CustomGroup::Create(parent, priority, KynCode::CreateEmpty())->Insert();
  }
  RefCountedCPtr<CustomGroup> NewGroup(CustomGroup const& parent, int priority = 0) {
    return CustomGroup::Create(parent, priority, KynCode::CreateEmpty())->Insert();
  }

  // Declared before the model and the root, so it is destroyed after them; both belong to this
  // database.
  std::unique_ptr<SqliteDb> db;
  RefCountedCPtr<CustomGroupModel> model;
  RefCountedCPtr<CustomGroupFolder> root;
};

TEST_F(StrathelGroups, CreateSetsParentModelPriorityAndCode) {
  KynCode const code(KynCode::NullSpecId, "0x1", "query-1");
  RefCountedPtr<CustomGroup> created = CustomGroup::Create(*root, 7, code);
  ASSERT_TRUE(created);
  // Create only builds the element in memory. It counts as persistent, and has an id, only once
  // Insert has run.
  EXPECT_FALSE(created->IsPersistent());
  KynDbStatus status = -1;
  RefCountedCPtr<CustomGroup> group = created->Insert(&status);
  ASSERT_TRUE(group);
  EXPECT_EQ(status, KYNDB_STATUS_Success);
  EXPECT_EQ(created->GetElementId(), group->GetElementId()) << "the inserted element learns its id";
  EXPECT_EQ(group->GetParentId(), root->GetElementId());
  EXPECT_EQ(group->GetParentRelClassId(), db->Schemas().GetClassId("SorkCore", "ElementOwnsChildElements"));
  EXPECT_EQ(group->GetModelId(), model->GetModelId());
  EXPECT_EQ(group->GetPropertyValueInt32("Priority"), 7);
  EXPECT_EQ(group->GetCode(), code);

  // The model is not passed to Create, so it has to come from the parent. The negative priority
  // shows that the number is stored with its sign.
  RefCountedCPtr<CustomGroup> child = NewGroup(*group, -3);
  ASSERT_TRUE(child);
  EXPECT_EQ(child->GetParentId(), group->GetElementId());
  EXPECT_EQ(child->GetModelId(), model->GetModelId());
  EXPECT_EQ(child->GetPropertyValueInt32("Priority"), -3);

  RefCountedCPtr<CustomGroupFolder> sub = CustomGroupFolder::Create(*root, 2, KynCode::CreateEmpty())->Insert();
  ASSERT_TRUE(sub);
  EXPECT_EQ(sub->GetParentId(), root->GetElementId());
  EXPECT_EQ(sub->GetPropertyValueInt32("Priority"), 2);
  EXPECT_EQ(root->GetParentId(), 0u) << "a folder made in the model has no owner";
  EXPECT_EQ(root->GetModelId(), model->GetModelId());
}

// A child stores the id of its parent, and an unstored parent has none yet. Create therefore gives
// null for both kinds of parent, instead of a child that points nowhere.
TEST_F(StrathelGroups, CreateUnderAnUnstoredParentGivesNull) {
  RefCountedPtr<CustomGroup> unstored = CustomGroup::Create(*root, 0, KynCode::CreateEmpty());
  ASSERT_TRUE(unstored);
  EXPECT_FALSE(CustomGroup::Create(*unstored, 0, KynCode::CreateEmpty()));
  RefCountedPtr<CustomGroupFolder> unstoredFolder = CustomGroupFolder::Create(*root, 0, KynCode::CreateEmpty());
  EXPECT_FALSE(CustomGroup::Create(*unstoredFolder, 0, KynCode::CreateEmpty()));
  EXPECT_FALSE(CustomGroupFolder::Create(*unstoredFolder, 0, KynCode::CreateEmpty()));
}

TEST_F(StrathelGroups, ChildQueriesSeparateFoldersFromGroupsInCreationOrder) {
  // Groups and folders are created in turn under one parent, so a query that ignored the class
  // would return them mixed. The children of g1 get priorities 5 and then 1, so sorting by
  // priority would reverse them.
  auto g1 = NewGroup(*root);
  auto f1 = CustomGroupFolder::Create(*root, 0, KynCode::CreateEmpty())->Insert();
  auto g2 = NewGroup(*root);
  auto f2 = CustomGroupFolder::Create(*root, 0, KynCode::CreateEmpty())->Insert();
  auto c1 = NewGroup(*g1, 5);
  auto c2 = NewGroup(*g1, 1);
  ASSERT_TRUE(g1 && g2 && f1 && f2 && c1 && c2);
  EXPECT_EQ(root->QueryGroups(), (std::vector<KynElementId>{g1->GetElementId(), g2->GetElementId()}));
  EXPECT_EQ(root->QueryChildFolders(), (std::vector<KynElementId>{f1->GetElementId(), f2->GetElementId()}));
  EXPECT_EQ(g1->QueryChildGroups(), (std::vector<KynElementId>{c1->GetElementId(), c2->GetElementId()}))
      << "creation order, not priority order";
  EXPECT_TRUE(g2->QueryChildGroups().empty());
  EXPECT_TRUE(f1->QueryGroups().empty());
}

// An id that exists but belongs to another class gives null, just like an id of 0. Callers can
// therefore test what an element is by trying the typed lookup.
TEST_F(StrathelGroups, GetAnswersOnlyForItsOwnClass) {
  auto group = NewGroup(*root);
  KynElementId const part = AddElement(*db, "ConstructionPlanning", "ConstructionPart");
  EXPECT_TRUE(CustomGroup::Get(*db, group->GetElementId()));
  EXPECT_FALSE(CustomGroupFolder::Get(*db, group->GetElementId()));
  EXPECT_FALSE(CustomGroup::Get(*db, root->GetElementId()));
  EXPECT_FALSE(CustomGroup::Get(*db, part));
  EXPECT_FALSE(CustomGroup::GetForEdit(*db, part));
  EXPECT_FALSE(CustomGroupFolder::GetForEdit(*db, 0));
  EXPECT_FALSE(CustomGroupModel::Get(*db, root->GetElementId()));
  EXPECT_EQ(CustomGroupFolder::Get(*db, KynCode(KynCode::NullSpecId, "0x1", "OrvDefault"))->GetElementId(),
            root->GetElementId());
  // The value matches the root's code but the scope does not, so the scope is part of the lookup.
  EXPECT_FALSE(CustomGroupFolder::Get(*db, KynCode(KynCode::NullSpecId, "0x2", "OrvDefault")));
}

TEST_F(StrathelGroups, ForEditCopiesUpdateThroughTheirClass) {
  auto group = NewGroup(*root, 1);
  RefCountedPtr<CustomGroup> edit = CustomGroup::GetForEdit(*db, group->GetElementId());
  ASSERT_TRUE(edit);
  edit->SetUserLabel("renamed");
  edit->SetPropertyValue("Priority", 9);
  // The edit works on a copy, so readers keep seeing the stored label until Update is called.
  EXPECT_EQ(CustomGroup::Get(*db, group->GetElementId())->GetUserLabel(), "");
  KynDbStatus status = -1;
  RefCountedCPtr<CustomGroup> updated = edit->Update(&status);
  ASSERT_TRUE(updated);
  EXPECT_EQ(status, KYNDB_STATUS_Success);
  EXPECT_EQ(CustomGroup::Get(*db, group->GetElementId())->GetUserLabel(), "renamed");
  EXPECT_EQ(CustomGroup::Get(*db, group->GetElementId())->GetPropertyValueInt32("Priority"), 9);

  RefCountedPtr<CustomGroupFolder> folderEdit = CustomGroupFolder::GetForEdit(*db, root->GetElementId());
  ASSERT_TRUE(folderEdit);
  folderEdit->SetUserLabel("top");
  ASSERT_TRUE(folderEdit->Update(&status));
  EXPECT_EQ(CustomGroupFolder::Get(*db, root->GetElementId())->GetUserLabel(), "top");

  // Moving a group: copy-from carries label, parent and properties, not the code.
  auto other = NewGroup(*root);
  RefCountedPtr<CustomGroup> copy = CustomGroup::Create(*other, 0, KynCode(KynCode::NullSpecId, "0x1", "own"));
  // The copy was made under other, and CopyFrom replaces that parent with the root, the parent of
  // the source. Moving it therefore needs SetParentId after CopyFrom, and both must come before
  // Insert to be stored with it.
  copy->CopyFrom(*updated);
  EXPECT_EQ(copy->GetUserLabel(), "renamed");
  EXPECT_EQ(copy->GetParentId(), root->GetElementId());
  EXPECT_EQ(copy->GetPropertyValueInt32("Priority"), 9);
  EXPECT_EQ(copy->GetCode().GetValue(), "own");
  EXPECT_EQ(copy->SetParentId(other->GetElementId(), db->CoreClasses().ownsChildElements), KYNDB_STATUS_Success);
  ASSERT_TRUE(copy->Insert(&status));
  EXPECT_EQ(other->QueryChildGroups(), std::vector<KynElementId>{copy->GetElementId()});
  // An element can't be its own parent. This is tried after Insert, because before that the copy
  // has no id of its own to pass.
  EXPECT_NE(copy->SetParentId(copy->GetElementId(), db->CoreClasses().ownsChildElements), KYNDB_STATUS_Success);
}

TEST_F(StrathelGroups, MemberHookAcceptsOnlyConstructionElements) {
  auto group = NewGroup(*root);
  KynElementId const assembly = AddElement(*db, "ConstructionPlanning", "PrefabAssembly");
  KynElementId const note = AddElement(*db, "SorkCore", "TextAnnotation");
  // The hooks are called directly, so this checks their answer and not that a member is really
  // added. The text annotation and the folder are refused, as neither is a construction element.
  EXPECT_EQ(group->_OnMemberInsert(*db->Elements().GetElement(assembly)), KYNDB_STATUS_Success);
  EXPECT_NE(group->_OnMemberInsert(*db->Elements().GetElement(note)), KYNDB_STATUS_Success);
  EXPECT_NE(group->_OnMemberInsert(*root), KYNDB_STATUS_Success);
  EXPECT_EQ(group->_OnMemberDelete(*db->Elements().GetElement(assembly)), KYNDB_STATUS_Success);
  // The group element must be the very same object, so the addresses are compared and a copy with
  // equal contents would fail.
  EXPECT_EQ(&group->GetGroupElement(), static_cast<KynElement const*>(group.get()));
}

}  // namespace
