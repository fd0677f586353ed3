// The sharing record of a project group: the group made to receive a shared
// item, replacing the record after an export, and the first record of a group
// not stored yet. Other members of "UserProps" always stay.
#include <gtest/gtest.h>

#include <string>

#include "sharing/GroupDocumentFixture.h"

namespace {

// The error checks compare whole log lines, which carry this source file name and the name of the
// function; moving or renaming either function in the code under test breaks them.
constexpr char const* SharingFile = "ClxManagerSharing.cpp";

class SharingPropertiesTest : public GroupDocumentFixture {
 protected:
  RefCountedCPtr<CustomGroupFolder> Root() { return CustomGroupFolder::Get(Db(), m_project.rootFolder); }
  Json::Value UserPropsOf(CustomGroup const& group) { return ClxJson::Member(group.GetJsonProperties(), "UserProps"); }
};

TEST_F(SharingPropertiesTest, TheReceivingGroupIsStoredWithItsDataIdOnly) {
  RefCountedPtr<CustomGroup> plain = ClxManager::CreateShareableGroupOnBim(*Root(), "Walls", "item-7", false);
  ASSERT_TRUE(plain);
  EXPECT_EQ("CustomGroup Added", LastChange());
  RefCountedCPtr<CustomGroup> stored = CustomGroup::Get(Db(), plain->GetElementId());
  ASSERT_TRUE(stored);
  EXPECT_EQ("Walls", stored->GetUserLabel());
  EXPECT_EQ(m_project.rootFolder, stored->GetParentId());
  // The record sits two levels deep under the same name, and it has no LastDumpId yet: a group
  // made for an item without content has no file to be in step with.
  EXPECT_EQ(Parse(R"({"SharingProperties": {"SharingProperties": {"DataId": "item-7"}}})"), UserPropsOf(*stored));

  // Null texts are stored as empty ones and the record is still written, with an empty DataId. The
  // last argument turns the group into one of type generatedClx.
  RefCountedPtr<CustomGroup> generated = ClxManager::CreateShareableGroupOnBim(*Root(), nullptr, nullptr, true);
  ASSERT_TRUE(generated);
  stored = CustomGroup::Get(Db(), generated->GetElementId());
  EXPECT_EQ("", stored->GetUserLabel());
  EXPECT_EQ("generatedClx", std::string(ClxManager::GetGroupType(*stored)));
  EXPECT_EQ(Parse(R"({"DataId": ""})"), GroupDataDocument::SharingRecord(*stored));
  EXPECT_TRUE(ErrorLines().empty());
}

TEST_F(SharingPropertiesTest, AReceivingGroupThatCannotBeStoredLeavesNothing) {
  std::string const before = DumpDatabase(Sqlite());
  // The dump is taken before this line, so a half-done insert that is not undone shows as a
  // difference.
  Sqlite().FailWrites({.only = WriteSite::Insert});
  EXPECT_FALSE(ClxManager::CreateShareableGroupOnBim(*Root(), "Walls", "item-7", false));
  EXPECT_EQ(before, DumpDatabase(Sqlite()));
  EXPECT_EQ(std::vector<Utf8String>{SharingScopeLine(
                SharingFile, "CreateShareableGroupOnBim",
                "Failed to insert new CustomGroup.KynDbStatus: " + std::to_string(KYNDB_STATUS_Injected))},
            ErrorLines());
}

TEST_F(SharingPropertiesTest, ANewRecordReplacesTheOldAndKeepsTheQueries) {
  KynElementId const id =
      StoreGroup(Sqlite(), m_project.rootFolder, "Plan", KynCode::CreateEmpty(), 0,
                 Parse(R"({"AdvancedQuery": {"AdvancedQuery": [1]}, "GeneratedClx": {"properties": []},
                                               "SharingProperties": {"SharingProperties": {"DataId": "old", "Owner": "u"}}})"));
  RefCountedCPtr<CustomGroup> group = Group(id);
  // Holding the old group keeps its memory in use. Otherwise the updated group could be created at
  // the same address, and comparing pointers would prove nothing.
  RefCountedCPtr<CustomGroup> const held = group;
  // The record is replaced whole, not merged: the old Owner is gone afterwards, while
  // AdvancedQuery and GeneratedClx beside it stay. The call also puts the updated group into the
  // variable it is given.
  ASSERT_EQ(0, ClxManager::SetSharingProperties(group, Parse(R"({"DataId": "item-1", "LastDumpId": "dump-2"})")));
  EXPECT_EQ("CustomGroup updated sharing properties", LastChange());
  EXPECT_NE(held.get(), group.get()) << "the slot holds the updated group";
  // Reopening makes the next check read what was stored rather than an element kept in memory.
  Reopen();
  EXPECT_EQ(Parse(R"({"AdvancedQuery": {"AdvancedQuery": [1]}, "GeneratedClx": {"properties": []},
                      "SharingProperties": {"SharingProperties": {"DataId": "item-1", "LastDumpId": "dump-2"}}})"),
            UserPropsOf(*Group(id)));
  EXPECT_EQ(UserPropsOf(*Group(id)), UserPropsOf(*group));
  EXPECT_TRUE(ErrorLines().empty());
}

