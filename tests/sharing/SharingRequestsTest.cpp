// The "Clx.SharingQuery." requests over the real sharing client and a temporary
// item store: refusals that change nothing, creating and exporting, and the
// header reload that brings the project's copies of shared groups in step,
// with the hostile item files another user can put in the store.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "Clustrel/dispatch/ClxJsonReaders.h"
#include "Clustrel/sharing/ClxSharingQuery.h"
#include "Clustrel/sharing/GroupDataDocument.h"
#include "Clustrel/store/ClxManager.h"
#include "Host/KynClientFx/HostClientApp.h"
#include "Host/KynClientFx/MessageHub.h"
#include "Host/Tamsync/SqliteItemStore.h"
#include "sharing/SharingManagerFixture.h"
#include "support/StoreState.h"

namespace {

using sharingtest::UserClient;

constexpr char const* HeadersMessage = "Clx.SharingQuery.ReturnShareableItemHeaders";
// Where a group's JSON properties hold the mark of an imported copy.
constexpr char const* ImportedPath = "$.UserProps.SharingProperties.SharingProperties.Imported";

// Alice is the signed-in user whose requests go through the handler. Other users work on the same
// store with a UserClient of their own, and their changes reach alice with the next sync. Two
// different assemblies serve as group members, so a test can tell old content from new by the
// element ids.
class SharingRequestsTest : public SharingManagerFixture {
 protected:
  void SetUp() override {
    SharingManagerFixture::SetUp();
    m_assembly = m_project.assemblies.at(0).id;
    m_otherAssembly = m_project.assemblies.at(1).id;
  }

  // Returns the newest list, or null when none was sent, which makes the size checks of the
  // callers fail.
  Json::Value LastHeaders() const {
    std::vector<Utf8String> const sent = MessagesSent(HeadersMessage);
    return sent.empty() ? Json::Value() : Parse(sent.back().c_str());
  }
  size_t HeadersSent() const { return MessagesSent(HeadersMessage).size(); }

  // The header list reloaded from the store, as after the client's sync.
  Answer Reload() {
    // The order matters. The sync brings in what other users stored; ClearHeaders then empties the
    // list and marks it stale, so the request has to load it again instead of answering from the
    // old one. Deleting and importing project groups happens within that request.
    HostApplication::Current().Sharing().Sync();
    Module().ClearHeaders();
    return Send("Clx.SharingQuery.GetShareableItemHeaders", Json::Value(Json::objectValue));
  }

  // Project groups under the root folder by name, as the synchronisation sees them.
  std::map<std::string, Json::Value> ProjectGroups() {
    // The map is keyed by name, so of two groups with the same name the later one replaces the
    // earlier. Tests have to use different names or, as the one about copies does, build a map by
    // element id.
    Json::Value listing;
    EXPECT_EQ(0, ClxSharingQuery::CollectProjectGroups(listing));
    std::map<std::string, Json::Value> groups;
    for (Json::Value const& entry : listing["data"]) groups[entry["Name"].asString()] = entry;
    return groups;
  }
  static std::set<std::string> NamesOf(std::map<std::string, Json::Value> const& groups) {
    std::set<std::string> names;
    for (auto const& [name, entry] : groups) names.insert(name);
    return names;
  }
  // The id may come as a number or as text: asString accepts both, and stoull throws when the text
  // does not start with a number.
  static KynElementId IdOf(Json::Value const& entry) { return std::stoull(entry["ObjectId"].asString()); }
  IdSet<KynElementId> Elements(KynElementId group) {
    IdSet<KynElementId> ids;
    // With true the groups below are searched too, so a member deep down in nested child groups is
    // found as well.
    ClxManager::GetCustomGroupElements(Db(), std::to_string(group).c_str(), true, ids);
    return ids;
  }

  // A group under the root folder with one member, never exported.
  KynElementId MemberGroup(char const* label, KynElementId member) {
    KynElementId const group = AddGroup(m_project.rootFolder, label);
    AddMember(group, member, 1);
    return group;
  }
  Json::Value HeaderJsonOf(QoInstanceKey key) {
    // Compares the instance id alone, without the class id. An item that is not in the loaded list
    // gives null.
    for (Json::Value const& header : Module().GetHeadersJson())
      if (header["ObjectId"].asUInt64() == key.GetInstanceId()) return header;
    return Json::Value();
  }
  // FromWexbus has to be there and true: the handlers refuse a request about an item without it.
  static Json::Value ItemRequest(QoInstanceKey key) {
    Json::Value request;
    request["ObjectId"] = Json::UInt64(key.GetInstanceId());
    request["FromWexbus"] = true;
    return request;
  }
  Json::Value ExportRequest(KynElementId group, QoInstanceKey item) {
    Json::Value request = ItemRequest(item);
    request["id"] = std::to_string(group);
    // Taken from the header list, so the item must be loaded when the request is built. An export
    // whose DataId differs from the item's is refused.
    request["DataId"] = HeaderJsonOf(item)["DataId"];
    return request;
  }

  // mallory's (shared) group item with this file text (stored as it is) and dump id.
  QoInstanceKey OthersItem(UserClient& mallory, Utf8String const& name, Json::Value const& file,
                           Utf8String const& dumpId, char const* category = "Group", bool shared = true) {
    auto header = mallory.NewHeader(name, category, shared);
    // For the name Good and dump-1 this gives "guid-Good::dump-1", with an empty parent between
    // the colons. The dump id in the file is set apart from this one, which lets a test make the
    // two disagree.
    header->SetIdTriple("guid-" + name + "::" + dumpId);
    EXPECT_TRUE(mallory.Create(header, file).success) << name;
    return header->GetKey();
  }
  // GroupData is XML kept as text inside the JSON file. The dump id here must equal the one in the
  // item's triple, or the import refuses the file.
  Json::Value FileWith(Utf8String const& groupData, Utf8String const& dumpId = "dump-1") const {
    Json::Value file;
    file["GroupData"] = groupData;
    file["LastDumpId"] = dumpId;
    return file;
  }
  std::string MemberDocument(KynElementId member) const {
    return "<Root Name=\"x\"><Selection Name=\"m\" Id=\"" + std::to_string(member) +
           "\" QoClassId=\"1\" Prioritiy=\"3\"/></Root>";
  }

