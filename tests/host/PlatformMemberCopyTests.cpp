// Copying a group's member links into its copy: the copy gets exactly the
// source's links with their priorities, a member of the wrong class or a link
// to nothing refuses the copy, and each link stays one counted write, so a
// planned failure anywhere among them leaves the copy without links.
#include <climits>
#include <cstring>
#include <map>

#include "host/PlatformTestSupport.h"

namespace {

constexpr KynDbStatus Planned = KYNDB_STATUS_Injected;

class PlatformMemberCopy : public ::testing::Test {
 protected:
  void SetUp() override {
    db = SqliteDb::Create(path.c_str(), TestGuid());
    ASSERT_TRUE(db);
    physical = db->CoreClasses().physicalElement;
    source = AddElement(*db, "ConstructionPlanning", "CustomGroup", 0, "source");
    copy = AddElement(*db, "ConstructionPlanning", "CustomGroup", 0, "copy");
    other = AddElement(*db, "ConstructionPlanning", "CustomGroup", 0, "other");
    ASSERT_EQ(db->SaveChanges("setup"), KYNDB_STATUS_Success);
  }
  void TearDown() override {
    if (db) {
      EXPECT_EQ(db->IntegrityCheck(), "ok");
    }
  }
  KynElementCPtr Get(KynElementId id) { return db->Elements().GetElement(id); }

  // A new member of the class linked to group with priority.
  KynElementId Link(KynElementId group, char const* className, int priority) {
    char const* schema = std::strcmp(className, "TextAnnotation") == 0 ? "SorkCore" : "ConstructionPlanning";
    KynElementId const member = AddElement(*db, schema, className);
    EXPECT_EQ(ElementGroupsMembers::Insert(*Get(group), *Get(member), priority), KYNDB_STATUS_Success);
    return member;
  }

  // The group's links as stored, links to elements that are gone included.
  std::map<KynElementId, int> LinksOf(KynElementId group) {
    std::lock_guard lock(db->Mutex());
    sqlite3_stmt* read = nullptr;
    sqlite3_prepare_v2(db->GetConnection(),
                       "SELECT MemberId, MemberPriority FROM ElementGroupsMembers WHERE GroupId = ?1", -1, &read,
                       nullptr);
    sqlite3_bind_int64(read, 1, int64_t(group));
    std::map<KynElementId, int> links;
    while (sqlite3_step(read) == SQLITE_ROW)
      links[KynElementId(sqlite3_column_int64(read, 0))] = sqlite3_column_int(read, 1);
    sqlite3_finalize(read);
    return links;
  }

  KynDbStatus CopyLinks(KynElementId* refused) {
    return ElementGroupsMembers::CopyLinks(*Get(source), *Get(copy), physical, refused);
  }

  TempProjectPath path;
  std::unique_ptr<SqliteDb> db;
  KynClassId physical = 0;
  KynElementId source = 0, copy = 0, other = 0;
};

TEST_F(PlatformMemberCopy, TheCopyGetsEverySourceLinkWithItsPriorityAndNothingElse) {
  struct Case {
    char const* name;
    std::vector<std::pair<char const*, int>> links;   // member class, priority
  };
  std::vector<Case> cases = {
      {"no links", {}},
      {"one link", {{"ConstructionPart", 7}}},
      {"extreme priorities",
       {{"ConstructionPart", INT_MIN}, {"ConstructionPart", -1}, {"ConstructionPart", 0}, {"ConstructionPart", INT_MAX}}},
      {"derived classes", {{"ConstructionAssembly", 2}, {"PrefabAssembly", 3}, {"ConstructionPart", 2}}},
      {"many links", {}},
  };
  for (int i = 0; i < 300; ++i) cases.back().links.push_back({"ConstructionPart", (i * 37) % 11 - 5});

  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    for (auto const& [className, priority] : c.links) Link(source, className, priority);
    // Links of another group, and of the copy's members elsewhere, stay out of the copy.
    Link(other, "ConstructionPart", 99);
    std::map<KynElementId, int> const expected = LinksOf(source);
    std::map<KynElementId, int> const otherBefore = LinksOf(other);
    ASSERT_EQ(expected.size(), c.links.size());

    KynElementId refused = 12345;
    EXPECT_EQ(CopyLinks(&refused), KYNDB_STATUS_Success);
    EXPECT_EQ(refused, 0u);
    EXPECT_EQ(LinksOf(copy), expected);
    EXPECT_EQ(LinksOf(source), expected);
    EXPECT_EQ(LinksOf(other), otherBefore);
    db->AbandonChanges();
  }
}

// A refused member and a planned failure meet in member order, as linking one
// at a time would meet them; either way the copy ends without links.
TEST_F(PlatformMemberCopy, ARefusedMemberOrAPlannedFailureLeavesTheCopyWithoutLinks) {
  std::vector<KynElementId> members;   // ascending, as they are created
  for (int i = 0; i < 5; ++i) members.push_back(Link(source, "ConstructionPart", i));
  KynElementId const annotation = Link(source, "TextAnnotation", 5);
  members.push_back(annotation);
  members.push_back(Link(source, "ConstructionPart", 6));
  // A link to an element that is gone (written past the checks, as an old file may hold).
  KynElementId const missing = members.back() + 1000;
  {
    std::lock_guard lock(db->Mutex());
    std::string const sql = "INSERT INTO ElementGroupsMembers VALUES (" + std::to_string(source) + ", " +
                            std::to_string(missing) + ", 8)";
    ASSERT_EQ(sqlite3_exec(db->GetConnection(), sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  }
  ASSERT_EQ(db->SaveChanges("members"), KYNDB_STATUS_Success);

  struct Case {
    char const* name;
    int faultAt;   // the counted link write that fails, from 1; 0: none
    bool withoutAnnotation;
    KynDbStatus status;
    KynElementId refused;
  };
  Case const cases[] = {
      {"the first link fails", 1, false, Planned, members[0]},
      {"a middle link fails", 3, false, Planned, members[2]},
      {"the link before the refused member fails", 5, false, Planned, members[4]},
      {"the refused member comes first", 6, false, KYNDB_STATUS_Error, annotation},
      {"no failure, refused member", 0, false, KYNDB_STATUS_Error, annotation},
      {"the last member's link fails", 6, true, Planned, members[6]},
      {"the link to nothing is refused before its write fails", 7, true, KYNDB_STATUS_Error, missing},
      {"the link to nothing is refused", 0, true, KYNDB_STATUS_Error, missing},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.withoutAnnotation) {
      ASSERT_EQ(ElementGroupsMembers::Delete(*Get(source), *Get(annotation)), KYNDB_STATUS_Success);
    }
    std::map<KynElementId, int> const sourceBefore = LinksOf(source);
    if (c.faultAt > 0) db->FailWrites({.nth = c.faultAt, .code = Planned, .only = WriteSite::MemberInsert});
    KynElementId refused = 0;
    EXPECT_EQ(CopyLinks(&refused), c.status);
    db->ClearFaults();
    EXPECT_EQ(refused, c.refused);
    EXPECT_TRUE(LinksOf(copy).empty());
    EXPECT_EQ(LinksOf(source), sourceBefore);
    db->AbandonChanges();
  }
}

}  // namespace
