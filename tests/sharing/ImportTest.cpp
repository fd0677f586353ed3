// Importing a shared group into another user's project: the whole tree comes
// across with its kinds of groups, and an import that cannot be read leaves
// the project exactly as it was, with one line saying so.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "Clustrel/rules/QueryText.h"
#include "sharing/GroupDocumentFixture.h"

namespace {

constexpr char const* ReaderFile = "GroupDataDocumentReader.cpp";

class ImportTest : public GroupDocumentFixture {
 protected:
  Json::Value SharingRecordOf(KynElementId id) {
    return GroupDataDocument::SharingRecord(*CustomGroup::Get(*m_other, id));
  }

  // The import fails, logs its one line and leaves the other project as it was.
  void ExpectRefused(Json::Value const& input, KynDbStatus status = 0x10036) {
    // The status is printed in decimal: the default 0x10036 appears in the line as 65590.
    ExpectRefusedFor(input, "Failed to import customgroup from Json. KynDbStatus: " + std::to_string(status));
  }
  void ExpectRefusedFor(Json::Value const& input, std::string const& reason) {
    RefCountedCPtr<CustomGroup> target = NewTarget();
    KynElementId const id = target->GetElementId();
    // The dump is taken after NewTarget, so the group made for the item is in both dumps and any
    // difference comes from the import.
    std::string const before = DumpDatabase(*m_other);
    EXPECT_EQ(ClxManager::Failure, ClxManager::ImportCustomGroupFromJson(target, input));
    EXPECT_EQ(before, DumpDatabase(*m_other));
    // Equal dumps are not enough: changes left pending would be committed by whoever saves next.
    EXPECT_FALSE(m_other->HasPendingChanges());
    EXPECT_EQ(std::vector<Utf8String>{SharingScopeLine(ReaderFile, "ImportCustomGroupFromJson", reason)},
              ErrorLines());
    // The group made for the item stays, knowing only where it is to come from.
    EXPECT_EQ(id, target->GetElementId());
    // Neither the "LastDumpId" of the input nor "Imported" may be recorded by a refused import.
    EXPECT_EQ(Parse(R"({"DataId": "item-1"})"), SharingRecordOf(id));
    m_log->Clear();
  }

