// The element table: snapshot types, snapshot vs editable copy, children, codes,
// cascade delete, models and partitions, member links.
#include <sqlite3.h>

#include <map>
#include <typeinfo>

#include "Clustrel/host/NvStringUtilities.h"
#include "Host/KynPlatform/ElementTable.h"
#include "host/PlatformTestSupport.h"

namespace {

// GoogleTest builds a new fixture object for each test, so ids, links and snapshots from one test
// are not there in the next. The tests write through the helpers or the database's own tables and
// then read back through Get, which separates what an editable object holds from what the table
// answers.
class PlatformElements : public ::testing::Test {
 protected:
  void SetUp() override {
    db = SqliteDb::Create(":memory:", TestGuid());
    // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use db
    // without checking it again.
    ASSERT_TRUE(db);
  }
  // Stores an element and returns its id. Classes other than TextAnnotation are looked up in
  // ConstructionPlanning, so a class from a third schema needs a branch here before a test can add
  // it.
  KynElementId Add(char const* className, KynElementId parent = 0, char const* label = "") {
    char const* schema = Utf8String(className).Equals("TextAnnotation") ? "SorkCore" : "ConstructionPlanning";
    return AddElement(*db, schema, className, parent, label);
  }
  // Yields a null pointer when the id names no element, so tests use the result both as an
  // existence check and as the snapshot itself.
  KynElementCPtr Get(KynElementId id) { return db->Elements().GetElement(id); }

  std::unique_ptr<SqliteDb> db;
};

TEST_F(PlatformElements, SnapshotTypeFollowsTheClassHierarchy) {
  struct Case {
    char const* className;
    // The answers expected from the five typed getters. A class can satisfy more than one: an
    // assembly or a part is also physical.
    bool physical, assembly, part, group, folder;
  };
  // Each row is put to all five getters, so it checks the refusals as well as the hits.
  // TextAnnotation matches none of them, yet it must still load as an element under its own class
  // name.
  Case const cases[] = {
      {"ConstructionAssembly", true, true, false, false, false},
      {"PrefabAssembly", true, true, false, false, false},   // derived from ConstructionAssembly
      {"ConstructionPart", true, false, true, false, false},
      {"ConstructionPhysicalElement", true, false, false, false, false},
      {"CustomGroup", false, false, false, true, false},
      {"CustomGroupFolder", false, false, false, false, true},
      {"TextAnnotation", false, false, false, false, false},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.className);
    KynElementId const id = Add(c.className);
    // An id of 0 means that nothing was stored. Stopping here keeps the null results below from
    // passing as correct refusals.
    ASSERT_NE(id, 0u);
    EXPECT_EQ(bool(ConstructionPhysicalElement::Get(*db, id)), c.physical);
    EXPECT_EQ(bool(ConstructionAssembly::Get(*db, id)), c.assembly);
    EXPECT_EQ(bool(ConstructionPart::Get(*db, id)), c.part);
    EXPECT_EQ(bool(CustomGroup::Get(*db, id)), c.group);
    EXPECT_EQ(bool(CustomGroupFolder::Get(*db, id)), c.folder);
    ASSERT_TRUE(Get(id));
    EXPECT_EQ(Get(id)->GetElementClass()->GetName(), c.className);
    // An editable copy keeps the snapshot's type.
    EXPECT_EQ(bool(dynamic_cast<ConstructionAssembly*>(Get(id)->CopyForEdit().get())), c.assembly);
  }
  // A new database already holds element 1, a Subject. Ids that name nothing, here 0 and 999, give
  // null rather than an error.
  EXPECT_TRUE(Subject::Get(*db, 1));
  EXPECT_FALSE(Get(0));
  EXPECT_FALSE(Get(999));
}

