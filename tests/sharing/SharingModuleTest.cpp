// The sharing module: the id triple readers, the header list as the user
// interface receives it, the child index, and the sharing client's callbacks
// that mark the headers stale.
#include <gtest/gtest.h>

#include "Host/KynClientFx/HostClientApp.h"
#include "Host/KynClientFx/MessageHub.h"
#include "sharing/SharingManagerFixture.h"

namespace {

using Tamsync::SharingHeader;
using Tamsync::SharingHeaderPtr;

// A triple holds the data id, the parent data id and the last dump id with colons between them.
// The first colon ends the data id and the last one starts the dump id; the parent is what lies
// between, so it may hold colons itself.
TEST(ClxSharingModuleTriple, ReadersSplitAtFirstAndLastColon) {
  struct Case {
    char const* triple;
    char const* dataId;
    char const* parentDataId;
    char const* lastDumpId;
  };
  // In "a:b:c:d" the cuts fall after a and before d, which leaves b:c as the parent. With a single
  // colon both cuts are the same one, so "a:b" gives b for the parent and for the dump id, and
  // "123:" gives empty text for both. Without a colon each reader returns the whole text.
  Case const cases[] = {
      {"guid-a:guid-p:dump-1", "guid-a", "guid-p", "dump-1"},
      {"123:", "123", "", ""},
      {"guid-a::dump-1", "guid-a", "", "dump-1"},
      {"plain", "plain", "plain", "plain"},
      {"a:b", "a", "b", "b"},
      {"a:b:c:d", "a", "b:c", "d"},
      {"", "", "", ""},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.triple);
    EXPECT_EQ(c.dataId, ClxSharingModule::GetDataId(c.triple));
    EXPECT_EQ(c.parentDataId, ClxSharingModule::GetParentDataId(c.triple));
    EXPECT_EQ(c.lastDumpId, ClxSharingModule::GetLastDumpId(c.triple));
  }
  // The round trip holds because none of the three parts has a colon: one in the first or last
  // part would move the readers' cut.
  Utf8String const made = ClxSharingModule::MakeIdTriple("d", "p", "l");
  EXPECT_EQ("d", ClxSharingModule::GetDataId(made));
  EXPECT_EQ("p", ClxSharingModule::GetParentDataId(made));
  EXPECT_EQ("l", ClxSharingModule::GetLastDumpId(made));
}

class ClxSharingModuleList : public ::testing::Test {
 protected:
  // The returned pointer is the very object the module lists, so a test can go on setting fields
  // after the insert. The shared default triple does not matter where a test looks at keys alone.
  SharingHeaderPtr Add(QoInstanceKey key, QoInstanceKey parent, char const* name = "item",
                       char const* triple = "d:p:l") {
    auto header = std::make_shared<SharingHeader>("alice", module);
    header->SetKey(key);
    header->SetParentKey(parent);
    header->SetName(name);
    header->SetCategory("Folder");
    header->SetIdTriple(triple);
    header->SetIsMine(true);
    module->InsertHeader(header);
    return header;
  }
  static ClxSharingModule::KeySet Collect(ClxSharingModule::ChildIndex const& index, QoInstanceKey key,
                                          bool recursive) {
    ClxSharingModule::KeySet out;
    ClxSharingModule::CollectChildKeys(index, key, recursive, out);
    return out;
  }

  std::shared_ptr<ClxSharingModule> module = std::make_shared<ClxSharingModule>();
};

TEST_F(ClxSharingModuleList, RegistersUnderItsNameAndVersion) {
  EXPECT_EQ("Clustrel", module->GetName());
  EXPECT_EQ(1, module->GetMajorVersion());
  EXPECT_EQ(2, module->GetMinorVersion());
}

