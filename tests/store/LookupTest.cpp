// Finding groups, folders, the root folder and assemblies; collecting members.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "Clustrel/store/ClxManager.h"
#include "support/ProjectFixture.h"

namespace {

// Exercises the read side of the group store against a reference project: getters by id, the root
// folder, the nearest assembly, the members of a group and the type of a group. The tests first
// shape the project with groups, members, replaced codes or user properties, then compare the
// answers with ids they know. SetCode and SetUserProps edit a copy, update the element from it and
// save, in that order. Misses matter as much as hits, down to whether they write an error line.
class LookupTest : public ProjectFixture {
 protected:
  // The stored element with its code replaced.
  void SetCode(KynElementId id, KynCode const& code) {
    KynElementPtr edit = Db().Elements().GetElement(id)->CopyForEdit();
    edit->SetCode(code);
    // Starts at a value that is not success, so an Update that leaves the status untouched fails
    // the check below. A failed ASSERT here ends just this helper, and the calling test runs on.
    KynDbStatus status = -1;
    ASSERT_TRUE(Db().Elements().Update(*edit, &status));
    ASSERT_EQ(0, status);
    ASSERT_EQ(0, Db().SaveChanges("code"));
  }
  void SetUserProps(KynElementId id, Json::Value userProps) {
    KynElementPtr edit = Db().Elements().GetElement(id)->CopyForEdit();
    // Replaces the whole "UserProps" entry; other JSON properties of the element stay as they are.
    edit->GetJsonPropertiesR()["UserProps"] = std::move(userProps);
    KynDbStatus status = -1;
    ASSERT_TRUE(Db().Elements().Update(*edit, &status));
    ASSERT_EQ(0, Db().SaveChanges("props"));
  }
  ReferenceAssembly const& Assembly(size_t i) { return m_project.assemblies.at(i); }
  ReferenceAssembly const& NestedAssembly() {
    for (ReferenceAssembly const& a : m_project.assemblies)
      if (!a.assemblies.empty()) return a.assemblies.front();
    // Fatal assertions need a void function, so this records a failure and still returns a valid
    // reference. The list of assemblies must not be empty.
    ADD_FAILURE() << "reference project has no nested assembly";
    return m_project.assemblies.front();
  }
};

TEST_F(LookupTest, GettersLogOneLineOnAMiss) {
  // The four misses cover two kinds: an existing element of the wrong class (the folder, the part)
  // and an id without an element (0 and the largest 64-bit value, which must be printed unsigned
  // and not as -1).
  KynElementId const part = Assembly(0).parts.at(0);
  EXPECT_FALSE(ClxManager::GetCustomGroup(Db(), m_project.rootFolder));
  EXPECT_FALSE(ClxManager::GetCustomGroupForEdit(Db(), 0));
  EXPECT_FALSE(ClxManager::GetCustomGroupFolder(Db(), part));
  EXPECT_FALSE(ClxManager::GetCustomGroupFolderForEdit(Db(), 18446744073709551615ull));
  std::vector<Utf8String> const expected = {
      "----- [ClxManager.GetCustomGroup] - failed to get CustomGroup with id: " + std::to_string(m_project.rootFolder),
      "----- [ClxManager.GetCustomGroupForEdit] - failed to get CustomGroup with id: 0",
      "----- [ClxManager.GetCustomGroupFolder] - failed to get CustomGroupFolder with id: " + std::to_string(part),
      "----- [ClxManager.GetCustomGroupFolderForEdit] - failed to get CustomGroupFolder with id: 18446744073709551615",
  };
  EXPECT_EQ(expected, ErrorLines());
  // The same id failed above as a group, so that miss was due to the class and not to the id.
  EXPECT_TRUE(ClxManager::GetCustomGroupFolder(Db(), m_project.rootFolder));
}

TEST_F(LookupTest, ForEditCopiesArePrivateUntilUpdated) {
  KynElementId const group = AddGroup(m_project.rootFolder, "original");
  RefCountedPtr<CustomGroup> edit = ClxManager::GetCustomGroupForEdit(Db(), group);
  ASSERT_TRUE(edit);
  // The label is changed on the copy without an Update, so a fresh read must still give the old
  // one.
  edit->SetUserLabel("changed");
  EXPECT_EQ("original", ClxManager::GetCustomGroup(Db(), group)->GetUserLabel());
}

TEST_F(LookupTest, RootFolderFoundByCodeOrByValueAlone) {
  ASSERT_EQ(m_project.rootFolder, ClxManager::GetRootCustomGroupFolder(Db())->GetElementId());

  // Another spec and scope: only the value still matches.
  SetCode(m_project.rootFolder, KynCode(KynCode::NullSpecId, "0x2a", "OrvDefault"));
  // A non-folder with the same value, created earlier, must be passed over.
  SetCode(Assembly(0).id, KynCode(KynCode::NullSpecId, "0x7", "OrvDefault"));
  RefCountedCPtr<CustomGroupFolder> found = ClxManager::GetRootCustomGroupFolder(Db());
  ASSERT_TRUE(found);
  EXPECT_EQ(m_project.rootFolder, found->GetElementId());

  // Now just the assembly carries "OrvDefault", and it is no folder. The result is null and,
  // unlike a miss in the getters by id, writes no error line.
  SetCode(m_project.rootFolder, KynCode(KynCode::NullSpecId, "0x1", "Renamed"));
  EXPECT_FALSE(ClxManager::GetRootCustomGroupFolder(Db()));
  EXPECT_TRUE(ErrorLines().empty());
}

TEST_F(LookupTest, FindConstructionAssemblyWalksUpToTheNearestAssembly) {
  ReferenceAssembly const& nested = NestedAssembly();
  // An assembly counts as its own nearest one, and a part of a nested assembly gives the nested
  // one, not the outer. An expected 0 stands for a null result: either no assembly lies above the
  // start, or the start names no element.
  struct Case {
    KynElementId start;
    KynElementId expected;
  } const cases[] = {
      {Assembly(0).id, Assembly(0).id},
      {Assembly(0).parts.at(1), Assembly(0).id},
      {nested.id, nested.id},
      {nested.parts.empty() ? nested.id : nested.parts.at(0), nested.id},
      {m_project.looseParts.at(0), 0},
      {m_project.annotations.at(0), 0},
      {m_project.rootFolder, 0},
      {987654321, 0},
      {0, 0},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.start);
    RefCountedCPtr<ConstructionAssembly> found = ClxManager::FindConstructionAssembly(Db(), c.start);
    EXPECT_EQ(c.expected, found ? found->GetElementId() : 0);
  }
}