  KynElementId m_assembly = 0;
  KynElementId m_otherAssembly = 0;
};

TEST_F(SharingRequestsTest, EveryMessageOfTheTableHasItsHandler) {
  std::set<Utf8String> const types = m_handler.GetMessageTypes();
  ASSERT_EQ(45u, types.size());
  // A type without a handler is answered as unknown: an error without a value.
  for (Utf8String const& type : types) {
    // An empty request may well be refused, and that is accepted here, because a refusal still
    // carries a body, though a null one. A failure without a body is the answer for a type nobody
    // handles.
    Answer const answer = Send(type.c_str(), Json::Value(Json::objectValue));
    EXPECT_TRUE(answer.success || answer.hasBody) << type;
  }
}

TEST_F(SharingRequestsTest, RefusedRequestsChangeNothingAndSendNothing) {
  QoInstanceKey const folder = MakeFolder("Plans");
  QoInstanceKey const item = MakeGroup("Walls", {ItemClass, 0}, FileData("dump-1"));
  UserClient mallory(StorePath(), "mallory");
  QoInstanceKey const others = OthersItem(mallory, "Theirs", FileWith(MemberDocument(m_assembly)), "d-m");
  // The sync and the header load come before the requests are built, because ExportRequest reads
  // the DataId of mallory's item from the loaded list.
  HostApplication::Current().Sharing().Sync();
  Send("Clx.SharingQuery.GetShareableItemHeaders", Json::Value(Json::objectValue));
  KynElementId const group = MemberGroup("Walls", m_assembly);
  // A group with an annotation as its member cannot be turned into the export's JSON, which has a
  // log line of its own in the last case.
  KynElementId const annotated = MemberGroup("Notes", m_project.annotations.at(0));

  // Each of these requests starts from a complete one and breaks one thing, so that the refusal
  // can be put down to it.
  Json::Value exportToFolder = ExportRequest(group, folder);
  Json::Value wrongDataId = ExportRequest(group, item);
  wrongDataId["DataId"] = "not-the-items";
  Json::Value noFromWexbus = ExportRequest(group, item);
  noFromWexbus.removeMember("FromWexbus");
  Json::Value unknownGroup = ExportRequest(424242, item);
  Json::Value unknownItem = ExportRequest(group, item);
  unknownItem["ObjectId"] = 999;

  std::string const id = std::to_string(group);
  // FromWexbus is read as a truth value: 1 passes, while "" and [] count as false. An ObjectId may
  // be a number or text, but the lines for deleting repeat it when it came as text and leave the
  // place empty for a number. The text 0x3e7 is 999 in hexadecimal and names no item either.
  struct Case {
    char const* type;
    Json::Value request;
    std::string line;
  } const cases[] = {
      {"Clx.SharingQuery.CopyShareableItem", Parse("{}"), "[ClxSharingQuery.HandleCopyShareableItem] - Validation failed:)"},
      {"Clx.SharingQuery.CopyShareableItem", Parse(R"({"ObjectId": 2, "FromWexbus": false})"),
       "[ClxSharingQuery.HandleCopyShareableItem] - not from WEXBUS:)"},
      {"Clx.SharingQuery.CopyShareableItem", Parse(R"({"ObjectId": 999, "FromWexbus": true})"),
       "[ClxSharingQuery.HandleCopyShareableItem] - Failed to copy clustrel or folder:)"},
      {"Clx.SharingQuery.CreateShareableFolder", Parse(R"({"Name": "x"})"),
       "[ClxSharingQuery.HandleCreateShareableFolder] - Validation failed:)"},
      {"Clx.SharingQuery.CreateShareableGroup", Parse(R"({"ParentId": 0})"),
       "[ClxSharingQuery.HandleCreateShareableGroup] - Validation failed:)"},
      {"Clx.SharingQuery.CreateShareableGroup", Parse((R"({"Name": "In theirs", "ParentId": )" +
                                                       std::to_string(others.GetInstanceId()) + "}")
                                                          .c_str()),
       "[ClxSharingQuery.HandleCreateShareableGroup] - Failed to create group: In theirs)"},
      {"Clx.SharingQuery.DeleteShareableItem", Parse(R"({"ObjectId": 2, "FromWexbus": ""})"),
       "[ClxSharingQuery.HandleDeleteShareableItem] - not from WEXBUS:)"},
      {"Clx.SharingQuery.DeleteShareableItem", Parse(R"({"ObjectId": 999, "FromWexbus": true})"),
       "[ClxSharingQuery.HandleDeleteShareableItem] - Failed to delete folder or group: )"},
      {"Clx.SharingQuery.DeleteShareableItem", Parse(R"({"ObjectId": "999", "FromWexbus": 1})"),
       "[ClxSharingQuery.HandleDeleteShareableItem] - Failed to delete folder or group: 999)"},
      {"Clx.SharingQuery.DeleteShareableItem", ItemRequest(others),
       "[ClxSharingQuery.HandleDeleteShareableItem] - Failed to delete folder or group: )"},
      {"Clx.SharingQuery.RenameShareableItem", Parse(R"({"ObjectId": 2, "FromWexbus": true})"),
       "[ClxSharingQuery.HandleRenameShareableItem] - Validation failed:)"},
      {"Clx.SharingQuery.RenameShareableItem", Parse(R"({"ObjectId": 999, "FromWexbus": true, "Name": "n"})"),
       "[ClxSharingQuery.HandleRenameShareableItem] - Failed to rename folder or group: n)"},
      {"Clx.SharingQuery.ShareShareableItem", Parse(R"({"ObjectId": 2, "FromWexbus": []})"),
       "[ClxSharingQuery.HandleShareShareableItem] - not from WEXBUS:)"},
      {"Clx.SharingQuery.ShareShareableItem", Parse(R"({"ObjectId": "0x3e7", "FromWexbus": true})"),
       "[ClxSharingQuery.HandleShareShareableItem] - Failed to share or unshare folder or group: 0x3e7)"},
      {"Clx.SharingQuery.ExportBimDataToCacheDbDataFile", Parse(R"({"id": 1, "ObjectId": 2})"),
       "[ClxSharingQuery.HandleExportCustomGroupToCacheDbDataFile] - Validation failed:)"},
      {"Clx.SharingQuery.ExportBimDataToCacheDbDataFile", noFromWexbus,
       "[ClxSharingQuery.HandleExportCustomGroupToCacheDbDataFile] - not from WEXBUS:)"},
      {"Clx.SharingQuery.ExportBimDataToCacheDbDataFile", unknownGroup,
       "[ClxSharingQuery.HandleExportCustomGroupToCacheDbDataFile] - Could not find requested clustrel: 424242)"},
      {"Clx.SharingQuery.ExportBimDataToCacheDbDataFile", unknownItem,
       "[ClxSharingQuery.HandleExportCustomGroupToCacheDbDataFile] - Could not save Json on cache database : " + id +
           ")"},
      {"Clx.SharingQuery.ExportBimDataToCacheDbDataFile", exportToFolder,
       "[ClxSharingQuery.HandleExportCustomGroupToCacheDbDataFile] - Could not save Json on cache database : " + id +
           ")"},
      {"Clx.SharingQuery.ExportBimDataToCacheDbDataFile", wrongDataId,
       "[ClxSharingQuery.HandleExportCustomGroupToCacheDbDataFile] - Could not save Json on cache database : " + id +
           ")"},
      {"Clx.SharingQuery.ExportBimDataToCacheDbDataFile", ExportRequest(group, others),
       "[ClxSharingQuery.HandleExportCustomGroupToCacheDbDataFile] - Could not save Json on cache database : " + id +
           ")"},
      {"Clx.SharingQuery.ExportBimDataToCacheDbDataFile", ExportRequest(annotated, item),
       "[ClxSharingQuery.HandleExportCustomGroupToCacheDbDataFile] - Could not create Json from clustrel : " +
           std::to_string(annotated) + ")"},
  };
  // Taken once for all cases, after the setup. A change made by one case therefore also fails the
  // cases after it, and the first failing trace is the one to look at.
  std::string const store = DumpStore();
  std::string const project = DumpDatabase(Sqlite());
  Json::Value const headers = Module().GetHeadersJson();
  for (Case const& c : cases) {
    SCOPED_TRACE(c.type + (" " + ClxJson::ToCompactText(c.request)));
    // Emptied for each case, so that the line found below was logged by this request and not by an
    // earlier one with the same text.
    m_log->Clear();
    size_t const sent = HeadersSent();
    Answer const answer = Send(c.type, c.request);
    EXPECT_FALSE(answer.success);
    EXPECT_TRUE(answer.body.isNull());
    EXPECT_EQ(sent, HeadersSent());
    std::vector<Utf8String> const errors = ErrorLines();
    EXPECT_NE(errors.end(), std::find(errors.begin(), errors.end(), "----- " + c.line));
    EXPECT_EQ(store, DumpStore());
    EXPECT_EQ(project, DumpDatabase(Sqlite()));
    EXPECT_EQ(headers, Module().GetHeadersJson());
  }
}

TEST_F(SharingRequestsTest, CreatedItemsAreSentAsActive) {
  Answer folder = Send("Clx.SharingQuery.CreateShareableFolder", Parse(R"({"Name": "Plans", "ParentId": 0})"));
  ASSERT_TRUE(folder.success);
  Json::Value sent = LastHeaders();
  EXPECT_EQ("Clx.SharingQuery.CreateShareableFolder", sent["sender"].asString());
  // The id under "active" is that of the item just made. It serves as the parent in the next
  // request.
  uint64_t const folderId = sent["active"].asUInt64();
  ASSERT_EQ(1u, sent["data"].size());
  EXPECT_EQ(folderId, sent["data"][0]["ObjectId"].asUInt64());
  EXPECT_EQ(0u, sent["data"][0]["ParentId"].asUInt64());

  Json::Value request;
  request["Name"] = "Walls";
  // The parent id is given as text here and as a number above; both forms are understood.
  request["ParentId"] = std::to_string(folderId);
  ASSERT_TRUE(Send("Clx.SharingQuery.CreateShareableGroup", request).success);
  sent = LastHeaders();
  EXPECT_EQ("Clx.SharingQuery.CreateShareableGroup", sent["sender"].asString());
  ASSERT_EQ(2u, sent["data"].size());
  Json::Value const& group = sent["data"][1];
  EXPECT_EQ(sent["active"], group["ObjectId"]);
  EXPECT_EQ(folderId, group["ParentId"].asUInt64());
  EXPECT_EQ("Group", group["Category"].asString());
  // Empty until the first export, which tells a reload that there is nothing to import yet.
  EXPECT_EQ("", group["LastDumpId"].asString());
}

TEST_F(SharingRequestsTest, ExportLinksGroupAndItemAndTheNextReloadKeepsTheGroup) {
  Send("Clx.SharingQuery.GetShareableItemHeaders", Json::Value(Json::objectValue));
  KynElementId const group = MemberGroup("Walls", m_assembly);
  QoInstanceKey const item = MakeGroup("Walls");
  Answer const exported = Send("Clx.SharingQuery.ExportBimDataToCacheDbDataFile", ExportRequest(group, item));
  ASSERT_TRUE(exported.success);
  Json::Value const sent = LastHeaders();
  // The list sent after an export has no "sender", unlike those sent after creating or copying an
  // item.
  EXPECT_FALSE(sent.isMember("sender"));
  Json::Value const header = HeaderJsonOf(item);
  ASSERT_FALSE(header["LastDumpId"].asString().empty());

  Json::Value const record = GroupDataDocument::SharingRecord(*CustomGroup::Get(Db(), group));
  // The same dump id now stands in three places: the group's record in the project, the item's
  // header and the item's file. Together with the DataId it is what a reload goes by when it
  // decides whether a group is in step.
  EXPECT_EQ(header["DataId"], record["DataId"]);
  EXPECT_EQ(header["LastDumpId"], record["LastDumpId"]);
  Json::Value file;
  ASSERT_EQ(0, ClxSharingManager::GetShareableItemFile(item, file));
  EXPECT_EQ(header["LastDumpId"], file["FileData"]["LastDumpId"]);
  EXPECT_NE(std::string::npos, file["FileData"]["GroupData"].asString().find("Id=\"" + std::to_string(m_assembly)));

  // A reload finds group and item in step: nothing is deleted or imported.
  std::string const before = DumpDatabase(Sqlite());
  ASSERT_TRUE(Reload().success);
  EXPECT_EQ(before, DumpDatabase(Sqlite()));
}

TEST_F(SharingRequestsTest, AReloadImportsTheGroupItemsWithContentOnly) {
  KynElementId const mine = MemberGroup("Mine", m_otherAssembly);
  UserClient mallory(StorePath(), "mallory");
  // A folder has no file and no dump id, so it appears in the header list but does not become a
  // project group.
  OthersItem(mallory, "Shared folder", Json::Value(), "", "Folder");
  // An empty dump id means that nothing was exported to the item yet; it is listed but not
  // imported.
  OthersItem(mallory, "Empty", Json::Value(), "");
  OthersItem(mallory, "Good", FileWith(MemberDocument(m_assembly)), "dump-1");
  OthersItem(mallory, "Unshared", FileWith(MemberDocument(m_assembly)), "dump-2", "Group", false);

  Answer const reload = Reload();
  ASSERT_TRUE(reload.success);
  EXPECT_EQ(4u, reload.body["data"].size());   // Mine, and the three shared items
  std::map<std::string, Json::Value> const groups = ProjectGroups();
  ASSERT_EQ((std::set<std::string>{"Good", "Mine"}), NamesOf(groups));
  // Mine was never exported, so no item stands behind it; the reload has to leave it with its
  // element id.
  EXPECT_EQ(mine, IdOf(groups.at("Mine")));
  EXPECT_EQ("guid-Good", groups.at("Good")["DataId"].asString());
  EXPECT_EQ("dump-1", groups.at("Good")["LastDumpId"].asString());
  EXPECT_EQ(IdSet<KynElementId>{m_assembly}, Elements(IdOf(groups.at("Good"))));
  EXPECT_EQ(std::vector<Utf8String>{}, ErrorLines());
}

TEST_F(SharingRequestsTest, AFailedImportLeavesNoGroupAndWaitsForANewFileWhileTheOthersCome) {
  // This puts 300 folders inside each other around one member: deep, but still to be imported. The
  // depth counted below has to come out as the same 300.
  std::string nested;
  for (int i = 0; i < 300; ++i) nested += "<Folder Name=\"n\">";
  std::string const member = "<Selection Name=\"m\" Id=\"" + std::to_string(m_assembly) + "\"/>";
  nested += member;
  for (int i = 0; i < 300; ++i) nested += "</Folder>";
  // 3 << 20 characters are 3 MiB, used as the name of a folder that the document does not close.
  std::string const huge(3 << 20, 'x');
  constexpr char const* unreadable = "Failed to import data for clustrel : ";
  constexpr char const* notItsFile = "The file of clustrel is not the one its item names: ";
  // There are two kinds of refusal. notItsFile is for a file whose LastDumpId does not match the
  // dump-1 in the item's triple, including a file without one or that is no object. unreadable,
  // the default, is for a matching file with unusable content. In "Declared entities" the name
  // would grow to a mere 4 times 10 letters, so its size is not the ground for refusing it.
  struct Case {
    char const* name;
    Json::Value file;
    char const* refusal = unreadable;
  } const cases[] = {
      {"Not an object", Json::Value("<Root/>"), notItsFile},
      {"No GroupData", Parse(R"({"LastDumpId": "dump-1"})")},
      {"No LastDumpId", Parse(R"({"GroupData": "<Root/>"})"), notItsFile},
      {"Another dump", FileWith("<Root>" + member + "</Root>", "dump-9"), notItsFile},
      {"GroupData no text", Parse(R"({"GroupData": 5, "LastDumpId": "dump-1"})")},
      {"Not XML", FileWith("this is not XML")},
      {"Folder without Name", FileWith("<Root>" + member + "<Folder QoClassId=\"1\"/></Root>")},
      {"Selection without Id", FileWith("<Root><Selection Name=\"m\"/></Root>")},
      {"Member not in project", FileWith("<Root>" + member + "<Selection Name=\"m\" Id=\"999999\"/></Root>")},
      {"Declared entities", FileWith("<!DOCTYPE Root [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>"
                                     "<Root><Folder Name=\"&b;\"/></Root>")},
      {"Huge and broken", FileWith("<Root>" + member + "<Folder Name=\"" + huge + "\"></Root>")},
  };
  UserClient mallory(StorePath(), "mallory");
  std::map<std::string, QoInstanceKey> items;
  // Several documents have a valid member before the part that is refused, so an import that kept
  // what it had read so far would leave a group behind and fail the check of the names.
  for (Case const& c : cases) items[c.name] = OthersItem(mallory, c.name, c.file, "dump-1");
  // Unknown elements are skipped and do not spoil the document: Good gets its member and no child
  // group, not even for the Group element.
  OthersItem(mallory, "Good", FileWith("<Root>" + member + "<Unknown/><Group Name=\"skipped\"/></Root>"), "dump-1");
  OthersItem(mallory, "Deep", FileWith("<Root>" + nested + "</Root>"), "dump-1");

  ASSERT_TRUE(Reload().success);
  std::map<std::string, Json::Value> const groups = ProjectGroups();
  EXPECT_EQ((std::set<std::string>{"Good", "Deep"}), NamesOf(groups));
  EXPECT_EQ(IdSet<KynElementId>{m_assembly}, Elements(IdOf(groups.at("Good"))));
  EXPECT_TRUE(CustomGroup::Get(Db(), IdOf(groups.at("Good")))->QueryChildGroups().empty());
  int depth = 0;
  for (RefCountedCPtr<CustomGroup> group = CustomGroup::Get(Db(), IdOf(groups.at("Deep")));
       !group->QueryChildGroups().empty(); ++depth)
    group = CustomGroup::Get(Db(), group->QueryChildGroups().front());
  EXPECT_EQ(300, depth);
  EXPECT_EQ(IdSet<KynElementId>{m_assembly}, Elements(IdOf(groups.at("Deep"))));
  std::vector<Utf8String> const errors = ErrorLines();
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    // Each refused item leaves two lines that end in its name and data id, for example "Not XML
    // (guid-Not XML)": one from the import, which gives the cause, and one from UpdateBimDb, which
    // then goes on with the other items.
    std::string const suffix = std::string(c.name) + " (guid-" + c.name + ")";
    EXPECT_NE(errors.end(), std::find(errors.begin(), errors.end(),
                                      "----- [ClxSharingQuery.ImportShareableItemToBimDb] - " + std::string(c.refusal) +
                                          suffix));
    EXPECT_NE(errors.end(),
              std::find(errors.begin(), errors.end(), "----- [ClxSharingQuery.UpdateBimDb] - Failed to import clustrel : " + suffix));
  }
  // A refused import must not leave an open change behind either, or a later save would store part
  // of it.
  EXPECT_FALSE(Sqlite().HasPendingChanges());