TEST_F(SharingPropertiesTest, ARefusedUpdateKeepsTheOldRecord) {
  KynElementId const id = StoreGroup(Sqlite(), m_project.rootFolder, "Plan", KynCode::CreateEmpty(), 0);
  RefCountedCPtr<CustomGroup> group = Group(id);
  RefCountedCPtr<CustomGroup> const held = group;
  // The fault is limited to updates of this one element, so reads and the dumps go on working.
  Sqlite().FailWrites({.failures = WriteFault::EveryOne, .only = WriteSite::Update, .element = id});
  std::string const before = DumpDatabase(Sqlite());
  EXPECT_EQ(ClxManager::Failure, ClxManager::SetSharingProperties(group, Parse(R"({"DataId": "item-1"})")));
  EXPECT_EQ(before, DumpDatabase(Sqlite()));
  // After a failure the variable still points to the old group, so the caller does not go on with
  // a state that was not stored.
  EXPECT_EQ(held.get(), group.get());
  EXPECT_EQ(std::vector<Utf8String>{SharingScopeLine(SharingFile, "SetSharingProperties",
                                                     "Failed to change CustomGroup Sharing Properties. KynDbStatus: " +
                                                         std::to_string(KYNDB_STATUS_Injected))},
            ErrorLines());

  RefCountedCPtr<CustomGroup> none;
  // The line logged by the refused update is removed, so the count of one belongs to the empty
  // pointer.
  m_log->Clear();
  EXPECT_EQ(ClxManager::Failure, ClxManager::SetSharingProperties(none, Parse(R"({"DataId": "item-1"})")));
  EXPECT_EQ(1u, ErrorLines().size());
}

TEST_F(SharingPropertiesTest, OnlyAGroupWithoutARecordGetsAFirstOne) {
  struct Case {
    char const* properties;  // the new group's JSON properties
    int result;
    char const* userProps;  // afterwards
  };
  // A record counts as missing when UserProps is absent or no object, or when the member is null;
  // a UserProps that is plain text is replaced by an object. Other values, even {} or false, count
  // as a record: the call is refused and they are left as they were.
  Case const cases[] = {
      {"{}", 0, R"({"SharingProperties": {"SharingProperties": {"DataId": "new"}}})"},
      {R"({"UserProps": {"SharingProperties": null, "AdvancedQuery": 1}})", 0,
       R"({"SharingProperties": {"SharingProperties": {"DataId": "new"}}, "AdvancedQuery": 1})"},
      {R"({"UserProps": "broken"})", 0, R"({"SharingProperties": {"SharingProperties": {"DataId": "new"}}})"},
      {R"({"UserProps": {"SharingProperties": {"SharingProperties": {"DataId": "old"}}}})", ClxManager::Failure,
       R"({"SharingProperties": {"SharingProperties": {"DataId": "old"}}})"},
      {R"({"UserProps": {"SharingProperties": {}}})", ClxManager::Failure, R"({"SharingProperties": {}})"},
      {R"({"UserProps": {"SharingProperties": false}})", ClxManager::Failure, R"({"SharingProperties": false})"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.properties);
    // Create builds the group in memory without inserting it. InitSharingProperties edits that
    // object and leaves the storing to its caller.
    RefCountedPtr<CustomGroup> group = CustomGroup::Create(*Root(), 0, KynCode::CreateEmpty());
    group->SetJsonProperties(Parse(c.properties));
    EXPECT_EQ(c.result, ClxManager::InitSharingProperties(*group, Parse(R"({"DataId": "new"})")));
    EXPECT_EQ(Parse(c.userProps), UserPropsOf(*group));
  }
  EXPECT_FALSE(Sqlite().HasPendingChanges()) << "nothing is stored";
}

}  // namespace