TEST_F(LookupTest, GroupElementsOwnOrRecursive) {
  KynElementId const top = AddGroup(m_project.rootFolder, "top");
  KynElementId const child = AddGroup(top, "child", KynCode::CreateEmpty(), 1);
  KynElementId const grandChild = AddGroup(child, "grand child", KynCode::CreateEmpty(), 1);
  // Assembly a is put in both top and child, b in child alone, and the single part p two levels
  // down, so each depth adds something different.
  KynElementId const a = Assembly(0).id, b = Assembly(1).id, p = Assembly(2).parts.at(0);
  AddMember(top, a, 0);
  AddMember(top, m_project.annotations.at(0), 0);   // not a construction element: never reported
  AddMember(child, b, 0);
  AddMember(child, a, 1);                            // reported once
  AddMember(grandChild, p, 0);

  // The stale id 12345 must be gone after the call: the result replaces the set's content and is
  // not added to it.
  IdSet<KynElementId> out{12345};
  std::string const topId = std::to_string(top);
  ASSERT_EQ(0, ClxManager::GetCustomGroupElements(Db(), topId.c_str(), false, out));
  EXPECT_EQ(IdSet<KynElementId>({a}), out);
  ASSERT_EQ(0, ClxManager::GetCustomGroupElements(Db(), topId.c_str(), true, out));
  EXPECT_EQ(IdSet<KynElementId>({a, b, p}), out);
  std::string const childId = std::to_string(child);
  ASSERT_EQ(0, ClxManager::GetCustomGroupElements(Db(), childId.c_str(), true, out));
  // Child holds a itself, so starting one level lower gives the same three ids.
  EXPECT_EQ(IdSet<KynElementId>({a, b, p}), out);
}

TEST_F(LookupTest, GroupElementsAreTheMembersWhoseSnapshotsAreConstructionElements) {
  // Members of every kind the project holds (folders, groups, models, assemblies,
  // parts, annotations) in a small tree of groups.
  std::vector<KynElementId> pool;
  sqlite3_stmt* stmt = nullptr;
  // Reads the ids before the three groups below exist, so none of those can be drawn as a member
  // of itself or of another.
  ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(Sqlite().GetConnection(), "SELECT Id FROM Element", -1, &stmt, nullptr));
  while (sqlite3_step(stmt) == SQLITE_ROW) pool.push_back(KynElementId(sqlite3_column_int64(stmt, 0)));
  // SQLite refuses to close a connection that still has an unfinalized statement.
  sqlite3_finalize(stmt);
  KynElementId const top = AddGroup(m_project.rootFolder, "top");
  std::vector<KynElementId> const groups = {top, AddGroup(top, "a", KynCode::CreateEmpty(), 1),
                                            AddGroup(top, "b", KynCode::CreateEmpty(), 2)};
  // The fixed seed repeats the same draw on each run, so a failure can be reproduced.
  std::mt19937 random(16);
  std::map<KynElementId, IdSet<KynElementId>> members;
  for (KynElementId const group : groups) {
    std::shuffle(pool.begin(), pool.end(), random);
    // Each group takes half of the shuffled pool, rounded down: 41 ids give 20. Three halves of
    // one pool overlap, so the recursive search meets the same member more than once.
    members[group].insert(pool.begin(), pool.begin() + std::ptrdiff_t(pool.size() / 2));
    for (KynElementId const member : members[group]) AddMember(group, member, 0);
  }

  // The slow way: a snapshot of each member, kept when it is a construction element.
  auto expected = [&](std::vector<KynElementId> const& from) {
    IdSet<KynElementId> ids;
    for (KynElementId const group : from)
      for (KynElementId const member : members[group])
        if (ConstructionPhysicalElement::Get(Db(), member)) ids.insert(member);
    return ids;
  };
  IdSet<KynElementId> out;
  ASSERT_EQ(0, ClxManager::GetCustomGroupElements(Db(), std::to_string(top).c_str(), true, out));
  EXPECT_EQ(expected(groups), out);
  // Guards against two empty sets agreeing, which would prove nothing.
  EXPECT_FALSE(out.empty());
  ASSERT_EQ(0, ClxManager::GetCustomGroupElements(Db(), std::to_string(top).c_str(), false, out));
  EXPECT_EQ(expected({top}), out);
  // Group "b" has no children, so even a recursive search from it must not bring in members of its
  // parent or of its sibling "a".
  ASSERT_EQ(0, ClxManager::GetCustomGroupElements(Db(), std::to_string(groups[2]).c_str(), true, out));
  EXPECT_EQ(expected({groups[2]}), out);
}