TEST_F(PlatformElements, SnapshotsStayAsTheyWereUntilAnEditIsUpdated) {
  KynElementId const id = Add("CustomGroup", 0, "before");
  KynElementCPtr snapshot = Get(id);
  KynElementPtr edit = snapshot->CopyForEdit();
  edit->SetUserLabel("after");
  ASSERT_EQ(edit->SetPropertyValue("Priority", -7), KYNDB_STATUS_Success);
  // Indexing creates the missing levels on the way down. The empty array is chosen because it
  // holds no data and yet must come back as an array, not as null or as a missing member.
  edit->GetJsonPropertiesR()["UserProps"]["GeneratedClx"]["properties"] = Json::Value(Json::arrayValue);

  EXPECT_EQ(Get(id)->GetUserLabel(), "before") << "an edit is private until Update";
  EXPECT_EQ(Get(id)->GetPropertyValueInt32("Priority"), 0);

  KynDbStatus status = -1;
  // Update returns a new snapshot and reports through status. The object passed in stays the
  // caller's editable copy, and the older snapshot is left alone.
  KynElementCPtr updated = db->Elements().Update(*edit, &status);
  ASSERT_TRUE(updated);
  EXPECT_EQ(status, KYNDB_STATUS_Success);
  EXPECT_EQ(snapshot->GetUserLabel(), "before") << "a snapshot handed out earlier does not change";
  KynElementCPtr reread = Get(id);
  EXPECT_EQ(reread->GetUserLabel(), "after");
  EXPECT_EQ(reread->GetPropertyValueInt32("Priority"), -7);
  EXPECT_TRUE(reread->GetJsonProperties()["UserProps"].isMember("GeneratedClx"));

  // The stored JSON comes back from the file, not from the cache.
  ASSERT_EQ(db->SaveChanges("edit"), KYNDB_STATUS_Success);
  // The save has to come first: abandoning without it would discard the edit. After it there is
  // nothing left to roll back, and the reads below have to fetch the saved values again.
  ASSERT_EQ(db->AbandonChanges(), KYNDB_STATUS_Success);
  // In jsoncpp a member lost at any level reads as null, so the chain ends in a failed isArray
  // check rather than a crash.
  EXPECT_TRUE(Get(id)->GetJsonProperties()["UserProps"]["GeneratedClx"]["properties"].isArray());
  EXPECT_EQ(Get(id)->GetPropertyValueInt32("Priority"), -7);
}

TEST_F(PlatformElements, PropertiesOtherThanPriorityAreRefused) {
  KynElementPtr element = Get(Add("CustomGroup"))->CopyForEdit();
  // A refused write leaves no trace: the name still reads as 0 afterwards. Since an unknown name
  // and a null name also read as 0, the getter cannot tell "no such property" from a stored 0; the
  // status of the setter can.
  EXPECT_NE(element->SetPropertyValue("Weight", 3), KYNDB_STATUS_Success);
  EXPECT_EQ(element->GetPropertyValueInt32("Weight"), 0);
  EXPECT_EQ(element->GetPropertyValueInt32(nullptr), 0);
}

TEST_F(PlatformElements, UpdateAndInsertRefuseWhatCannotBeStored) {
  KynElementId const id = Add("CustomGroup");
  KynElementPtr edit = Get(id)->CopyForEdit();
  KynDbStatus status = 0;
  EXPECT_FALSE(db->Elements().Insert(*edit, &status)) << "an element with an id is stored already";
  EXPECT_NE(status, KYNDB_STATUS_Success);

  // The row goes, but the editable copy lives on with its old id. Update therefore receives an id
  // that looks valid and has to find out from the table that nothing is stored under it.
  ASSERT_EQ(edit->Delete(), KYNDB_STATUS_Success);
  // Cleared so that the failure left by Insert above cannot stand in for the answer of Update.
  status = 0;
  EXPECT_FALSE(db->Elements().Update(*edit, &status));
  EXPECT_EQ(status, KYNDB_STATUS_NotFound);

  // Only the class id is set and the other fields keep their defaults. The constructor takes an
  // unknown class without complaint, so the refusal has to come from Insert.
  KynElement::Data data;
  data.classId = 424242;   // no such class
  KynElement unknown(*db, data);
  status = 0;
  EXPECT_FALSE(db->Elements().Insert(unknown, &status));
  EXPECT_NE(status, KYNDB_STATUS_Success);
}

TEST_F(PlatformElements, ChildrenAscendAndFilterByClassPolymorphically) {
  KynElementId const parent = Add("ConstructionAssembly");
  KynElementId const part1 = Add("ConstructionPart", parent);
  KynElementId const nested = Add("PrefabAssembly", parent);
  KynElementId const part2 = Add("ConstructionPart", parent);
  Add("ConstructionPart", nested);   // a grandchild is no child

  // A class id of 0 means no filter. Copying the result into a vector makes the comparison depend
  // on order as well as content: the children must come in ascending id order, which here is the
  // order in which they were added.
  auto const all = db->Elements().QueryChildren(parent, 0);
  EXPECT_EQ(std::vector<KynElementId>(all.begin(), all.end()), (std::vector<KynElementId>{part1, nested, part2}));
  auto const parts = db->Elements().QueryChildren(parent, db->CoreClasses().part);
  EXPECT_EQ(std::vector<KynElementId>(parts.begin(), parts.end()), (std::vector<KynElementId>{part1, part2}));
  auto const assemblies = db->Elements().QueryChildren(parent, db->CoreClasses().assembly);
  EXPECT_EQ(std::vector<KynElementId>(assemblies.begin(), assemblies.end()), (std::vector<KynElementId>{nested}))
      << "a PrefabAssembly is a ConstructionAssembly";
  EXPECT_TRUE(db->Elements().QueryChildren(part1, 0).empty());
}