TEST_F(ClxSharingModuleList, HeadersJsonNamesParentsOnlyWithAFullKey) {
  SharingHeaderPtr cached = Add({9, 5}, {9, 7}, "cached", "guid-5:guid-7:dump-5");
  cached->SetIsShared(true);
  cached->SetCreateTime(DateTime(1'000'000));
  cached->SetUpdateTime(DateTime(2'000'000));
  Add({9, 6}, {9, 0}, "top level as requests name it");
  auto local = std::make_shared<SharingHeader>("", module);
  local->SetKey({0, 291});
  local->SetName("never exported");
  local->SetCategory("Group");
  local->SetIsMine(true);
  local->SetIdTriple("123:");
  module->InsertHeader(local);

  Json::Value const list = module->GetHeadersJson();
  // The indexes below rely on the order 5, 6, 291, which is that of insertion and of the instance
  // ids. The class id does not lead, or the header with key {0, 291} would come first.
  ASSERT_EQ(3u, list.size());
  Json::Value const& first = list[0];
  EXPECT_EQ(5u, first["ObjectId"].asUInt64());
  EXPECT_TRUE(first["FromWexbus"].asBool());
  EXPECT_EQ("cached", first["Name"].asString());
  EXPECT_EQ("Folder", first["Category"].asString());
  EXPECT_TRUE(first["IsShared"].asBool());
  EXPECT_EQ("alice", first["Owner"].asString());
  EXPECT_TRUE(first["IsMine"].asBool());
  // JsonCpp's isUInt64 also accepts a non-negative signed number, so this shows that the value
  // fits, not how it is stored. The top-level entries are therefore compared by type().
  EXPECT_TRUE(first["ParentId"].isUInt64());
  EXPECT_EQ(7u, first["ParentId"].asUInt64());
  EXPECT_EQ("guid-5", first["DataId"].asString());
  EXPECT_EQ("dump-5", first["LastDumpId"].asString());
  EXPECT_EQ(DateTime(1'000'000).ToString(), first["CreateTime"].asString());
  EXPECT_EQ(DateTime(2'000'000).ToString(), first["UpdateTime"].asString());

  // A parent key without instance id is the top level, written as the signed 0.
  EXPECT_EQ(Json::intValue, list[1]["ParentId"].type());
  EXPECT_EQ(0, list[1]["ParentId"].asInt());
  EXPECT_FALSE(list[1].isMember("CreateTime"));
  EXPECT_FALSE(list[1].isMember("UpdateTime"));

  Json::Value const& never = list[2];
  EXPECT_EQ(291u, never["ObjectId"].asUInt64());
  EXPECT_FALSE(never["FromWexbus"].asBool());
  EXPECT_EQ("", never["Owner"].asString());
  EXPECT_EQ("123", never["DataId"].asString());
  EXPECT_EQ("", never["LastDumpId"].asString());
  // Reading asInt alone would not do here, since JsonCpp turns a missing member into 0 as well.
  EXPECT_EQ(Json::intValue, never["ParentId"].type());
}

TEST_F(ClxSharingModuleList, ChildKeysInKeyOrderWithOneTopLevel) {
  Add({9, 30}, {9, 0});  // top level as a request names it
  Add({9, 10}, {0, 0});  // top level as another user's item is listed
  Add({9, 11}, {9, 30});
  Add({9, 4}, {9, 11});  // grandchild, lower key than its parent
  Add({9, 12}, {9, 30});
  ClxSharingModule::ChildIndex const index = module->BuildChildIndex();

  // A parent with instance id 0 means the top level whatever its class id, so items 30 and 10
  // share one place in the index, and asking with {0, 0} or {9, 0} finds both.
  EXPECT_EQ((ClxSharingModule::KeySet{{9, 10}, {9, 30}}), Collect(index, {0, 0}, false));
  EXPECT_EQ((ClxSharingModule::KeySet{{9, 10}, {9, 30}}), Collect(index, {9, 0}, false));
  EXPECT_EQ((ClxSharingModule::KeySet{{9, 11}, {9, 12}}), Collect(index, {9, 30}, false));
  // From 30 the walk takes 11 and 12, then 4 below 11. The key it starts from is not part of the
  // result.
  EXPECT_EQ((ClxSharingModule::KeySet{{9, 4}, {9, 11}, {9, 12}}), Collect(index, {9, 30}, true));
  EXPECT_TRUE(Collect(index, {9, 12}, true).empty());
  EXPECT_TRUE(Collect(index, {9, 999}, true).empty());

  // What is already in the output set stays, the new keys join it.
  ClxSharingModule::KeySet out{{1, 1}};
  ClxSharingModule::CollectChildKeys(index, {9, 11}, true, out);
  EXPECT_EQ((ClxSharingModule::KeySet{{1, 1}, {9, 4}}), out);
}