TEST_F(LookupTest, GroupElementsRefusesIdsThatNameNoGroup) {
  std::string const folder = std::to_string(m_project.rootFolder);
  // Covers text that is no number, numbers without an element, and the root folder, which exists
  // but is not a group.
  for (char const* id : {"", "abc", "0", "-", "99999999", folder.c_str()}) {
    SCOPED_TRACE(id);
    // Filled beforehand to show that a refusal empties the set too, so a caller cannot mistake old
    // ids for a result.
    IdSet<KynElementId> out{1, 2};
    EXPECT_EQ(ClxManager::Failure, ClxManager::GetCustomGroupElements(Db(), id, true, out));
    EXPECT_TRUE(out.empty());
  }
  IdSet<KynElementId> out;
  EXPECT_EQ(ClxManager::Failure, ClxManager::GetCustomGroupElements(Db(), nullptr, true, out));
}

TEST_F(LookupTest, GroupTypeGeneratedBeforeQueryBeforeManual) {
  KynElementId const parent = AddGroup(m_project.rootFolder, "parent");
  KynElementId const manual = AddGroup(parent, "manual");
  // A group counts as a query when its code is scoped to its own parent, so the scope text must be
  // the parent's id as FormatScopeId writes it.
  KynCode const parentScoped(KynCode::NullSpecId, ClxManager::FormatScopeId(parent), "query text");
  KynElementId const query = AddGroup(parent, "query", parentScoped);
  KynElementId const generated = AddGroup(parent, "generated");
  KynElementId const generatedWithCode = AddGroup(parent, "generated query", parentScoped);
  // The code is scoped to a sibling and not to the parent, so this group must be reported as
  // manual in spite of its code value.
  KynElementId const otherScope = AddGroup(parent, "other scope",
                                           KynCode(KynCode::NullSpecId, ClxManager::FormatScopeId(manual), "q"));
  Json::Value generatedEntry;
  // An empty property list is enough to make a group generated; the entry only has to be there and
  // not be null.
  generatedEntry["GeneratedClx"]["Properties"] = Json::arrayValue;
  SetUserProps(generated, generatedEntry);
  // This group has both marks, the entry and a code scoped to its parent, and the entry wins.
  SetUserProps(generatedWithCode, generatedEntry);
  Json::Value nullEntry;
  nullEntry["GeneratedClx"] = Json::nullValue;
  // A null entry counts as none, so the group stays manual.
  SetUserProps(manual, nullEntry);

  struct Case {
    KynElementId id;
    char const* type;
  } const cases[] = {
      {manual, "manualClx"},       {query, "queryClx"},         {generated, "generatedClx"},
      {generatedWithCode, "generatedClx"}, {otherScope, "manualClx"}, {parent, "manualClx"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_STREQ(c.type, ClxManager::GetGroupType(*ClxManager::GetCustomGroup(Db(), c.id)));
  }
}

// Digits are lower case and unpadded: 31 is 1 * 16 + 15, hence "0x1f". Zero is the exception,
// written without the prefix.
TEST(ScopeIds, HexFormWithZeroAsOneCharacter) {
  EXPECT_EQ("0", ClxManager::FormatScopeId(0));
  EXPECT_EQ("0x1", ClxManager::FormatScopeId(1));
  EXPECT_EQ("0x1f", ClxManager::FormatScopeId(31));
  EXPECT_EQ("0xffffffffffffffff", ClxManager::FormatScopeId(18446744073709551615ull));
}

}  // namespace