  // The next reloads try none of them again while their files stay as they are.
  std::string const settled = DumpDatabase(Sqlite());
  // The log is emptied in each round. A second attempt at a refused file would log its error
  // again, so an empty log shows that the failures are remembered.
  for (int reload = 0; reload < 2; ++reload) {
    m_log->Clear();
    ASSERT_TRUE(Reload().success);
    EXPECT_EQ(settled, DumpDatabase(Sqlite()));
    EXPECT_EQ(std::vector<Utf8String>{}, ErrorLines());
  }

  // A new file of one of them is imported.
  auto header = mallory.Find(items.at("Not XML"));
  // The new dump id is what ends the waiting. It is set in the triple and in the file, since a
  // mismatch would be refused again.
  header->SetIdTriple("guid-Not XML::dump-2");
  ASSERT_TRUE(mallory.UpdateWithFile(header, FileWith("<Root>" + member + "</Root>", "dump-2")).success);
  ASSERT_TRUE(Reload().success);
  EXPECT_EQ((std::set<std::string>{"Good", "Deep", "Not XML"}), NamesOf(ProjectGroups()));
  EXPECT_EQ(IdSet<KynElementId>{m_assembly}, Elements(IdOf(ProjectGroups().at("Not XML"))));
}

// Another host can write any text into an item's row; the reload reads it as
// hostile input and goes on with the other items.
TEST_F(SharingRequestsTest, AnItemFileNestedTooDeepToReadIsSkippedAndTheReloadGoesOn) {
  UserClient mallory(StorePath(), "mallory");
  // The item is first stored in the ordinary way, with a header and triple like Good's; the file
  // text alone is exchanged below.
  QoInstanceKey const hostile = OthersItem(mallory, "Hostile", FileWith(MemberDocument(m_assembly)), "dump-1");
  OthersItem(mallory, "Good", FileWith(MemberDocument(m_assembly)), "dump-1");
  std::string deep;
  // Each round opens one more object and the same number of braces closes them, so the text is
  // well-formed JSON 20000 levels deep. It is the depth that makes it unreadable, not its syntax.
  for (int i = 0; i < 20000; ++i) deep += "{\"GroupData\":";
  deep += "\"<Root/>\"" + std::string(20000, '}');
  // Written straight into the store's database file, because the client's calls take a JSON value
  // and not raw text.
  ASSERT_TRUE(WriteItemFileText(StorePath() + "/" + Tamsync::SqliteItemStore::FILE_NAME, hostile.GetInstanceId(), deep));

  Answer const reload = Reload();
  ASSERT_TRUE(reload.success);
  std::map<std::string, Json::Value> const groups = ProjectGroups();
  EXPECT_EQ(std::set<std::string>{"Good"}, NamesOf(groups));
  EXPECT_EQ(IdSet<KynElementId>{m_assembly}, Elements(IdOf(groups.at("Good"))));
  std::vector<Utf8String> const errors = ErrorLines();
  EXPECT_NE(errors.end(), std::find(errors.begin(), errors.end(),
                                    "----- [ClxSharingQuery.ImportShareableItemToBimDb] - Failed to get file for "
                                    "clustrel: Hostile (guid-Hostile)"));
  EXPECT_FALSE(Sqlite().HasPendingChanges());
  // The next request is answered as usual.
  EXPECT_TRUE(Send("Clx.SharingQuery.GetShareableItemHeaders", Json::Value(Json::objectValue)).success);
}