TEST_F(PlatformElements, CodesAreFoundAndTheirScopeReadBack) {
  KynElementId const scopeElement = Add("CustomGroup");
  KynElementPtr coded = NewElement(*db, "ConstructionPlanning", "CustomGroup", scopeElement);
  // A scope is the element id written as hexadecimal text with a prefix. Id 17, for instance,
  // becomes "0x11", which is why the plain "17" in the table below resolves to nothing.
  Utf8String const scope = NvStringUtilities::FormatUInt64(scopeElement, NvStringUtilities::FORMAT_Hexadecimal, 0, 1);
  KynCode const code(KynCode::NullSpecId, scope, "query:level=L1");
  coded->SetCode(code);
  KynDbStatus status = -1;
  KynElementCPtr stored = db->Elements().Insert(*coded, &status);
  ASSERT_TRUE(stored);

  EXPECT_EQ(db->Elements().QueryElementIdByCode(code), stored->GetElementId());
  // Same spec and value as the stored code with only the scope changed to the root element, so a
  // lookup that matched on the value alone would be caught.
  EXPECT_EQ(db->Elements().QueryElementIdByCode(KynCode(KynCode::NullSpecId, "0x1", "query:level=L1")), 0u)
      << "scope is part of the code";
  EXPECT_EQ(db->Elements().QueryElementIdByCode(KynCode::CreateEmpty()), 0u) << "an empty code names nothing";
  EXPECT_EQ(stored->GetCode(), code);

  struct Case {
    Utf8String scope;
    KynElementId expected;
  };
  // The result is 0 both for text that is not a scope and for a well-formed scope without an
  // element. "0x7fffff" parses to 8388607 and fails only because no such element is stored, so the
  // lookup needs the database and not just the text.
  Case const cases[] = {
      {scope, scopeElement},
      {"0x1", 1},
      {"0", 0},
      {"", 0},
      {"0x7fffff", 0},   // names no element
      {"17", 0},         // decimal is not the scope form
      {"0xzz", 0},
      {"0x", 0},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.scope);
    EXPECT_EQ(KynCode(KynCode::NullSpecId, c.scope, "v").GetScopeElementId(*db), c.expected);
  }
}

TEST_F(PlatformElements, DeleteTakesOwnedChildrenAspectsAndMemberLinksAlong) {
  // Two trees are built: assembly owns nested, which owns deepPart, and group owns childGroup.
  // otherPart stands outside both, so it shows what a cascade must leave alone.
  KynElementId const assembly = Add("ConstructionAssembly");
  KynElementId const nested = Add("ConstructionAssembly", assembly);
  KynElementId const deepPart = Add("ConstructionPart", nested);
  KynElementId const otherPart = Add("ConstructionPart");
  KynElementId const group = Add("CustomGroup");
  KynElementId const childGroup = Add("CustomGroup", group);
  KynClassId const info = db->Schemas().GetClassId("voDesignData", "ConstructionPartInfo");
  Json::Value props(Json::objectValue);
  props["Level"] = "L1";
  ASSERT_EQ(db->InsertAspect(deepPart, info, props), KYNDB_STATUS_Success);
  ASSERT_EQ(db->InsertAspect(otherPart, info, props), KYNDB_STATUS_Success);
  // Together with the childGroup link below this makes four links. Deleting assembly has to remove
  // two of them, those to deepPart and to assembly itself; deleting group has to remove the other
  // two, one of them held by childGroup.
  for (KynElementId member : {deepPart, otherPart, assembly})
    ASSERT_EQ(ElementGroupsMembers::Insert(*Get(group), *Get(member), 1), KYNDB_STATUS_Success);
  ASSERT_EQ(ElementGroupsMembers::Insert(*Get(childGroup), *Get(otherPart), 2), KYNDB_STATUS_Success);

  // Deleting the assembly removes its subtree and the links to it.
  ASSERT_EQ(Get(assembly)->Delete(), KYNDB_STATUS_Success);
  for (KynElementId gone : {assembly, nested, deepPart}) EXPECT_FALSE(Get(gone)) << gone;
  // Asking for the aspects of a deleted element gives an empty list, not a failure. deepPart is
  // two levels below the deleted element, so its aspect goes only if the cascade reaches the whole
  // subtree.
  EXPECT_TRUE(db->GetAspects(deepPart).empty());
  EXPECT_EQ(ElementGroupsMembers::QueryMembers(*Get(group)), IdSet<KynElementId>{otherPart});
  EXPECT_EQ(db->GetAspects(otherPart).size(), 1u);

  // Deleting a group removes its child groups and the links it holds, not the members.
  ASSERT_EQ(Get(group)->Delete(), KYNDB_STATUS_Success);
  EXPECT_FALSE(Get(childGroup));
  EXPECT_TRUE(Get(otherPart));
  // The groups are gone, so QueryMembers has no element left to be asked with. Counting the
  // table's rows directly also finds links whose group no longer exists.
  sqlite3_stmt* count = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db->GetConnection(), "SELECT COUNT(*) FROM ElementGroupsMembers", -1, &count, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_step(count), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(count, 0), 0);
  // The count is read before this call because finalizing ends the row. The statement is released
  // before the next delete so that it does not stay open on the connection.
  sqlite3_finalize(count);
  EXPECT_EQ(Get(otherPart)->Delete(), KYNDB_STATUS_Success);
  // This element was created but never inserted, so it has no row to delete.
  EXPECT_EQ(db->Elements().Delete(*NewElement(*db, "ConstructionPlanning", "ConstructionPart")),
            KYNDB_STATUS_NotFound);
  EXPECT_EQ(db->IntegrityCheck(), "ok");
}