  // depth "Folder" elements, each inside the one before, with inner in the last.
  static std::string Nested(int depth, std::string const& inner = "") {
    std::string text;
    // Two flat loops build the text, so a depth of 20000 costs no call depth. Nested(2, "x") gives
    // two opening tags, x and two closing tags.
    for (int i = 0; i < depth; ++i) text += "<Folder Name='level'>";
    text += inner;
    for (int i = 0; i < depth; ++i) text += "</Folder>";
    return text;
  }
};

TEST_F(ImportTest, ATreeComesAcrossWithMembersChildGroupsAndTheirKinds) {
  BuildPlan();
  std::string const document = Export(m_plan);
  RefCountedCPtr<CustomGroup> target = NewTarget();
  KynElementId const id = target->GetElementId();
  // Counted after NewTarget, so the one change expected below is the import's own: the whole tree
  // goes in as a single change, however many groups it holds.
  size_t const changes = m_other->ChangeHistory().size();

  ASSERT_EQ(0, ClxManager::ImportCustomGroupFromJson(target, ImportInput(document)));
  EXPECT_TRUE(ErrorLines().empty());
  EXPECT_EQ(changes + 1, m_other->ChangeHistory().size());
  EXPECT_EQ("CustomGroup imported from Json", m_other->ChangeHistory().back().description);
  // The slot holds the group as it is stored now.
  EXPECT_EQ(Parse(R"({"DataId": "item-1", "LastDumpId": "dump-1", "Imported": true})"),
            GroupDataDocument::SharingRecord(*target));

  // What was saved is what the other user has, under the item's own name.
  m_other.reset();
  // The old connection was closed first, so the tree is read back from the file and not from
  // anything held in memory. The imported group is found by its id from here on.
  m_other = SqliteDb::Open(m_otherPath.c_str(), false);
  ASSERT_TRUE(m_other);
  // One text is expected of both projects, so it pins the source tree as well as the copy. Detail
  // is back at -3 although its document carries 18446744073709551613.
  std::string const expected =
      "Stage p=4 manualClx code= aq=null gen=null members=" + std::to_string(Top(2).parts.at(0)) +
      ":2 \n"
      "  Detail p=-3 manualClx code= aq=null gen=null members=" +
      std::to_string(Top(3).id) +
      ":0 \n"
      "Material p=5 generatedClx code= aq=null gen=[{\"className\":\"ConstructionPartInfo\",\"name\":\"Material\"}] "
      "members=\n"
      "Walls p=6 queryClx code=" +
      std::string(QueryTextValue()) +
      " aq=null gen=null members=\n"
      "Doors p=7 queryClx code=7c0b4c52-2f4e-4b7e-9d1b-000000000001 aq={\"AdvancedQuery\":[{\"queries\":[{"
      "\"Operator\":\"=\",\"QoClass\":\"ConstructionPartInfo\",\"QoProperty\":\"Material\",\"Value\":\"Oak\"}]}]} "
      "gen=null members=\n";
  EXPECT_EQ(expected, Describe(Db(), m_plan));
  EXPECT_EQ(expected, Describe(*m_other, id));
  EXPECT_EQ(std::to_string(Top(0).id) + ":7 " + std::to_string(Top(1).id) + ":-1 ", MemberText(*m_other, id));
  RefCountedCPtr<CustomGroup> stored = CustomGroup::Get(*m_other, id);
  // The document's root is named Plan; the target keeps the label it was created with.
  EXPECT_EQ("Shared plan", stored->GetUserLabel());
  EXPECT_EQ("manualClx", std::string(ClxManager::GetGroupType(*stored)));

  // The folder listing reads the record the import wrote.
  Json::Value listing;
  ASSERT_EQ(0, ClxManager::QueryCustomGroups(*CustomGroupFolder::Get(*m_other, m_otherProject.rootFolder), listing));
  ASSERT_EQ(1u, listing["data"].size());
  EXPECT_EQ("item-1", listing["data"][0]["DataId"].asString());
  EXPECT_EQ("dump-1", listing["data"][0]["LastDumpId"].asString());
}

TEST_F(ImportTest, AGeneratedGroupStaysGeneratedAndAnotherDocumentLeavesItsChoice) {
  KynElementId const generated =
      StoreGroup(Sqlite(), m_project.rootFolder, "By material", KynCode::CreateEmpty(), 0, Parse(GeneratedProps()));
  RefCountedCPtr<CustomGroup> target = NewTarget();
  ASSERT_EQ(0, ClxManager::ImportCustomGroupFromJson(target, ImportInput(Export(generated))));
  EXPECT_EQ("generatedClx", std::string(ClxManager::GetGroupType(*target)));
  Json::Value properties;
  ASSERT_EQ(0, GeneratedClxManager::GetGroupProperties(*target, properties));
  EXPECT_EQ(Parse(R"([{"className": "ConstructionPartInfo", "name": "Material"}])"), properties);
  EXPECT_TRUE(GeneratedClxManager::ModificationDate(*target).IsValid());

  // A later export of a manual group does not take the choice away.
  KynElementId const manual = StoreGroup(Sqlite(), m_project.rootFolder, "Manual", KynCode::CreateEmpty(), 0);
  // The same target is imported into twice. The manual group's root has no "GeneratedClx", and its
  // absence means leave the choice alone, not remove it; the record still moves on from dump-1 to
  // dump-2.
  ASSERT_EQ(0, ClxManager::ImportCustomGroupFromJson(target, ImportInput(Export(manual), "dump-2")));
  EXPECT_EQ("generatedClx", std::string(ClxManager::GetGroupType(*target)));
  EXPECT_EQ(Parse(R"({"DataId": "item-1", "LastDumpId": "dump-2", "Imported": true})"),
            GroupDataDocument::SharingRecord(*target));
  EXPECT_TRUE(ErrorLines().empty());
}

TEST_F(ImportTest, ContentIsAddedToWhatTheGroupHoldsAndRefusedPiecesAreLeftOut) {
  KynElementId const a0 = Top(0).id, a1 = Top(1).id;
  RefCountedCPtr<CustomGroup> target = NewTarget();
  StoreMember(*m_other, target->GetElementId(), a0, 9);
  // Fetched again because the member was added after target was read; the import is to start from
  // the group as it is stored.
  target = CustomGroup::Get(*m_other, target->GetElementId());
  // The first child group cannot be stored: it is left out with what it holds.
  m_other->FailWrites({.only = WriteSite::Insert});
  // The planned failure hits the first insert of a group, so "Refused" has to be the first group
  // in the document. Its a1 goes with it and does not count as given: the later a1 with priority 2
  // comes in, and the one with 3 is the repeat. a0 keeps the 9 it had, not the 1 of the document.
  std::string const document =
      "<Root>"
      "<Folder Name='Refused'><Selection Id='" +
      std::to_string(a1) +
      "'/><Folder Name='Below refused'/></Folder>"
      "<Selection Id='" +
      std::to_string(a0) +
      "' Prioritiy='1'/>"  // held already
      "<Selection Id='" +
      std::to_string(a1) +
      "' Prioritiy='2'/>"
      "<Selection Id='" +
      std::to_string(a1) +
      "' Prioritiy='3'/>"  // twice
      "<Folder Name='Kept'/>"
      "</Root>";
  ASSERT_EQ(0, ClxManager::ImportCustomGroupFromJson(target, ImportInput(document)));
  EXPECT_EQ(std::to_string(a0) + ":9 " + std::to_string(a1) + ":2 ", MemberText(*m_other, target->GetElementId()));
  EXPECT_EQ("Kept p=0 manualClx code= aq=null gen=null members=\n", Describe(*m_other, target->GetElementId()));
  EXPECT_TRUE(ErrorLines().empty());
}

// The import's writes come in document order, members and groups alike, so a
// failure planned at any one of them leaves out exactly that piece.
TEST_F(ImportTest, AFailedWriteLeavesOutOnlyItsPieceWhereverItFallsInTheDocument) {
  std::string const a0 = std::to_string(Top(0).id), a1 = std::to_string(Top(1).id), a2 = std::to_string(Top(2).id);
  // In document order the writes are a0, F, a2 inside F, and a1: numbers 1 to 4.
  std::string const document = "<Root><Selection Id='" + a0 + "' Prioritiy='1'/><Folder Name='F'><Selection Id='" + a2 +
                               "' Prioritiy='3'/></Folder><Selection Id='" + a1 + "' Prioritiy='2'/></Root>";
  struct Case {
    char const* name;
    WriteSite only;
    // Counted among the writes of the site given beside it. a1 is the third member insert but the
    // fourth write of all, because the folder counts only with WriteSite::Any.
    int nth;   // 0: no failure
    std::string rootMembers;
    std::string tree;
  };
  std::string const withF = "F p=0 manualClx code= aq=null gen=null members=" + a2 + ":3 \n";
  // Losing F takes a2 with it, as a2 has no group to go into, whereas losing a2 alone keeps an
  // empty F. No row fails the target's own update, which would refuse the whole import.
  Case const cases[] = {
      {"no failure", WriteSite::Any, 0, a0 + ":1 " + a1 + ":2 ", withF},
      {"the first member", WriteSite::MemberInsert, 1, a1 + ":2 ", withF},
      {"the member inside the folder", WriteSite::MemberInsert, 2, a0 + ":1 " + a1 + ":2 ",
       "F p=0 manualClx code= aq=null gen=null members=\n"},
      {"the member after the folder", WriteSite::MemberInsert, 3, a0 + ":1 ", withF},
      {"write 1, the first member", WriteSite::Any, 1, a1 + ":2 ", withF},
      {"write 2, the folder with what it holds", WriteSite::Any, 2, a0 + ":1 " + a1 + ":2 ", ""},
      {"write 3, the member inside the folder", WriteSite::Any, 3, a0 + ":1 " + a1 + ":2 ",
       "F p=0 manualClx code= aq=null gen=null members=\n"},
      {"write 4, the member after the folder", WriteSite::Any, 4, a0 + ":1 ", withF},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    RefCountedCPtr<CustomGroup> target = NewTarget();
    KynElementId const id = target->GetElementId();
    if (c.nth) m_other->FailWrites({.nth = c.nth, .only = c.only});
    ASSERT_EQ(0, ClxManager::ImportCustomGroupFromJson(target, ImportInput(document)));
    // This shows that the missing piece is missing because of the planned failure and not for some
    // other reason.
    EXPECT_EQ(c.nth ? 1 : 0, m_other->PlannedFailures());
    // Cleared before the next case, whose NewTarget writes too and must not run into a leftover
    // fault.
    m_other->ClearFaults();
    EXPECT_EQ(c.rootMembers, MemberText(*m_other, id));
    EXPECT_EQ(c.tree, Describe(*m_other, id));
    EXPECT_TRUE(ErrorLines().empty());
  }
}

TEST_F(ImportTest, InputThatIsNotAFileDataObjectIsRefused) {
  // What an import needs is an object with "DataId" and a "FileData" object that has a
  // "LastDumpId" and a "GroupData" text. The array rows hold the key names as values, so a lookup
  // that takes arrays for objects would be caught. All rows end with the same status as an
  // unreadable document.
  char const* const cases[] = {
      R"({"DataId": "item-1"})",
      R"({"FileData": {"GroupData": "<Root/>", "LastDumpId": "d"}})",
      R"({"FileData": {"LastDumpId": "d"}, "DataId": "item-1"})",
      R"({"FileData": {"GroupData": "<Root/>"}, "DataId": "item-1"})",
      R"({"FileData": null, "DataId": "item-1"})",
      R"({"FileData": "<Root/>", "DataId": "item-1"})",
      R"({"FileData": ["GroupData", "LastDumpId"], "DataId": "item-1"})",
      R"({"FileData": {"GroupData": 7, "LastDumpId": "d"}, "DataId": "item-1"})",
      R"({"FileData": {"GroupData": {"Root": {}}, "LastDumpId": "d"}, "DataId": "item-1"})",
      R"({"FileData": {"GroupData": null, "LastDumpId": "d"}, "DataId": "item-1"})",
      R"(["FileData", "DataId"])",
      R"("FileData")",
      R"(null)",
  };
  for (char const* input : cases) {
    SCOPED_TRACE(input);
    ExpectRefused(Parse(input));
  }
}

TEST_F(ImportTest, ADocumentThatCannotBeReadAsAWholeIsRefusedAsAWhole) {
  std::string const a0 = std::to_string(Top(0).id);
  // Each document first adds a group and a member, so a refusal has something to take back.
  std::string const good = "<Folder Name='Added'><Selection Id='" + a0 + "'/></Folder><Selection Id='" + a0 + "'/>";
  struct Case {
    char const* what;
    std::string document;
  };
  // The entity row expands to just 32 characters, four times eight, so it is the declaration that
  // is refused and not the size. 18446744073709551616 is 2^64, one more than 64 bits can hold. The
  // row with a, b and c shows that members are looked for below query groups too. Unlike a missing
  // priority, which reads as 0, a missing name or id takes the whole document down.
  Case const cases[] = {
      {"empty text", ""},
      {"not XML", "group data"},
      {"JSON", R"({"Root": {"Selection": []}})"},
      {"an unclosed element", "<Root>" + good + "<Folder Name='x'></Root>"},
      {"two document elements", "<Root/><Root/>"},
      {"declared entities", "<!DOCTYPE Root [<!ENTITY a 'aaaaaaaa'><!ENTITY b '&a;&a;&a;&a;'>]><Root Name='&b;'/>"},
      {"a bare ampersand", "<Root><Folder Name='A & B'/></Root>"},
      {"a group without a name", "<Root>" + good + "<Folder Prioritiy='1'/></Root>"},
      {"a query group without a name", "<Root>" + good + "<Query CodeValue='q'/></Root>"},
      {"a member without an id", "<Root>" + good + "<Selection Name='A'/></Root>"},
      {"an id that is no number", "<Root>" + good + "<Selection Id='0x1f'/></Root>"},
      {"a negative id", "<Root>" + good + "<Selection Id='-1'/></Root>"},
      {"an id beyond 64 bits", "<Root>" + good + "<Selection Id='18446744073709551616'/></Root>"},
      {"an element not in the project", "<Root>" + good + "<Selection Id='999999'/></Root>"},
      {"an annotation",
       "<Root>" + good + "<Selection Id='" + std::to_string(m_otherProject.annotations.at(0)) + "'/></Root>"},
      {"a group as member",
       "<Root>" + good + "<Selection Id='" + std::to_string(m_otherProject.rootFolder) + "'/></Root>"},
      {"a missing element deep down", "<Root>" + good +
                                          "<Folder Name='a'><Query Name='b'><Folder Name='c'><Selection Id='999999'/>"
                                          "</Folder></Query></Folder></Root>"},
      {"a missing element at the bottom of a deep tree", "<Root>" + good + Nested(500, "<Selection Id='999999'/>") + "</Root>"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectRefused(ImportInput(c.document));
  }
}

// A document comes from another user's store; its names go into this
// project's rule sets, so only names of this project's schema come in.
TEST_F(ImportTest, ANameTheProjectsSchemaDoesNotHoldRefusesTheWholeDocument) {
  // text in a '...' attribute
  auto attribute = [](std::string text) {
    std::string out;
    // The attributes are in single quotes, so a double quote can stay; ' would end the value, and
    // < and & are not allowed in it. For example, it's < 5 becomes it&apos;s &lt; 5.
    for (char c : text) out += c == '\'' ? "&apos;" : c == '<' ? "&lt;" : c == '&' ? "&amp;" : std::string(1, c);
    return out;
  };
  // The property is pasted in without JSON escaping, so it must hold no double quote or backslash;
  // hostile has only single quotes.
  auto query = [](char const* cls, std::string const& property) {
    return R"({"QoClass": {"QoClassName": ")" + std::string(cls) + R"("}, "QoProperty": {"QoPropertyName": ")" +
           property + R"("}, "Operator": "Equal", "Value": "Oak"})";
  };
  // Put unescaped into a single-quoted attribute of a rule set, this would end the attribute and
  // add a rule of its own. As JSON it is an ordinary string, so the document reads well and the
  // refusal has to come from the look at the schema.
  std::string const hostile = "Material'/><ChildNodeRule><RelatedInstances/></ChildNodeRule><x a='";
  std::string const good = "<Folder Name='Added'><Selection Id='" + std::to_string(Top(0).id) + "'/></Folder>";
  std::string const notOfPart = "\" is no property of voDesignData:ConstructionPartInfo";
  // The rows bring names in at four places: an advanced query, a query text in CodeValue, a
  // generated group's list and the root's own list. The generated group's list starts with a valid
  // entry, so checking only the first would let the second through.
  struct Case {
    char const* what;
    std::string document;
    std::string problem;
  } const cases[] = {
      {"an advanced query's property",
       "<Root>" + good + "<Query Name='q' AdvancedQuery='" +
           attribute("[{\"queries\": [" + query("ConstructionPartInfo", hostile) + "]}]") + "'/></Root>",
       "property \"" + hostile + notOfPart},
      {"a query text's class",
       "<Root>" + good + "<Folder Name='a'><Query Name='q' CodeValue='" +
           attribute(query("ConstructionPartInfo' SchemaName='SorkCore", "Level")) + "'/></Folder></Root>",
       "class \"ConstructionPartInfo' SchemaName='SorkCore\" is no class of voDesignData"},
      {"a generated group's property deep down",
       "<Root>" + good + "<Folder Name='a'><Folder Name='b' GeneratedClx='" +
           attribute(R"([{"className": "ConstructionPartInfo", "name": "Level"}, {"className": "ConstructionPartInfo", "name": ")" +
                     hostile + "\"}]") +
           "'/></Folder></Root>",
       "property \"" + hostile + notOfPart},
      {"the shared group's own choice",
       "<Root GeneratedClx='" + attribute(R"([{"className": "TurnoverSystem", "name": "Level"}])") + "'>" + good +
           "</Root>",
       "class \"TurnoverSystem\" is no class of voDesignData"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    // A name outside the schema is logged as a refusal with its reason and without a status,
    // unlike the failures of the tables above.
    ExpectRefusedFor(ImportInput(c.document), "Refused to import customgroup from Json: " + c.problem);
  }
}