TEST_F(SharingRequestsTest, AReloadReplacesOutdatedCopiesAndDeletesThoseWhoseItemIsGone) {
  UserClient mallory(StorePath(), "mallory");
  OthersItem(mallory, "Current", FileWith(MemberDocument(m_assembly), "dump-1"), "dump-1");
  QoInstanceKey const reexported = OthersItem(mallory, "Reexported", FileWith(MemberDocument(m_assembly), "dump-1"), "dump-1");
  QoInstanceKey const withdrawn = OthersItem(mallory, "Withdrawn", FileWith(MemberDocument(m_assembly)), "dump-1");
  OthersItem(mallory, "Still empty", Json::Value(), "");
  KynElementId const mine = MemberGroup("Mine", m_otherAssembly);
  // The first reload imports the three items with content; Still empty has none and gets no group
  // yet.
  ASSERT_TRUE(Reload().success);
  // The group made for an item that has no content yet, as the user interface makes it.
  RefCountedCPtr<CustomGroupFolder> root = CustomGroupFolder::Get(Db(), m_project.rootFolder);
  // The group's record names the item and has no dump id, just like the item's header. The two are
  // therefore in step, and the reload below must not take the group for an outdated copy.
  ASSERT_TRUE(ClxManager::CreateShareableGroupOnBim(*root, "Still empty", "guid-Still empty", false));
  std::map<std::string, Json::Value> before = ProjectGroups();
  ASSERT_EQ((std::set<std::string>{"Current", "Reexported", "Withdrawn", "Mine", "Still empty"}), NamesOf(before));

  // mallory exports Reexported again with other content and withdraws Withdrawn.
  auto header = mallory.Find(reexported);
  header->SetIdTriple("guid-Reexported::dump-2");
  // Reexported now names dump-2 while the project's copy has dump-1, so the copy is outdated. The
  // other assembly as its member shows that the new file was read.
  ASSERT_TRUE(mallory.UpdateWithFile(header, FileWith(MemberDocument(m_otherAssembly), "dump-2")).success);
  ASSERT_TRUE(mallory.Delete(mallory.Find(withdrawn)).success);

  ASSERT_TRUE(Reload().success);
  std::map<std::string, Json::Value> const after = ProjectGroups();
  EXPECT_EQ((std::set<std::string>{"Current", "Reexported", "Mine", "Still empty"}), NamesOf(after));
  EXPECT_EQ(IdOf(before["Current"]), IdOf(after.at("Current")));
  EXPECT_EQ(IdOf(before["Still empty"]), IdOf(after.at("Still empty")));
  EXPECT_EQ(mine, IdOf(after.at("Mine")));
  // Replacing a copy means a new element: the old id is gone from the project, so the element id
  // of a copy cannot be relied on across reloads.
  EXPECT_NE(IdOf(before["Reexported"]), IdOf(after.at("Reexported")));
  EXPECT_FALSE(CustomGroup::Get(Db(), IdOf(before["Reexported"])));
  EXPECT_EQ("dump-2", after.at("Reexported")["LastDumpId"].asString());
  EXPECT_EQ(IdSet<KynElementId>{m_otherAssembly}, Elements(IdOf(after.at("Reexported"))));
  EXPECT_FALSE(CustomGroup::Get(Db(), IdOf(before["Withdrawn"])));
}