TEST_F(PlatformElements, MembersAscendWithTheirPriorities) {
  KynElementId const group = Add("CustomGroup");
  KynElementId const a = Add("ConstructionPart"), b = Add("ConstructionPart"), c = Add("ConstructionAssembly");
  KynElementCPtr g = Get(group);
  // Inserted out of order, with negative and extreme priorities.
  ASSERT_EQ(ElementGroupsMembers::Insert(*g, *Get(c), INT32_MIN), KYNDB_STATUS_Success);
  ASSERT_EQ(ElementGroupsMembers::Insert(*g, *Get(a), 3), KYNDB_STATUS_Success);
  ASSERT_EQ(ElementGroupsMembers::Insert(*g, *Get(b), -2), KYNDB_STATUS_Success);
  // The second insert must also leave the first link as it was: the priority read below is still
  // 3, not 9.
  EXPECT_NE(ElementGroupsMembers::Insert(*g, *Get(a), 9), KYNDB_STATUS_Success) << "a link exists once";

  EXPECT_EQ(ElementGroupsMembers::QueryMembers(*g), (IdSet<KynElementId>{a, b, c}));
  EXPECT_EQ(ElementGroupsMembers::QueryMemberPriority(*g, *Get(a)), 3);
  EXPECT_EQ(ElementGroupsMembers::QueryMemberPriority(*g, *Get(b)), -2);
  // The smallest 32-bit value comes back only if the priority is stored and read as a signed
  // number at full width.
  EXPECT_EQ(ElementGroupsMembers::QueryMemberPriority(*g, *Get(c)), INT32_MIN);
  EXPECT_TRUE(ElementGroupsMembers::HasMember(*g, *Get(b)));
  EXPECT_FALSE(ElementGroupsMembers::HasMember(*Get(a), *g)) << "links have a direction";

  ASSERT_EQ(ElementGroupsMembers::Delete(*g, *Get(b)), KYNDB_STATUS_Success);
  EXPECT_FALSE(ElementGroupsMembers::HasMember(*g, *Get(b)));
  // A missing link reads as priority 0, the same as a link stored with priority 0. HasMember is
  // the call that tells them apart.
  EXPECT_EQ(ElementGroupsMembers::QueryMemberPriority(*g, *Get(b)), 0);
  EXPECT_EQ(ElementGroupsMembers::Delete(*g, *Get(b)), KYNDB_STATUS_NotFound);

  // A link to an element that is not stored is refused.
  KynElementPtr unstored = NewElement(*db, "ConstructionPlanning", "ConstructionPart");
  EXPECT_NE(ElementGroupsMembers::Insert(*g, *unstored, 1), KYNDB_STATUS_Success);
  // The copy keeps its id after Delete. Insert is thus handed a plausible id and has to check that
  // the element is still stored; unstored above covers an element that never was.
  KynElementPtr deleted = Get(a)->CopyForEdit();
  ASSERT_EQ(ElementGroupsMembers::Delete(*g, *deleted), KYNDB_STATUS_Success);
  ASSERT_EQ(deleted->Delete(), KYNDB_STATUS_Success);
  EXPECT_EQ(ElementGroupsMembers::Insert(*g, *deleted, 1), KYNDB_STATUS_NotFound);
}