// The links run from 1 to 2 to 3 and back to 1, so the walk has to stop at a key it already took
// or it would not end. The starting key shows up here, unlike in a plain tree, because it is its
// own descendant.
TEST_F(ClxSharingModuleList, ParentLinksInACircleAreWalkedOnce) {
  Add({9, 1}, {9, 3});
  Add({9, 2}, {9, 1});
  Add({9, 3}, {9, 2});
  Add({9, 5}, {9, 5});  // its own parent
  ClxSharingModule::ChildIndex const index = module->BuildChildIndex();
  EXPECT_EQ((ClxSharingModule::KeySet{{9, 1}, {9, 2}, {9, 3}}), Collect(index, {9, 1}, true));
  EXPECT_EQ((ClxSharingModule::KeySet{{9, 5}}), Collect(index, {9, 5}, true));
}

// The callbacks reach the flags through the process-wide manager.
class ClxSharingModuleCallbacks : public SharingManagerFixture {
 protected:
  // Both flags and a listed header are set up first, since cleared flags and an empty list would
  // otherwise say nothing about the callback under test.
  void MarkLoaded() {
    Manager().localItemsLoaded = true;
    Manager().cachedItemsLoaded = true;
    auto header = std::make_shared<SharingHeader>("alice", Manager().module);
    header->SetKey({ItemClass, 1});
    Module().InsertHeader(header);
  }
};

TEST_F(ClxSharingModuleCallbacks, ClearAndResetEmptyTheListAndMarkItStale) {
  for (bool reset : {false, true}) {
    SCOPED_TRACE(reset ? "ResetHeaders" : "ClearHeaders");
    MarkLoaded();
    if (reset)
      Module().ResetHeaders();
    else
      Module().ClearHeaders();
    EXPECT_TRUE(Module().GetHeaders().empty());
    EXPECT_FALSE(Manager().localItemsLoaded);
    EXPECT_FALSE(Manager().cachedItemsLoaded);
  }
  EXPECT_TRUE(MessagesSent("Clx.SharingQuery.OnSyncOccured").empty());
}

TEST_F(ClxSharingModuleCallbacks, SyncMarksStaleKeepsTheListAndTellsTheOpenProject) {
  MarkLoaded();
  Module().OnSyncOccurred();
  EXPECT_EQ(1u, Module().GetHeaders().size());
  EXPECT_FALSE(Manager().localItemsLoaded);
  EXPECT_FALSE(Manager().cachedItemsLoaded);
  EXPECT_EQ((std::vector<Utf8String>{"{}"}), MessagesSent("Clx.SharingQuery.OnSyncOccured"));

  // The message of the first half would otherwise be counted in the last check.
  HostHub().ClearSent();
  MarkLoaded();
  HostClientApp::App().SetProject(nullptr);
  Module().OnSyncOccurred();
  // Without an open project the flags still drop but no message goes out. The project is put back
  // before the checks, so the test ends with the one it started with.
  HostClientApp::App().SetProject(m_db.get());
  EXPECT_FALSE(Manager().localItemsLoaded);
  EXPECT_FALSE(Manager().cachedItemsLoaded);
  EXPECT_TRUE(MessagesSent("Clx.SharingQuery.OnSyncOccured").empty());
}

}  // namespace