// A header list shows only what this user sees in this store: another user on
// the same project, or the same user on another store, sees none of the items
// the project's groups were exported to, and must not lose those groups.
TEST_F(SharingRequestsTest, GroupsWhoseItemIsOnlyOutOfSightStay) {
  Send("Clx.SharingQuery.GetShareableItemHeaders", Json::Value(Json::objectValue));
  KynElementId const walls = MemberGroup("Walls", m_assembly);
  // The item is not shared, so bob cannot see it, and the other store does not have it at all.
  QoInstanceKey const item = MakeGroup("Walls");
  ASSERT_TRUE(Send("Clx.SharingQuery.ExportBimDataToCacheDbDataFile", ExportRequest(walls, item)).success);
  UserClient mallory(StorePath(), "mallory");
  OthersItem(mallory, "Theirs", FileWith(MemberDocument(m_otherAssembly)), "dump-1");
  ASSERT_TRUE(Reload().success);
  ASSERT_EQ((std::set<std::string>{"Walls", "Theirs"}), NamesOf(ProjectGroups()));
  std::string const before = DumpDatabase(Sqlite());

  // In the second case even the imported copy Theirs has no item in the list. It stays all the
  // same, because the other store knows nothing of its item: a missing header alone is no reason
  // to delete.
  struct Case {
    char const* name;
    Utf8String user;
    Utf8String store;
  } const cases[] = {
      {"another user on the same project", "bob", StorePath()},
      {"the same user on another store", "alice", m_dir.Sub("other-store")},
      {"the first user again", "alice", StorePath()},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    SignIn(c.user, c.store);
    ASSERT_TRUE(Reload().success);
    EXPECT_EQ(before, DumpDatabase(Sqlite()));
  }
  EXPECT_EQ(IdSet<KynElementId>{m_assembly}, Elements(walls));
}

// The owner deleting or unsharing an item keeps the group the item was
// exported from, or made for it, with whatever the owner put in it.
TEST_F(SharingRequestsTest, TheOwnersOwnGroupsOutliveTheirItems) {
  Send("Clx.SharingQuery.GetShareableItemHeaders", Json::Value(Json::objectValue));
  KynElementId const walls = MemberGroup("Walls", m_assembly);
  QoInstanceKey const wallsItem = MakeGroup("Walls");
  ASSERT_TRUE(Send("Clx.SharingQuery.ExportBimDataToCacheDbDataFile", ExportRequest(walls, wallsItem)).success);
  Share(wallsItem);
  KynElementId const doors = MemberGroup("Doors", m_otherAssembly);
  QoInstanceKey const doorsItem = MakeGroup("Doors");
  ASSERT_TRUE(Send("Clx.SharingQuery.ExportBimDataToCacheDbDataFile", ExportRequest(doors, doorsItem)).success);
  Share(doorsItem);
  // The group the user interface makes for an item that has no content yet.
  QoInstanceKey const emptyItem = MakeGroup("Fresh");
  RefCountedCPtr<CustomGroupFolder> root = CustomGroupFolder::Get(Db(), m_project.rootFolder);
  // asCString points into the temporary JSON value, which lives until the end of this statement,
  // so the pointer must not be kept beyond the call.
  RefCountedPtr<CustomGroup> fresh =
      ClxManager::CreateShareableGroupOnBim(*root, "Fresh", HeaderJsonOf(emptyItem)["DataId"].asCString(), false);
  ASSERT_TRUE(fresh);
  // This member is the owner's own work. No file in the store holds it, so an import could not
  // bring it back after a deletion.
  AddMember(fresh->GetElementId(), m_assembly, 1);
  ASSERT_TRUE(Reload().success);
  std::string const before = DumpDatabase(Sqlite());

  ASSERT_TRUE(Send("Clx.SharingQuery.DeleteShareableItem", ItemRequest(wallsItem)).success);
  // The request turns the shared flag over: Doors was shared above, so this call ends the sharing.
  ASSERT_TRUE(Send("Clx.SharingQuery.ShareShareableItem", ItemRequest(doorsItem)).success);
  ASSERT_TRUE(Send("Clx.SharingQuery.DeleteShareableItem", ItemRequest(emptyItem)).success);
  ASSERT_TRUE(Reload().success);
  EXPECT_EQ(before, DumpDatabase(Sqlite()));
  EXPECT_EQ(IdSet<KynElementId>{m_assembly}, Elements(walls));
  EXPECT_EQ(IdSet<KynElementId>{m_assembly}, Elements(fresh->GetElementId()));

  // Another user on the project, to whom the deleted and the unshared item
  // are gone too, keeps them as well.
  SignIn("bob");
  ASSERT_TRUE(Reload().success);
  EXPECT_EQ(before, DumpDatabase(Sqlite()));
}