// Runs the bulk insert on one group and a plain loop of single inserts on another, then compares
// links, priorities and counts. The loop serves as the definition of the right result, so a new
// case needs only its input and no expected values.
TEST_F(PlatformElements, InsertNewLinksWhatOneByOneInsertsOfTheAbsentLinksWould) {
  KynElementId const a = Add("ConstructionPart"), b = Add("ConstructionAssembly"), c = Add("ConstructionPart");
  KynElementId const gone = Add("ConstructionPart");
  ASSERT_EQ(Get(gone)->Delete(), KYNDB_STATUS_Success);
  // This is 9223372036854775813. SQLite row ids are signed 64-bit numbers, in which it would turn
  // into a negative id; ~KynElementId(0) would turn into -1. Such ids must be passed over, not
  // fail the call.
  KynElementId const huge = (KynElementId(1) << 63) + 5;   // above the largest signed row id
  struct Case {
    char const* name;
    std::map<KynElementId, int> before;   // links there already
    std::vector<KynElementId> ids;
  };
  // With priority 7 the rows should insert 3, 3, 2, 1, 1 and 0 links. In the fourth, a stays at 3
  // and c at -4, and only b is added with 7.
  Case const cases[] = {
      {"new links", {}, {a, b, c}},
      {"ids in any order", {}, {c, a, b}},
      {"an id twice links once", {}, {a, a, b}},
      {"links there already keep their priority", {{a, 3}, {c, -4}}, {a, b, c}},
      {"ids that are no element link nothing", {}, {0, gone, huge, ~KynElementId(0), b}},
      {"no ids", {{b, 1}}, {}},
  };
  // The loop variable hides the element id c from here on. The table was filled before that, so
  // its rows still mean the element.
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    // Both groups are new in each round, so links from an earlier case cannot count as already
    // present.
    KynElementId const group = Add("CustomGroup");
    KynElementId const slowGroup = Add("CustomGroup");
    for (auto const& [member, priority] : c.before)
      for (KynElementId const g : {group, slowGroup})
        ASSERT_EQ(ElementGroupsMembers::Insert(*Get(g), *Get(member), priority), KYNDB_STATUS_Success);

    // Starts at a number no case can produce, so a call that forgets to write the count is
    // noticed, also where 0 is expected.
    size_t inserted = 99;
    ASSERT_EQ(ElementGroupsMembers::InsertNew(*Get(group), c.ids, 7, &inserted), KYNDB_STATUS_Success);

    // The slow way: each stored element not linked yet, one insert at a time.
    size_t slowInserted = 0;
    for (KynElementId const id : c.ids) {
      KynElementCPtr member = Get(id);
      // HasMember is asked again for each id, so it sees the links made earlier in this same loop.
      // For {a, a, b} the second a is skipped and the count ends at 2.
      if (!member || ElementGroupsMembers::HasMember(*Get(slowGroup), *member)) continue;
      ASSERT_EQ(ElementGroupsMembers::Insert(*Get(slowGroup), *member, 7), KYNDB_STATUS_Success);
      ++slowInserted;
    }
    EXPECT_EQ(inserted, slowInserted);
    std::map<KynElementId, int> links, slowLinks;
    for (KynElementId const m : ElementGroupsMembers::QueryMembers(*Get(group)))
      links[m] = ElementGroupsMembers::QueryMemberPriority(*Get(group), *Get(m));
    for (KynElementId const m : ElementGroupsMembers::QueryMembers(*Get(slowGroup)))
      slowLinks[m] = ElementGroupsMembers::QueryMemberPriority(*Get(slowGroup), *Get(m));
    EXPECT_EQ(links, slowLinks);
  }
  // The member a is a stored element, so the group without a row is the only reason for NotFound.
  // The count is written on failure too: 99 must become 0.
  size_t inserted = 99;
  EXPECT_EQ(ElementGroupsMembers::InsertNew(*NewElement(*db, "ConstructionPlanning", "CustomGroup"), {a}, 1, &inserted),
            KYNDB_STATUS_NotFound);
  EXPECT_EQ(inserted, 0u);
}