// Members are looked up a run of "Selection" elements at a time: each one
// still comes in with its own priority, into the group it stands in, the first
// of a repeat winning, whether the run ends at a child group, at its group's
// end or at the document's end, and whether the project reads its members
// from the file (just opened) or from what it holds already.
TEST_F(ImportTest, EachSelectionComesInWithItsOwnPriorityIntoItsOwnGroup) {
  std::vector<KynElementId> elements;
  for (ReferenceAssembly const& a : m_otherProject.assemblies) {
    elements.push_back(a.id);
    elements.insert(elements.end(), a.parts.begin(), a.parts.end());
  }
  ASSERT_GE(elements.size(), 10u);

  // A random tree written as a document, beside the members each group must get.
  struct ModelGroup {
    std::map<KynElementId, int32_t> members;   // the first priority given wins
    std::vector<ModelGroup> children;
  };
  // The seed is fixed, so a failing document comes back on the next run with the same standard
  // library.
  std::mt19937 random(16);
  auto pick = [&random](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
  // The smallest int32 is written as a subtraction because 2147483648 does not fit an int before
  // the minus applies.
  int32_t const priorities[] = {0, 1, 7, -1, -3, 2147483647, -2147483647 - 1};
  // Document text and model are filled in the same pass. The lambda is held in a std::function
  // because it calls itself by name. Folders open only while depth is below 3, so the tree has at
  // most three levels under the root.
  std::function<std::string(ModelGroup&, int)> write = [&](ModelGroup& group, int depth) {
    std::string text;
    for (size_t piece = pick(6) + 1; piece > 0; --piece) {
      if (depth < 3 && pick(3) == 0) {
        group.children.emplace_back();
        // The reference to back() stays good during the call, because the call adds to the child's
        // own list and not to this one.
        text += "<Folder Name='g'>" + write(group.children.back(), depth + 1) + "</Folder>";
        continue;
      }
      // 0 to 39 selections. Pieces with no folder between them join into one longer run, and a
      // draw of 0 lets folders stand side by side.
      for (size_t run = pick(40); run > 0; --run) {
        KynElementId const id = elements[pick(elements.size())];
        int32_t const priority = priorities[pick(std::size(priorities))];
        // emplace leaves an id that is already there alone, which is the rule for repeats that the
        // import is held to.
        group.members.emplace(id, priority);
        // The priority is widened to int64 before it becomes unsigned, so -3 is written as
        // 18446744073709551613, as an export writes it; going through 32 bits would give
        // 4294967293.
        text += "<Selection Id='" + std::to_string(id) + "' Prioritiy='" +
                std::to_string(uint64_t(int64_t(priority))) + "'/>";
      }
    }
    return text;
  };
  std::function<std::string(ModelGroup const&, std::string const&)> describe = [&](ModelGroup const& group,
                                                                                  std::string const& indent) {
    std::string text;
    for (ModelGroup const& child : group.children) {
      text += indent + "g p=0 manualClx code= aq=null gen=null members=";
      for (auto const& [id, priority] : child.members) text += std::to_string(id) + ":" + std::to_string(priority) + " ";
      text += "\n" + describe(child, indent + "  ");
    }
    return text;
  };

  for (int document = 0; document < 8; ++document) {
    ModelGroup model;
    std::string const text = "<Root>" + write(model, 0) + "</Root>";
    std::string rootMembers;
    for (auto const& [id, priority] : model.members) rootMembers += std::to_string(id) + ":" + std::to_string(priority) + " ";
    // The same text goes into a new target twice, first with the project just opened from its file
    // and then with what the first import left in memory.
    for (bool const justOpened : {true, false}) {
      SCOPED_TRACE(text + (justOpened ? " into the project just opened" : " into the project as it is"));
      if (justOpened) {
        m_other.reset();
        m_other = SqliteDb::Open(m_otherPath.c_str(), false);
        ASSERT_TRUE(m_other);
      }
      RefCountedCPtr<CustomGroup> target = NewTarget();
      ASSERT_EQ(0, ClxManager::ImportCustomGroupFromJson(target, ImportInput(text)));
      EXPECT_EQ(rootMembers, MemberText(*m_other, target->GetElementId()));
      EXPECT_EQ(describe(model, ""), Describe(*m_other, target->GetElementId()));
      EXPECT_TRUE(ErrorLines().empty());
    }
  }
}

// Export and import take trees of any depth: what one user exports, another
// imports, and exporting the import gives the same document again.
TEST_F(ImportTest, TreesOfAnyDepthComeInAndGoOutAgain) {
  // 20000 is deep enough that a reader or writer calling itself once per level could run out of
  // stack.
  for (int const levels : {300, 20000}) {
    SCOPED_TRACE(levels);
    RefCountedCPtr<CustomGroup> target = NewTarget();
    std::string const member = "<Selection Id='" + std::to_string(Top(0).id) + "'/>";
    ASSERT_EQ(0, ClxManager::ImportCustomGroupFromJson(target, ImportInput("<Root>" + Nested(levels, member) + "</Root>")));
    int depth = 0;
    RefCountedCPtr<CustomGroup> group = target;
    // A loop follows the first child down, because Describe calls itself for each level. Each
    // group has one child, so the steps counted equal the folders in the document.
    for (; !group->QueryChildGroups().empty(); ++depth) group = CustomGroup::Get(*m_other, group->QueryChildGroups().front());
    EXPECT_EQ(levels, depth);
    EXPECT_EQ(IdSet<KynElementId>{Top(0).id}, ElementGroupsMembers::QueryMembers(*group));

    Json::Value exported;
    ASSERT_EQ(0, ClxManager::ExportCustomGroupToJson(*target, exported));
    RefCountedCPtr<CustomGroup> again = NewTarget();
    ASSERT_EQ(0, ClxManager::ImportCustomGroupFromJson(again, ImportInput(exported["GroupData"].asString())));
    Json::Value reexported;
    ASSERT_EQ(0, ClxManager::ExportCustomGroupToJson(*again, reexported));
    EXPECT_EQ(exported["GroupData"], reexported["GroupData"]);
  }
}

TEST_F(ImportTest, AdvancedQueriesThatAreNotJsonAreStoredAsNoQuery) {
  // 100000 opening brackets that are never closed: not JSON, and very deep for a reader that
  // recurses.
  std::string const deep(100000, '[');
  RefCountedCPtr<CustomGroup> target = NewTarget();
  std::string const document =
      "<Root><Query Name='Broken' AdvancedQuery='{not json'/>"
      "<Query Name='Deep' AdvancedQuery='" +
      deep + "'/></Root>";
  ASSERT_EQ(0, ClxManager::ImportCustomGroupFromJson(target, ImportInput(document)));
  std::vector<KynElementId> const children = target->QueryChildGroups();
  ASSERT_EQ(2u, children.size());
  for (KynElementId const child : children) {
    RefCountedCPtr<CustomGroup> group = CustomGroup::Get(*m_other, child);
    EXPECT_EQ(Parse(R"({"AdvancedQuery": null})"), QueryText::StoredAdvancedQuery(*group));
    // Starts as a text, so a null afterwards shows that the call wrote it.
    Json::Value query = "untouched";
    EXPECT_EQ(0, ClxManager::GetAdvancedQueryRuleSet(*group, query));
    EXPECT_TRUE(query.isNull());
  }
}

TEST_F(ImportTest, AGroupThatCannotBeUpdatedKeepsNothingOfTheImport) {
  RefCountedCPtr<CustomGroup> target = NewTarget();
  // Limited to updates of this one element: the new folder and the member can still go in, and
  // only writing the group itself fails. The import then has to take the others back.
  m_other->FailWrites({.failures = WriteFault::EveryOne, .only = WriteSite::Update, .element = target->GetElementId()});
  m_log->Clear();
  // A second reference keeps the old object alive, so its address cannot be reused and the
  // comparison of pointers below means something.
  RefCountedCPtr<CustomGroup> const before = target;
  std::string const dump = DumpDatabase(*m_other);
  std::string const document = "<Root><Folder Name='New'/><Selection Id='" + std::to_string(Top(0).id) + "'/></Root>";
  EXPECT_EQ(ClxManager::Failure, ClxManager::ImportCustomGroupFromJson(target, ImportInput(document)));
  EXPECT_EQ(dump, DumpDatabase(*m_other));
  EXPECT_EQ(before.get(), target.get()) << "the slot keeps the group it held";
  EXPECT_EQ(std::vector<Utf8String>{SharingScopeLine(
                ReaderFile, "ImportCustomGroupFromJson",
                "Failed to import customgroup from Json. KynDbStatus: " + std::to_string(KYNDB_STATUS_Injected))},
            ErrorLines());
}

// The members of a run go in with one statement: when the database cannot
// write it, the whole run is missing, so the import fails instead of reporting
// a group without them.
TEST_F(ImportTest, ARunOfMembersTheDatabaseCannotWriteFailsTheImport) {
  KynElementId const refused = Top(1).id;
  // Another connection adds a trigger that refuses one link; the project takes it in as any commit made elsewhere.
  auto const exec = [this](std::string const& sql) {
    sqlite3* connection = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(m_otherPath.c_str(), &connection));
    EXPECT_EQ(SQLITE_OK, sqlite3_exec(connection, sql.c_str(), nullptr, nullptr, nullptr)) << sqlite3_errmsg(connection);
    sqlite3_close(connection);
    m_other->RefreshView();
  };
  // RAISE(ABORT) undoes the whole statement, so the link of the first element is lost with the
  // refused one although the trigger names only the second.
  exec("CREATE TRIGGER RefuseOneMember BEFORE INSERT ON ElementGroupsMembers WHEN NEW.MemberId = " +
       std::to_string(refused) + " BEGIN SELECT RAISE(ABORT, 'no room'); END");
  std::string const document = "<Root><Selection Id='" + std::to_string(Top(0).id) + "' Prioritiy='1'/><Selection Id='" +
                               std::to_string(refused) + "' Prioritiy='1'/></Root>";
  ExpectRefused(ImportInput(document));
  exec("DROP TRIGGER RefuseOneMember");
}

TEST_F(ImportTest, NoGroupToImportIntoIsOneLine) {
  RefCountedCPtr<CustomGroup> none;
  // The document is a valid one, so the null slot is the only thing that can fail.
  EXPECT_EQ(ClxManager::Failure, ClxManager::ImportCustomGroupFromJson(none, ImportInput("<Root/>")));
  ASSERT_EQ(1u, ErrorLines().size());
  EXPECT_NE(std::string::npos, ErrorLines().front().find("ImportCustomGroupFromJson] - passed KynElement is invalid"));
}

}  // namespace