// An imported copy follows its item: it goes when the owner deletes or stops
// sharing the item, and comes back when the owner shares it again.
TEST_F(SharingRequestsTest, ImportedCopiesGoWhenTheirItemIsDeletedOrUnshared) {
  UserClient mallory(StorePath(), "mallory");
  QoInstanceKey const deleted = OthersItem(mallory, "Deleted", FileWith(MemberDocument(m_assembly)), "dump-1");
  QoInstanceKey const unshared = OthersItem(mallory, "Unshared", FileWith(MemberDocument(m_assembly)), "dump-1");
  OthersItem(mallory, "Kept", FileWith(MemberDocument(m_assembly)), "dump-1");
  ASSERT_TRUE(Reload().success);
  ASSERT_EQ((std::set<std::string>{"Deleted", "Unshared", "Kept"}), NamesOf(ProjectGroups()));
  KynElementId const kept = IdOf(ProjectGroups().at("Kept"));

  ASSERT_TRUE(mallory.Delete(mallory.Find(deleted)).success);
  auto header = mallory.Find(unshared);
  header->SetIsShared(false);
  // Just the header changes. The file and the dump id stay as they were, so it is the flag alone
  // that removes the copy.
  ASSERT_TRUE(mallory.Update(header).success);
  ASSERT_TRUE(Reload().success);
  EXPECT_EQ(std::set<std::string>{"Kept"}, NamesOf(ProjectGroups()));
  EXPECT_EQ(kept, IdOf(ProjectGroups().at("Kept")));

  header->SetIsShared(true);
  // Sharing the item again with its old dump id is enough to bring the copy back, as the project
  // has no group for it any more.
  ASSERT_TRUE(mallory.Update(header).success);
  ASSERT_TRUE(Reload().success);
  EXPECT_EQ((std::set<std::string>{"Unshared", "Kept"}), NamesOf(ProjectGroups()));
  EXPECT_EQ(IdSet<KynElementId>{m_assembly}, Elements(IdOf(ProjectGroups().at("Unshared"))));
}

// Projects written before copies were marked hold copies whose sharing record
// has no "Imported": one of another user's item follows it as a marked copy does.
TEST_F(SharingRequestsTest, UnmarkedCopiesOfAnotherUsersItemsFollowTheirItems) {
  UserClient mallory(StorePath(), "mallory");
  QoInstanceKey const reexported = OthersItem(mallory, "Reexported", FileWith(MemberDocument(m_assembly)), "dump-1");
  QoInstanceKey const deleted = OthersItem(mallory, "Deleted", FileWith(MemberDocument(m_assembly)), "dump-1");
  QoInstanceKey const unshared = OthersItem(mallory, "Unshared", FileWith(MemberDocument(m_assembly)), "dump-1");
  OthersItem(mallory, "Kept", FileWith(MemberDocument(m_assembly)), "dump-1");
  ASSERT_TRUE(Reload().success);
  std::map<std::string, Json::Value> const before = ProjectGroups();
  ASSERT_EQ((std::set<std::string>{"Reexported", "Deleted", "Unshared", "Kept"}), NamesOf(before));
  // RemoveElementJsonMember edits the project file by its path, not through the open database, so
  // the project has to be reopened before the code under test can see the change.
  for (auto const& [name, entry] : before)
    ASSERT_TRUE(RemoveElementJsonMember(m_path, IdOf(entry), ImportedPath)) << name;
  Reopen();
  // Makes sure the mark is really gone; with it still there, the rest would repeat the test of
  // marked copies.
  ASSERT_FALSE(GroupDataDocument::HasImportedMarker(*CustomGroup::Get(Db(), IdOf(before.at("Kept")))));

  // Copies in step stay as they are.
  std::string const unmarked = DumpDatabase(Sqlite());
  // The reload does not add the mark to a copy in step either, since that would change the dump.
  ASSERT_TRUE(Reload().success);
  EXPECT_EQ(unmarked, DumpDatabase(Sqlite()));

  // The three changes are those a marked copy follows: a new dump id, a deleted item and one no
  // longer shared. Without the mark it is mallory's ownership of the items that tells these groups
  // from alice's own work.
  auto header = mallory.Find(reexported);
  header->SetIdTriple("guid-Reexported::dump-2");
  ASSERT_TRUE(mallory.UpdateWithFile(header, FileWith(MemberDocument(m_otherAssembly), "dump-2")).success);
  ASSERT_TRUE(mallory.Delete(mallory.Find(deleted)).success);
  header = mallory.Find(unshared);
  header->SetIsShared(false);
  ASSERT_TRUE(mallory.Update(header).success);
  ASSERT_TRUE(Reload().success);

  std::map<std::string, Json::Value> const after = ProjectGroups();
  EXPECT_EQ((std::set<std::string>{"Reexported", "Kept"}), NamesOf(after));
  EXPECT_EQ(IdOf(before.at("Kept")), IdOf(after.at("Kept")));
  EXPECT_FALSE(CustomGroup::Get(Db(), IdOf(before.at("Reexported"))));
  EXPECT_EQ("dump-2", after.at("Reexported")["LastDumpId"].asString());
  EXPECT_EQ(IdSet<KynElementId>{m_otherAssembly}, Elements(IdOf(after.at("Reexported"))));
  EXPECT_TRUE(GroupDataDocument::IsImportedCopy(*CustomGroup::Get(Db(), IdOf(after.at("Reexported")))));
}

// An unmarked group whose item is the user's own is the user's work, whether
// the item went or has a file exported from another group; one whose item's
// owner the list does not tell stays too.
TEST_F(SharingRequestsTest, UnmarkedGroupsOfTheUsersOwnItemsOrOfUnknownOwnersStay) {
  Send("Clx.SharingQuery.GetShareableItemHeaders", Json::Value(Json::objectValue));
  KynElementId const walls = MemberGroup("Walls", m_assembly);
  QoInstanceKey const wallsItem = MakeGroup("Walls");
  ASSERT_TRUE(Send("Clx.SharingQuery.ExportBimDataToCacheDbDataFile", ExportRequest(walls, wallsItem)).success);
  Share(wallsItem);
  KynElementId const doors = MemberGroup("Doors", m_assembly);
  QoInstanceKey const doorsItem = MakeGroup("Doors");
  ASSERT_TRUE(Send("Clx.SharingQuery.ExportBimDataToCacheDbDataFile", ExportRequest(doors, doorsItem)).success);
  UserClient mallory(StorePath(), "mallory");
  OthersItem(mallory, "Theirs", FileWith(MemberDocument(m_assembly)), "dump-1");
  ASSERT_TRUE(Reload().success);
  KynElementId const theirs = IdOf(ProjectGroups().at("Theirs"));
  // After this none of the three groups has the mark, so the reload has to judge by whose item it
  // is.
  for (KynElementId const group : {walls, doors, theirs})
    ASSERT_TRUE(RemoveElementJsonMember(m_path, group, ImportedPath)) << group;
  Reopen();

  // The item Walls goes; another group becomes the item Doors' file.
  ASSERT_TRUE(Send("Clx.SharingQuery.DeleteShareableItem", ItemRequest(wallsItem)).success);
  KynElementId const other = MemberGroup("Other doors", m_otherAssembly);
  // The item's dump id moves on with this export, so Doors falls behind it. A copy of another
  // user's item would be replaced at this point; Doors stays because the item is alice's own.
  ASSERT_TRUE(Send("Clx.SharingQuery.ExportBimDataToCacheDbDataFile", ExportRequest(other, doorsItem)).success);
  // Taken after both changes, as the export writes a record for Other doors into the project.
  std::string const before = DumpDatabase(Sqlite());
  ASSERT_TRUE(Reload().success);
  EXPECT_EQ(before, DumpDatabase(Sqlite()));
  EXPECT_EQ(IdSet<KynElementId>{m_assembly}, Elements(walls));
  EXPECT_EQ(IdSet<KynElementId>{m_assembly}, Elements(doors));

  // A list that names Theirs with another file but not whose it is.
  Json::Value list(Json::objectValue);
  for (Json::Value header : Module().GetHeadersJson()) {
    if (header["Name"].asString() == "Theirs") {
      // The next line makes Theirs look outdated, which would replace an unmarked copy of another
      // user's item. With IsMine missing the list does not say whose the item is, and in doubt the
      // group is kept.
      header.removeMember("IsMine");
      header["LastDumpId"] = "dump-2";
    }
    list["data"].append(header);
  }
  EXPECT_EQ(0, ClxSharingQuery::ClenupBimDb(list));
  EXPECT_EQ(before, DumpDatabase(Sqlite()));
}