TEST_F(PlatformElements, ReadsOfManyIdsAnswerAsReadsOfEachId) {
  KynElementId const folder = Add("CustomGroupFolder");
  KynElementId const group = Add("CustomGroup", folder, "plan");
  KynElementId const assembly = Add("ConstructionAssembly");
  KynElementId const part = Add("ConstructionPart", assembly, "wall");
  KynElementId const gone = Add("ConstructionPart", assembly);
  ASSERT_EQ(Get(gone)->Delete(), KYNDB_STATUS_Success);
  // 2^63 + 5, beyond the range of a signed row id, mixed in below to check that it gives an empty
  // slot and does not disturb its neighbours.
  KynElementId const huge = (KynElementId(1) << 63) + 5;
  // More parts than the snapshot cache keeps, none of them at hand, so one read
  // evicts its own first snapshots.
  std::vector<KynElementId> many;
  for (int i = 0; i < 17000; ++i) many.push_back(Add("ConstructionPart", assembly));
  ASSERT_EQ(db->SaveChanges("parts"), KYNDB_STATUS_Success);
  // The inserts may have left snapshots behind, so they are dropped to make the bulk read start
  // from the table. A cast to a reference throws if the object is of another type, so the test
  // cannot go on without the drop.
  dynamic_cast<ElementTable&>(db->Elements()).DropSnapshots();

  struct Case {
    char const* name;
    std::vector<KynElementId> ids;
  };
  Case const cases[] = {
      {"one of each kind", {folder, group, assembly, part}},
      {"any order, twice, and ids that are no element", {part, 0, gone, group, part, huge, ~KynElementId(0), folder}},
      {"none", {}},
      {"more than the cache keeps", many},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    db->Elements().GetElement(part);   // one of them at hand already, the others not
    // The result runs parallel to the ids asked for: duplicates are answered twice, and an id
    // without an element leaves a null in its place. The size is checked first because the loop
    // below indexes both.
    std::vector<KynElementCPtr> const snapshots = db->Elements().GetElements(c.ids);
    ASSERT_EQ(snapshots.size(), c.ids.size());
    // Collects the ids that do exist, once each and in ascending order, which is the form
    // QueryParentLinks has to answer in.
    IdSet<KynElementId> asked;
    for (size_t i = 0; i < c.ids.size(); ++i) {
      KynElementCPtr const one = Get(c.ids[i]);
      ASSERT_EQ(bool(snapshots[i]), bool(one)) << c.ids[i];
      if (!one) continue;
      asked.insert(c.ids[i]);
      EXPECT_EQ(snapshots[i]->GetElementId(), c.ids[i]);
      EXPECT_EQ(snapshots[i]->GetClassId(), one->GetClassId());
      EXPECT_EQ(snapshots[i]->GetParentId(), one->GetParentId());
      EXPECT_EQ(snapshots[i]->GetUserLabel(), one->GetUserLabel());
      // typeid of the dereferenced pointers compares the runtime types, so a bulk read that built
      // plain elements instead of the derived snapshots would fail here.
      EXPECT_EQ(typeid(*snapshots[i]), typeid(*one));
    }
    // Two ids without an element are slipped into the question and taken out again before the
    // comparison, so they must yield no link. In the case "none" they are all that is asked, and
    // the answer has to be empty.
    asked.insert(0);
    asked.insert(gone);
    std::vector<KynParentLink> const links = db->Elements().QueryParentLinks(asked);
    std::vector<KynElementId> linked;
    for (KynParentLink const& link : links) {
      linked.push_back(link.id);
      EXPECT_EQ(link.classId, Get(link.id)->GetClassId());
      EXPECT_EQ(link.parentId, Get(link.id)->GetParentId());
    }
    asked.erase(0);
    asked.erase(gone);
    EXPECT_EQ(linked, std::vector<KynElementId>(asked.begin(), asked.end())) << "each element once, ascending";
  }

  // A kept snapshot that the open change moved answers with its new parent.
  KynElementPtr moved = Get(part)->CopyForEdit();
  ASSERT_EQ(moved->SetParentId(folder, 0), KYNDB_STATUS_Success);
  ASSERT_TRUE(db->Elements().Update(*moved, nullptr));
  // The answer is ascending and part was added before the many, so links[0] is the moved element.
  // The other one still hangs on the assembly and shows that only the moved element changed its
  // parent.
  std::vector<KynParentLink> const links = db->Elements().QueryParentLinks({part, many.front()});
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(links[0].parentId, folder);
  EXPECT_EQ(links[1].parentId, assembly);
}

TEST_F(PlatformElements, AReadLargerThanTheCacheKeepsTheSnapshotsItFound) {
  KynElementId const assembly = Add("ConstructionAssembly");
  std::vector<KynElementId> few;
  for (int i = 0; i < 50; ++i) few.push_back(Add("ConstructionPart", assembly));
  // The 50 come first in the list of 17050, so the same index i means the same element in all
  // three results below.
  std::vector<KynElementId> many = few;
  for (int i = 0; i < 17000; ++i) many.push_back(Add("ConstructionPart", assembly));
  ASSERT_EQ(db->SaveChanges("parts"), KYNDB_STATUS_Success);
  dynamic_cast<ElementTable&>(db->Elements()).DropSnapshots();

  // Puts the 50 in the cache before the large read. Holding them in first also keeps the objects
  // alive, so a later snapshot cannot land on a freed address and make the pointer comparison pass
  // by chance.
  std::vector<KynElementCPtr> const first = db->Elements().GetElements(few);
  std::vector<KynElementCPtr> const all = db->Elements().GetElements(many);
  ASSERT_EQ(all.size(), many.size());
  // Kept snapshots come back as the same objects; read again they would be new ones.
  std::vector<KynElementCPtr> const again = db->Elements().GetElements(few);
  for (size_t i = 0; i < few.size(); ++i) {
    SCOPED_TRACE(few[i]);
    EXPECT_EQ(all[i].get(), first[i].get());
    EXPECT_EQ(again[i].get(), first[i].get());
  }
  // What did not fit is answered all the same.
  EXPECT_EQ(all.back()->GetElementId(), many.back());
  // The last of the 17050 must be complete even though the read asked for more than the cache
  // holds.
  EXPECT_EQ(all.back()->GetParentId(), assembly);
}