TEST_F(SharingRequestsTest, ListsThatDoNotNameAGroupNeverTakeAGroupThatIsNobodysCopy) {
  UserClient mallory(StorePath(), "mallory");
  QoInstanceKey const item = OthersItem(mallory, "Theirs", FileWith(MemberDocument(m_assembly)), "dump-1");
  ASSERT_TRUE(Reload().success);   // the module knows the item
  // Made after the reload, so the module's list has no header for it.
  KynElementId const mine = MemberGroup("Mine", m_otherAssembly);
  std::string const before = DumpDatabase(Sqlite());

  // A list loaded before the group was made has no header for it; and a header
  // of a never-exported group names a project group, not an item, even when
  // its ObjectId happens to be an item's instance id.
  Json::Value list(Json::objectValue);
  list["data"] = Module().GetHeadersJson();   // the item itself, with the copy in step
  Json::Value stale;
  // This is the same number as that of Theirs, but with FromWexbus false it is the id of a project
  // group. Taking it for an item's id would lead to mallory's file and to work on the wrong group.
  stale["ObjectId"] = Json::UInt64(item.GetInstanceId());
  stale["FromWexbus"] = false;
  stale["Category"] = "Group";
  stale["Name"] = "Gone";
  stale["DataId"] = "12345";
  stale["LastDumpId"] = "dump-1";
  list["data"].append(stale);
  // Both steps get the same list and are called directly, so that it can hold entries a fresh load
  // would not give at this moment.
  EXPECT_EQ(0, ClxSharingQuery::ClenupBimDb(list));
  EXPECT_EQ(0, ClxSharingQuery::UpdateBimDb(list));
  EXPECT_EQ(before, DumpDatabase(Sqlite()));
  EXPECT_TRUE(CustomGroup::Get(Db(), mine));
}

TEST_F(SharingRequestsTest, ReadOnlyProjectsAndProjectSyncOffKeepTheirGroups) {
  UserClient mallory(StorePath(), "mallory");
  // A reload that may change the project would bring this item in, so an equal dump also shows
  // that nothing was imported.
  OthersItem(mallory, "Theirs", FileWith(MemberDocument(m_assembly)), "dump-1");
  AddGroup(m_project.rootFolder, "Copy of a withdrawn item");
  KynElementId const withdrawn = IdOf(ProjectGroups().at("Copy of a withdrawn item"));
  RefCountedCPtr<CustomGroup> group = CustomGroup::Get(Db(), withdrawn);
  // Gives the group a record that points to an item the store does not have, so it looks like a
  // copy left over after its item was withdrawn.
  ASSERT_EQ(0, ClxManager::SetSharingProperties(group, Parse(R"({"DataId": "gone", "LastDumpId": "d"})")));
  std::string const before = DumpDatabase(Sqlite());

  // Turns the project synchronisation off. The answer then has no data, but the header list is
  // still sent, with mallory's item as its one entry.
  ClxSharingManager::Initialize(false);
  Answer answer = Reload();
  EXPECT_TRUE(answer.success);
  EXPECT_FALSE(answer.body.isObject() && answer.body.isMember("data"));
  EXPECT_EQ(1u, LastHeaders()["data"].size());
  EXPECT_EQ(before, DumpDatabase(Sqlite()));

  ClxSharingManager::Initialize(true);
  HostClientApp::App().SetProject(nullptr);
  KynDbStatus status = 0;
  std::unique_ptr<SqliteDb> readonly = SqliteDb::Open(m_path.c_str(), true, &status);
  ASSERT_TRUE(readonly) << status;
  HostClientApp::App().SetProject(readonly.get());
  answer = Reload();
  // Put back before the checks: readonly is closed at the end of this test, and the application
  // must not keep a pointer to it.
  HostClientApp::App().SetProject(m_db.get());
  EXPECT_TRUE(answer.success);
  EXPECT_TRUE(answer.body.isMember("data"));
  EXPECT_EQ("Clx.SharingQuery.GetShareableItemHeaders", LastHeaders()["sender"].asString());
  EXPECT_EQ(before, DumpDatabase(Sqlite()));
}

TEST_F(SharingRequestsTest, CopiesAreMadeWithoutAnOpenProject) {
  QoInstanceKey const item = MakeGroup("Walls", {ItemClass, 0}, FileData("dump-1"));
  HostClientApp::App().SetProject(nullptr);
  Answer const copied = Send("Clx.SharingQuery.CopyShareableItem", ItemRequest(item));
  HostClientApp::App().SetProject(m_db.get());
  ASSERT_TRUE(copied.success);
  Json::Value const sent = LastHeaders();
  EXPECT_EQ("Clx.SharingQuery.CopyShareableItem", sent["sender"].asString());
  ASSERT_EQ(2u, sent["data"].size());
  EXPECT_EQ("Walls - Copy", sent["data"][1]["Name"].asString());
  // The copy keeps the source's dump id, though it is an item of its own.
  EXPECT_EQ("dump-1", sent["data"][1]["LastDumpId"].asString());
}

// A copy the project refuses is not left in the store: the next reload would
// bring it in after a request that answered failure, and copying again would
// make a second one.
TEST_F(SharingRequestsTest, ACopyTheProjectRefusesLeavesNoItemBehind) {
  QoInstanceKey const item = MakeGroup("Walls", {ItemClass, 0}, FileData("dump-1"));
  // Alice's own item with content is imported as well, so the project starts with one group named
  // Walls.
  ASSERT_TRUE(Reload().success);
  std::string const before = DumpDatabase(Sqlite());
  // The fault hits the project's database and not the store, so the new item can be created there
  // before the group for it fails.
  Sqlite().FailWrites({.failures = WriteFault::EveryOne});
  EXPECT_FALSE(Send("Clx.SharingQuery.CopyShareableItem", ItemRequest(item)).success);
  Sqlite().ClearFaults();
  EXPECT_EQ(before, DumpDatabase(Sqlite()));
  std::set<std::string> listed;
  for (Json::Value const& header : Module().GetHeadersJson()) listed.insert(header["Name"].asString());
  EXPECT_EQ(std::set<std::string>{"Walls"}, listed);

  // The header list could be right while the store still holds the copy. This reload would then
  // import it, so the names below check the store as well.
  ASSERT_TRUE(Reload().success);
  EXPECT_EQ(std::set<std::string>{"Walls"}, NamesOf(ProjectGroups()));
  ASSERT_TRUE(Send("Clx.SharingQuery.CopyShareableItem", ItemRequest(item)).success);
  EXPECT_EQ((std::set<std::string>{"Walls", "Walls - Copy"}), NamesOf(ProjectGroups()));
}