TEST_F(PlatformElements, PartitionCodesLeadToTheirModels) {
  KynElementId const groupModel = db->CreateGroupInformationModel();
  KynElementId const physicalModel = db->CreatePhysicalModel("Physical");
  ASSERT_NE(groupModel, 0u);
  ASSERT_NE(physicalModel, 0u);
  EXPECT_EQ(db->CreateGroupInformationModel(), groupModel) << "made once";

  RefCountedCPtr<Subject> root = Subject::Get(*db, 1);
  ASSERT_TRUE(root);
  // The code of a partition is the parent's id as scope and the partition's name as value, so it
  // can be worked out without a search. Root has id 1, hence the scope "0x1".
  KynCode const code = InformationPartitionElement::CreateCode(*root, "GroupInformationPartitionModel");
  EXPECT_EQ(code.GetScope(), "0x1");
  EXPECT_EQ(code.GetValue(), "GroupInformationPartitionModel");
  EXPECT_EQ(code.GetScopeElementId(*db), 1u);
  // Goes from the code to the model in one step. The lines below take the same path by hand: code
  // to partition element, then the model that names this partition as its modeled element.
  EXPECT_EQ(db->Models().QuerySubModelId(code), groupModel);
  KynElementId const partition = db->Elements().QueryElementIdByCode(code);
  EXPECT_TRUE(InformationPartitionElement::Get(*db, partition));
  EXPECT_EQ(db->Elements().GetElement(partition)->GetParentId(), 1u);

  RefCountedCPtr<CustomGroupModel> model = CustomGroupModel::Get(*db, groupModel);
  ASSERT_TRUE(model);
  EXPECT_EQ(model->GetModeledElementId(), partition);
  EXPECT_FALSE(CustomGroupModel::Get(*db, physicalModel)) << "a physical model is no group model";
  ASSERT_TRUE(db->Models().GetModel(physicalModel));
  EXPECT_EQ(db->Models().QuerySubModelId(InformationPartitionElement::CreateCode(*root, "Physical")), physicalModel);
  // A code that no partition carries gives 0 rather than an error.
  EXPECT_EQ(db->Models().QuerySubModelId(InformationPartitionElement::CreateCode(*root, "Nowhere")), 0u);
  // The partition and its model have different ids, so an element id passed where a model id
  // belongs finds nothing.
  EXPECT_FALSE(db->Models().GetModel(partition));
}

TEST_F(PlatformElements, AspectsAreUniquePerClassAndQueryableByClass) {
  KynElementId const part = Add("ConstructionPart");
  KynElementId const prefab = Add("PrefabAssembly");
  KynElementId const assembly = Add("ConstructionAssembly");
  KynClassId const partInfo = db->Schemas().GetClassId("voDesignData", "ConstructionPartInfo");
  Json::Value props(Json::objectValue);
  // The quotes have to be escaped when stored as JSON and the weight has a fraction; the
  // comparison of the whole object below shows that both survive the round trip.
  props["Material"] = "Steel \"S355\"";
  props["Weight"] = 12.5;
  ASSERT_EQ(db->InsertAspect(part, partInfo, props), KYNDB_STATUS_Success);
  EXPECT_NE(db->InsertAspect(part, partInfo, props), KYNDB_STATUS_Success) << "one aspect per class";
  // An unknown element and an unknown class are each refused with NotFound, so nothing is stored
  // for an owner or a class that does not exist.
  EXPECT_EQ(db->InsertAspect(999999, partInfo, props), KYNDB_STATUS_NotFound);
  EXPECT_EQ(db->InsertAspect(part, 999999, props), KYNDB_STATUS_NotFound);
  auto aspects = db->GetAspects(part);
  ASSERT_EQ(aspects.size(), 1u);
  EXPECT_EQ(aspects[0].first, partInfo);
  EXPECT_EQ(aspects[0].second, props);

  KynClassId const assemblyClass = db->CoreClasses().assembly;
  // The flag decides whether derived classes count. With false only the plain assembly is found;
  // with true the PrefabAssembly is found as well.
  EXPECT_EQ(db->QueryElementsOfClass(assemblyClass, false), IdSet<KynElementId>{assembly});
  EXPECT_EQ(db->QueryElementsOfClass(assemblyClass, true), (IdSet<KynElementId>{prefab, assembly}));
}