// A copy of a shared group is a new group that was never exported: a reload
// must not take it (or a copied child) for an outdated copy of the item, and
// what the user added to it stays, also once the item has been exported again.
TEST_F(SharingRequestsTest, CopiesOfSharedGroupsAreNewGroupsThatAReloadKeeps) {
  Send("Clx.SharingQuery.GetShareableItemHeaders", Json::Value(Json::objectValue));
  // Three groups are exported, each in a different place: Mine at the top, Filed inside a folder,
  // and Child inside Parent, which is not exported itself. Copying a folder or a parent therefore
  // has to drop records further down as well.
  KynElementId const folder = AddFolder(m_project.rootFolder, "Plans");
  KynElementId const inFolder = AddGroup(folder, "Filed");
  AddMember(inFolder, m_assembly, 1);
  KynElementId const parent = MemberGroup("Parent", m_assembly);
  KynElementId const child = AddGroup(parent, "Child");
  AddMember(child, m_assembly, 1);
  KynElementId const mine = MemberGroup("Mine", m_assembly);
  QoInstanceKey const mineItem = MakeGroup("Mine");
  QoInstanceKey const filedItem = MakeGroup("Filed");
  QoInstanceKey const childItem = MakeGroup("Child");
  for (auto [group, item] : {std::pair{mine, mineItem}, {inFolder, filedItem}, {child, childItem}})
    ASSERT_TRUE(Send("Clx.SharingQuery.ExportBimDataToCacheDbDataFile", ExportRequest(group, item)).success);
  UserClient mallory(StorePath(), "mallory");
  QoInstanceKey const theirs = OthersItem(mallory, "Theirs", FileWith(MemberDocument(m_assembly)), "dump-1");
  ASSERT_TRUE(Reload().success);
  KynElementId const imported = IdOf(ProjectGroups().at("Theirs"));

  // A copied group gets the source's name with 1 after it, while a group inside a copied folder
  // keeps its name. Filed therefore exists twice afterwards, and the search below tells the two
  // apart by leaving out inFolder.
  struct Case {
    char const* what;
    char const* type;
    KynElementId source;
    char const* copyName;   // the copied group that receives a member
  } const cases[] = {
      {"exported group", "Clx.Query.MakeCustomGroupCopy", mine, "Mine1"},
      {"imported group", "Clx.Query.MakeCustomGroupCopy", imported, "Theirs1"},
      {"group with an exported child", "Clx.Query.MakeCustomGroupCopy", parent, "Parent1"},
      {"folder with an exported group", "Clx.Query.MakeCustomGroupFolderCopy", folder, "Filed"},
  };
  std::map<std::string, KynElementId> copies;
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    Json::Value request(Json::objectValue);
    request["id"] = Json::UInt64(c.source);
    ASSERT_TRUE(Send(c.type, request).success);
    // The new group of that name (the folder copy's group has the source's name).
    KynElementId copy = 0;
    Json::Value listing;
    ASSERT_EQ(0, ClxSharingQuery::CollectProjectGroups(listing));
    for (Json::Value const& entry : listing["data"])
      if (entry["Name"].asString() == c.copyName && IdOf(entry) != inFolder) copy = IdOf(entry);
    ASSERT_NE(0u, copy);
    // The second assembly is in none of the sources, so it would be lost if a reload replaced the
    // copy with an import.
    AddMember(copy, m_otherAssembly, 2);
    copies[c.what] = copy;
  }
  // The owners export again: the sources' records move on, the copies have none to fall behind.
  ASSERT_TRUE(Send("Clx.SharingQuery.ExportBimDataToCacheDbDataFile", ExportRequest(mine, mineItem)).success);
  auto header = mallory.Find(theirs);
  header->SetIdTriple("guid-Theirs::dump-2");
  // Theirs moves on to dump-2 with unchanged content, so the imported group itself is outdated.
  // Its copy has no record and must not be replaced with it.
  ASSERT_TRUE(mallory.UpdateWithFile(header, FileWith(MemberDocument(m_assembly), "dump-2")).success);

  ASSERT_TRUE(Reload().success);
  Json::Value listing;
  ASSERT_EQ(0, ClxSharingQuery::CollectProjectGroups(listing));
  // Keyed by element id here, as the name Filed is no longer unique.
  std::map<KynElementId, Json::Value> byId;
  for (Json::Value const& entry : listing["data"]) byId[IdOf(entry)] = entry;
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    KynElementId const copy = copies.at(c.what);
    ASSERT_EQ(1u, byId.count(copy));
    EXPECT_EQ((IdSet<KynElementId>{m_assembly, m_otherAssembly}), Elements(copy));
    // The copy and every group copied below it are their own identity.
    std::vector<KynElementId> pending{copy};
    // The loop takes a group, checks it and adds its child groups to the stack, so the copied
    // Child below Parent1 is checked as well.
    while (!pending.empty()) {
      RefCountedCPtr<CustomGroup> group = CustomGroup::Get(Db(), pending.back());
      pending.pop_back();
      ASSERT_TRUE(group);
      EXPECT_FALSE(GroupDataDocument::HasSharingProperties(*group)) << group->GetUserLabel();
      for (KynElementId const below : group->QueryChildGroups()) pending.push_back(below);
    }
    // A group without a record is listed with its own element id as DataId and with an empty dump
    // id.
    EXPECT_EQ(std::to_string(copy), byId.at(copy)["DataId"].asString());
    EXPECT_EQ("", byId.at(copy)["LastDumpId"].asString());
  }
  EXPECT_EQ(std::vector<Utf8String>{}, ErrorLines());
}

TEST_F(SharingRequestsTest, AnExportTheStoreRefusesLeavesTheGroupAsItWas) {
  Send("Clx.SharingQuery.GetShareableItemHeaders", Json::Value(Json::objectValue));
  KynElementId const fresh = MemberGroup("Fresh", m_assembly);
  KynElementId const exported = MemberGroup("Exported", m_assembly);
  QoInstanceKey const item = MakeGroup("Item");
  ASSERT_TRUE(Send("Clx.SharingQuery.ExportBimDataToCacheDbDataFile", ExportRequest(exported, item)).success);
  Json::Value const exportedRecord = GroupDataDocument::SharingRecord(*CustomGroup::Get(Db(), exported));
  std::string const store = DumpStore();

  // One group has no record yet, the other has one from the export above. The refused export must
  // neither leave a first record nor change the existing one.
  for (KynElementId const group : {fresh, exported}) {
    SCOPED_TRACE(group);
    Json::Value const before = ProjectGroups().at(group == fresh ? "Fresh" : "Exported");
    // The store fails at its commit, after the steps leading up to it have run. The project itself
    // has no fault, so putting the group back to what it was is up to the export.
    CurrentSharingClient().FailWrites({.only = WriteSite::StoreCommit});
    EXPECT_FALSE(Send("Clx.SharingQuery.ExportBimDataToCacheDbDataFile", ExportRequest(group, item)).success);
    CurrentSharingClient().ClearFaults();
    Json::Value const after = ProjectGroups().at(group == fresh ? "Fresh" : "Exported");
    // Without a record the DataId is the element id as text, so a first record left behind would
    // show here as the item's DataId.
    EXPECT_EQ(before["DataId"].asString(), after["DataId"].asString());
    EXPECT_EQ(before["LastDumpId"].asString(), after["LastDumpId"].asString());
  }
  EXPECT_EQ(exportedRecord, GroupDataDocument::SharingRecord(*CustomGroup::Get(Db(), exported)));
  EXPECT_EQ(store, DumpStore());
  // Both still are what they were to the next reload: neither is taken for an outdated copy.
  ASSERT_TRUE(Reload().success);
  EXPECT_TRUE(CustomGroup::Get(Db(), fresh));
  EXPECT_TRUE(CustomGroup::Get(Db(), exported));
}

}  // namespace