TEST_F(PlatformElements, SchemaLookupsByNameAliasAndProperties) {
  QoSchemaManager const& schemas = db->Schemas();
  // Without the lookup mode only the schema's name is matched, so the alias alone finds nothing.
  EXPECT_FALSE(schemas.GetSchema("sork"));
  ASSERT_TRUE(schemas.GetSchema("sork", true, SchemaLookupMode::ByNameOrAlias));
  EXPECT_EQ(schemas.GetSchema("sork", true, SchemaLookupMode::ByNameOrAlias)->GetName(), "SorkCore");
  EXPECT_EQ(schemas.GetClassId("voDesignData", "NoSuchClass"), 0u);
  EXPECT_EQ(schemas.GetClassId("NoSuchSchema", "CustomGroup"), 0u);
  EXPECT_NE(schemas.GetClassId("SorkCore", "ElementOwnsChildElements"), 0u);

  QoClass const* partInfo = schemas.GetClass("voDesignData", "ConstructionPartInfo");
  ASSERT_TRUE(partInfo);
  std::vector<Utf8String> names;
  for (QoProperty const* property : partInfo->GetProperties()) {
    names.push_back(property->GetName());
    EXPECT_EQ(&property->GetClass(), partInfo) << "the aspect classes carry their own properties";
  }
  // The comparison fixes the order of the properties too; the next check relies on it when it
  // takes index 1 for Level.
  EXPECT_EQ(names, (std::vector<Utf8String>{"Name", "Level", "Zone", "Status", "Material", "Weight", "Height"}));
  EXPECT_EQ(partInfo->GetProperties()[1]->GetDisplayLabel(), "Building Level");
  for (char const* cls : {"SystemComponentAssemblyInfo", "ConstructionComponentAssemblyInfo"}) {
    QoClass const* info = schemas.GetClass("voDesignData", cls);
    ASSERT_TRUE(info) << cls;
    EXPECT_EQ(info->GetProperties().size(), 5u) << cls;
  }

  // Inherited properties follow the own ones.
  QoClass const* group = schemas.GetClass("ConstructionPlanning", "CustomGroup");
  ASSERT_TRUE(group);
  // Priority is the class's own property and comes first. An inherited property reports the class
  // that declares it, here Element, and not the class it was asked from.
  ASSERT_EQ(group->GetProperties().size(), 3u);
  EXPECT_EQ(group->GetProperties()[0]->GetName(), "Priority");
  EXPECT_EQ(group->GetProperties()[1]->GetClass().GetName(), "Element");
}

}  // namespace

namespace {

// A project file is read as hostile input: JSON that nests deeper than the
// reader takes reads as no properties instead of ending the host.
TEST(PlatformHostileFile, PropertiesNestedTooDeepReadAsNone) {
  // A file on disk is needed because a second connection has to change the data between the two
  // opens; an in-memory database would be gone with the first one.
  TempProjectPath path;
  KynElementId part = 0;
  KynClassId partInfo = 0;
  {
    std::unique_ptr<SqliteDb> db = SqliteDb::Create(path.c_str(), TestGuid());
    ASSERT_TRUE(db);
    part = AddElement(*db, "ConstructionPlanning", "ConstructionPart");
    partInfo = db->Schemas().GetClassId("voDesignData", "ConstructionPartInfo");
    ASSERT_EQ(KYNDB_STATUS_Success, db->InsertAspectJson(part, partInfo, "{\"Name\": \"p\"}"));
    ASSERT_EQ(KYNDB_STATUS_Success, db->SaveChanges("part"));
  }
  // The brackets balance, so this is well-formed JSON whose only oddity is a depth of 20000
  // arrays. It contains no single quote and can therefore stand inside the SQL literals below as
  // it is.
  std::string const deep = "{\"a\":" + std::string(20000, '[') + std::string(20000, ']') + "}";
  sqlite3* raw = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), &raw));
  // The database holds a single aspect, so the second statement needs no condition. Both places
  // where JSON is stored are changed, since each is read on its own below.
  std::string const sql = "UPDATE Element SET JsonProperties = '" + deep + "' WHERE Id = " + std::to_string(part) +
                          "; UPDATE Aspect SET Properties = '" + deep + "';";
  EXPECT_EQ(SQLITE_OK, sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, nullptr));
  sqlite3_close(raw);

  // The raw connection is closed by now, so the host reads the changed rows from the file with
  // nothing cached from before.
  std::unique_ptr<SqliteDb> db = SqliteDb::Open(path.c_str(), false);
  ASSERT_TRUE(db);
  KynElementCPtr element = db->Elements().GetElement(part);
  // Only the properties are lost: the element still loads.
  ASSERT_TRUE(element);
  EXPECT_FALSE(element->GetJsonProperties().isMember("a"));
  auto const aspects = db->GetAspects(part);
  ASSERT_EQ(1u, aspects.size());
  // The aspect stays in the list with an empty object, so callers can go on looking up members in
  // it as usual.
  EXPECT_EQ(Json::Value(Json::objectValue), aspects[0].second);
}

}  // namespace
