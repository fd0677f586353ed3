// The sharing manager's operations over the real sharing client and a
// temporary item store: creating, copying, deleting, renaming, sharing, files,
// and what another user may not do. A refused call leaves the store and the
// header list as they were and writes the manager's failure line.
#include <gtest/gtest.h>

#include <functional>

#include "Clustrel/dispatch/ClxJsonReaders.h"
#include "sharing/SharingManagerFixture.h"
#include "support/WithinBound.h"

namespace {

using Manager = ClxSharingManager;
using sharingtest::UserClient;
using Tamsync::SharingHeaderPtr;

// Drives the manager's static calls and checks each result in two places: the header list held by
// the module, and the store as a separate client reads it. Header shows what the signed-in user
// sees, while Stored and StoredFile open a new client for a named owner, so a change that stayed
// in memory is noticed. Refusal tests dump the store and the header JSON before the call and
// compare them afterwards, along with the logged error lines. Signing in resets the headers, so
// tests that change user keep keys and look the headers up again.
class ClxSharingManagerOps : public SharingManagerFixture {
 protected:
  // An item without a header gives a text no real triple equals, so a comparison fails instead of
  // a null header being followed.
  Utf8String TripleOf(QoInstanceKey key) { return Header(key) ? Header(key)->GetIdTriple() : "<none>"; }
  Utf8String DataIdOf(QoInstanceKey key) { return ClxSharingModule::GetDataId(TripleOf(key)); }
  // The item as a fresh client of its owner reads it from the store.
  SharingHeaderPtr Stored(QoInstanceKey key, Utf8String const& owner = "alice") {
    UserClient reader(StorePath(), owner);
    return reader.Find(key);
  }
  // The text "<no item>" marks an item that was not found or whose file did not load. An item that
  // exists without a file gives a null value instead, and callers rely on telling the two apart.
  Json::Value StoredFile(QoInstanceKey key, Utf8String const& owner = "alice") {
    UserClient reader(StorePath(), owner);
    SharingHeaderPtr header = reader.Find(key);
    if (!header || !reader.LoadFile(header).success) return "<no item>";
    return header->GetFileData();
  }
  // Passing false collects direct children only: for Plans holding Floors, which holds Slabs, the
  // result has Floors but not Slabs. The map is keyed by name, so siblings of the same name would
  // collapse into one entry.
  std::map<Utf8String, QoInstanceKey> ChildrenByName(QoInstanceKey parent) {
    ClxSharingModule::KeySet keys;
    ClxSharingModule::CollectChildKeys(Module().BuildChildIndex(), parent, false, keys);
    std::map<Utf8String, QoInstanceKey> named;
    for (QoInstanceKey const& key : keys) named[Header(key)->GetName()] = key;
    return named;
  }
};

TEST_F(ClxSharingManagerOps, CreatedItemsCarryOwnerGuidAndTriple) {
  QoInstanceKey const folder = MakeFolder("Plans");
  QoInstanceKey const group = MakeGroup("Walls", folder, FileData("dump-1"));
  ASSERT_EQ(ItemClass, folder.GetClassId());

  SharingHeaderPtr const f = Header(folder);
  ASSERT_TRUE(f);
  EXPECT_EQ("alice", f->GetOwner());
  EXPECT_TRUE(f->IsMine());
  EXPECT_FALSE(f->IsShared());
  EXPECT_EQ("Folder", f->GetCategory());
  EXPECT_EQ(QoInstanceKey(), f->GetParentKey());  // the top level, however a request names it
  EXPECT_EQ(36u, f->GetItemGuid().size());
  // A triple is item guid, parent guid and dump id joined by colons. A folder at the top level has
  // neither of the last two, which leaves the guid and two colons.
  EXPECT_EQ(f->GetItemGuid() + "::", f->GetIdTriple());

  SharingHeaderPtr const g = Header(group);
  ASSERT_TRUE(g);
  EXPECT_EQ(folder, g->GetParentKey());
  EXPECT_EQ(g->GetItemGuid() + ":" + f->GetItemGuid() + ":dump-1", g->GetIdTriple());

  // Read by a new client, so these checks cover what was written and not the header already in
  // memory.
  SharingHeaderPtr const stored = Stored(group);
  ASSERT_TRUE(stored);
  EXPECT_EQ("Walls", stored->GetName());
  EXPECT_EQ(g->GetIdTriple(), stored->GetIdTriple());
  EXPECT_EQ(folder, stored->GetParentKey());
  EXPECT_EQ(FileData("dump-1")["FileData"], StoredFile(group));
  EXPECT_TRUE(SharingErrors().empty());
}

// Bob's folder is shared before alice's view is loaded, so she can see it and the refusal below
// comes from ownership and not from a missing item. Each case changes one thing about an otherwise
// valid request.
TEST_F(ClxSharingManagerOps, ItemsGoOnlyIntoOwnFoldersAndTriplesStayReadable) {
  QoInstanceKey const group = MakeGroup("A group");
  SignIn("bob");
  QoInstanceKey const bobsFolder = MakeFolder("Bob's");
  Share(bobsFolder);
  ViewAs("alice");
  ASSERT_TRUE(Header(bobsFolder));

  struct Case {
    char const* what;
    QoInstanceKey parent;
    Json::Value data;
  };
  Case const cases[] = {
      {"a parent that names nothing", {ItemClass, 987654}, Json::Value()},
      {"a group as parent", group, Json::Value()},
      {"another user's shared folder", bobsFolder, Json::Value()},
      {"a dump id with a colon", {ItemClass, 0}, FileData("dump:1")},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    // Dropping earlier lines lets the exact comparison below see this call's output alone.
    m_log->Clear();
    std::string const store = DumpStore();
    Json::Value const headers = Module().GetHeadersJson();
    // A recognisable starting value shows that a refused call does not write to the caller's key.
    QoInstanceKey key{1, 1};
    EXPECT_EQ(Manager::Failure, Manager::CreateShareableItem("Group", "refused", c.parent, c.data, &key));
    EXPECT_EQ(QoInstanceKey(1, 1), key);
    EXPECT_EQ(store, DumpStore());
    EXPECT_EQ(headers, Module().GetHeadersJson());
    EXPECT_EQ((std::vector<Utf8String>{"----- [ClxSharingManager::CreateShareableItem] - Failed to create sharing "
                                       "data for clustrel: refused"}),
              SharingErrors());
  }
}

TEST_F(ClxSharingManagerOps, StoreThatRefusesTheWriteAddsNoHeader) {
  MakeFolder("first");
  // Only the commit to the store fails, so the request itself is valid and gets as far as the
  // write. The header must not be added ahead of a successful commit.
  CurrentSharingClient().FailWrites({.only = WriteSite::StoreCommit});
  std::string const store = DumpStore();
  size_t const headers = Module().GetHeaders().size();
  EXPECT_EQ(Manager::Failure, Manager::CreateShareableFolder("second", {ItemClass, 0}, nullptr));
  EXPECT_EQ(headers, Module().GetHeaders().size());
  EXPECT_EQ(store, DumpStore());
  EXPECT_EQ((std::vector<Utf8String>{
                "----- [ClxSharingManager::CreateShareableItem] - Failed to create sharing data for clustrel: second"}),
            SharingErrors());
}

// The first choice is the name with " - Copy" added; if a sibling of the same category has it, a
// number in brackets counts up from 1. With "Walls - Copy", "(1)" and "(2)" taken, in whatever
// order they are listed, the result is "(3)".
TEST_F(ClxSharingManagerOps, CopyNamesClashOnlyWithinTheCategory) {
  struct Case {
    char const* what;
    std::vector<std::pair<char const*, char const*>> siblings;  // category, name
    char const* category;
    char const* expected;
  };
  Case const cases[] = {
      {"free", {}, "Group", "Walls - Copy"},
      {"one copy there", {{"Group", "Walls - Copy"}}, "Group", "Walls - Copy (1)"},
      {"a folder of that name", {{"Folder", "Walls - Copy"}}, "Group", "Walls - Copy"},
      {"a group of that name", {{"Group", "Walls - Copy"}}, "Folder", "Walls - Copy"},
      {"gaps are not filled before the start",
       {{"Group", "Walls - Copy (1)"}, {"Group", "Walls - Copy"}, {"Group", "Walls - Copy (2)"}},
       "Group",
       "Walls - Copy (3)"},
      {"counting starts from the name given",
       {{"Group", "Walls - Copy"}, {"Group", "Walls - Copy - Copy"}},
       "Group",
       "Walls - Copy (1)"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    // The same keys are used again in each case, so the headers of the case before must go first.
    Module().ClearHeaders();
    uint64_t next = 100;
    // The siblings are put straight into the module without touching the store, which is enough
    // because the name is chosen from the headers.
    for (auto const& [category, name] : c.siblings) {
      auto header = std::make_shared<Tamsync::SharingHeader>("alice", Manager().module);
      header->SetKey({ItemClass, next++});
      header->SetCategory(category);
      header->SetName(name);
      Module().InsertHeader(header);
    }
    // A clashing name elsewhere in the tree does not count.
    auto elsewhere = std::make_shared<Tamsync::SharingHeader>("alice", Manager().module);
    // Key 99 lies below the siblings' range, which starts at 100, so it cannot replace one of
    // them. Its parent is key 100, which puts it one level down from where the copy is to go.
    elsewhere->SetKey({ItemClass, 99});
    elsewhere->SetParentKey({ItemClass, 100});
    elsewhere->SetCategory(c.category);
    elsewhere->SetName(c.expected);
    Module().InsertHeader(elsewhere);
    Utf8String name;
    // The parent is given as requests name the top level, while the siblings carry the default
    // parent key; both must be taken as the same place.
    EXPECT_EQ(0, Manager::MakeShareableCopyName("Walls", c.category, {ItemClass, 0}, name));
    EXPECT_EQ(c.expected, name);
  }
}

TEST_F(ClxSharingManagerOps, FolderCopyTakesEverythingBelowAndOnlyTheTopIsRenamed) {
  QoInstanceKey const plans = MakeFolder("Plans");
  QoInstanceKey const floors = MakeFolder("Floors", plans);
  QoInstanceKey const walls = MakeGroup("Walls", plans, FileData("dump-w"));
  MakeGroup("Slabs", floors, FileData("dump-s"));

  ClxSharingModule::KeySet copies;
  ASSERT_EQ(0, Manager::CopyShareableFolderOrGroup(plans, copies));
  // Plans, Floors, Walls and Slabs: the set holds the key of each new item, the top one included.
  EXPECT_EQ(4u, copies.size());
  std::map<Utf8String, QoInstanceKey> const top = ChildrenByName(QoInstanceKey());
  ASSERT_TRUE(top.contains("Plans - Copy"));
  QoInstanceKey const copy = top.at("Plans - Copy");
  std::map<Utf8String, QoInstanceKey> const below = ChildrenByName(copy);
  // The map sorts by name, so its first and last entries are Floors and Walls. Neither has " -
  // Copy" added, since each lies in a new folder where its name is free.
  ASSERT_EQ((std::vector<Utf8String>{"Floors", "Walls"}),
            (std::vector<Utf8String>{below.begin()->first, below.rbegin()->first}));
  QoInstanceKey const wallsCopy = below.at("Walls");
  EXPECT_NE(walls, wallsCopy);
  // A new identity under the new folder, the same export.
  EXPECT_NE(DataIdOf(walls), DataIdOf(wallsCopy));
  // The middle part must be the new folder's guid. Had the old triple been carried over, the copy
  // would still point to the original Plans.
  EXPECT_EQ(DataIdOf(wallsCopy) + ":" + DataIdOf(copy) + ":dump-w", TripleOf(wallsCopy));
  EXPECT_EQ(StoredFile(walls), StoredFile(wallsCopy));
  ASSERT_EQ(1u, ChildrenByName(below.at("Floors")).count("Slabs"));
  // Each copied item has to be in the store too, not just in the header list.
  for (QoInstanceKey const& key : copies) EXPECT_TRUE(Stored(key)) << key.GetInstanceId();
  EXPECT_TRUE(SharingErrors().empty());
}

// Items whose parent links run in a circle, as a damaged or crafted store can
// hold them: a copy ends, and holds what lies below without the circle.
TEST_F(ClxSharingManagerOps, FolderCopyInAParentCircleEnds) {
  QoInstanceKey const plans = MakeFolder("Plans");
  QoInstanceKey const floors = MakeFolder("Floors", plans);
  MakeGroup("Slabs", floors, FileData("dump-s"));
  // Plans now lies in Floors and Floors in Plans. Only the header in memory is changed, and that
  // is where the child index is built from.
  Header(plans)->SetParentKey(floors);

  ClxSharingModule::KeySet copies;
  // A walk that followed the links without remembering where it had been would never return, so
  // the call is run under a bound.
  ASSERT_EQ(0, WithinBound<int>("the copy of a folder in a parent circle",
                                [&] { return Manager::CopyShareableFolderOrGroup(floors, copies); }));
  // The copy lies beside Floors, in Plans, and takes Slabs but not Plans again.
  std::map<Utf8String, QoInstanceKey> const beside = ChildrenByName(plans);
  ASSERT_TRUE(beside.contains("Floors - Copy"));
  std::map<Utf8String, QoInstanceKey> const below = ChildrenByName(beside.at("Floors - Copy"));
  ASSERT_EQ(1u, below.size());
  EXPECT_TRUE(below.contains("Slabs"));
  // Floors and Slabs. Plans is also a child of Floors through the circle, but it is the folder the
  // copy goes into and is not copied.
  EXPECT_EQ(2u, copies.size());
  EXPECT_TRUE(SharingErrors().empty());
}

TEST_F(ClxSharingManagerOps, GroupCopyTakesTheFileOnlyWhenItNamesItsDump) {
  Json::Value mentions;
  // The member name occurs here only inside the group's text. A search of the raw text for it
  // would find it, while a look at the JSON members does not.
  mentions["FileData"]["GroupData"] = "<Root Name=\"LastDumpId\"/>";
  struct Case {
    char const* what;
    Json::Value data;
    bool copied;
  };
  Case const cases[] = {
      {"a file with its dump id", FileData("dump-1"), true},
      {"no file", Json::Value(), false},
      {"a file that only mentions the member name", mentions, false},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case names its group differently, so no copy meets a name already taken and the
    // expected ending is plain " - Copy".
    QoInstanceKey const source = MakeGroup(c.what, {ItemClass, 0}, c.data);
    ClxSharingModule::KeySet copies;
    ASSERT_EQ(0, Manager::CopyShareableFolderOrGroup(source, copies));
    ASSERT_EQ(1u, copies.size());
    QoInstanceKey const copy = *copies.begin();
    EXPECT_EQ(Utf8String(c.what) + " - Copy", Header(copy)->GetName());
    if (c.copied) {
      EXPECT_EQ(c.data["FileData"], StoredFile(copy));
      EXPECT_EQ("dump-1", ClxSharingModule::GetLastDumpId(TripleOf(copy)));
    } else {
      // Null means the copy exists and loaded without a file; a copy absent from the store would
      // give the text "<no item>" and fail here.
      EXPECT_TRUE(StoredFile(copy).isNull());
      EXPECT_EQ("", ClxSharingModule::GetLastDumpId(TripleOf(copy)));
    }
  }
}

TEST_F(ClxSharingManagerOps, CopyOfAnotherUsersGroupIsOwnAndAtTheTop) {
  SignIn("bob");
  QoInstanceKey const folder = MakeFolder("Bob's");
  QoInstanceKey const group = MakeGroup("Bob's walls", folder, FileData("dump-b"));
  // Sharing the folder also shares the group inside it, which is how alice comes to see the group.
  Share(folder);
  ViewAs("alice");
  ASSERT_TRUE(Header(group));
  // Alice sees the group at the top level although bob keeps it in a folder, so her copy has a
  // place of her own to go.
  EXPECT_EQ(QoInstanceKey(), Header(group)->GetParentKey());
  // Read as bob, because his view has the real parent; it is compared after the copy to show that
  // the source was left alone.
  SharingHeaderPtr const before = Stored(group, "bob");

  ClxSharingModule::KeySet copies;
  ASSERT_EQ(0, Manager::CopyShareableFolderOrGroup(group, copies));
  ASSERT_EQ(1u, copies.size());
  SharingHeaderPtr const copy = Stored(*copies.begin());
  ASSERT_TRUE(copy);
  EXPECT_EQ("alice", copy->GetOwner());
  EXPECT_FALSE(copy->IsShared());
  EXPECT_EQ(QoInstanceKey(), copy->GetParentKey());
  EXPECT_EQ(FileData("dump-b")["FileData"], StoredFile(*copies.begin()));
  SharingHeaderPtr const after = Stored(group, "bob");
  EXPECT_EQ(before->GetIdTriple(), after->GetIdTriple());
  EXPECT_EQ(folder, after->GetParentKey());
}

TEST_F(ClxSharingManagerOps, CopyOfAnotherUsersFolderTakesWhatItsOwnerSharedInIt) {
  SignIn("bob");
  QoInstanceKey const folder = MakeFolder("Bob's plans");
  QoInstanceKey const inner = MakeFolder("Floors", folder);
  MakeGroup("Slabs", inner, FileData("dump-s"));
  MakeGroup("Walls", folder, FileData("dump-w"));
  Share(folder);
  // Sharing reaches what is in the folder at that moment, so this later group stays private and
  // must be missing from the copy.
  MakeGroup("Bob's private", folder);  // added unshared after the folder was shared
  ViewAs("alice");
  // The parent keys alice sees do not show that Floors lies in the folder, yet the copy below must
  // put it back there with Slabs inside.
  EXPECT_EQ(QoInstanceKey(), Header(inner)->GetParentKey());  // listed at the top for alice

  ClxSharingModule::KeySet copies;
  ASSERT_EQ(0, Manager::CopyShareableFolderOrGroup(folder, copies));
  // The folder, Floors, Slabs and Walls. A fifth key would mean that the private group had been
  // taken along.
  EXPECT_EQ(4u, copies.size());
  std::map<Utf8String, QoInstanceKey> const top = ChildrenByName(QoInstanceKey());
  ASSERT_TRUE(top.contains("Bob's plans - Copy"));
  std::map<Utf8String, QoInstanceKey> const below = ChildrenByName(top.at("Bob's plans - Copy"));
  EXPECT_EQ(2u, below.size());
  ASSERT_TRUE(below.contains("Floors") && below.contains("Walls"));
  EXPECT_EQ(FileData("dump-w")["FileData"], StoredFile(below.at("Walls")));
  EXPECT_EQ(1u, ChildrenByName(below.at("Floors")).count("Slabs"));
  // Each copy is looked up through alice's client and must belong to her, at every depth.
  for (QoInstanceKey const& key : copies) EXPECT_EQ("alice", Stored(key)->GetOwner());
}

// The tree is Plans holding Floors and Walls, with Slabs in Floors. Deleting children before their
// parent means a failure part way never leaves an item whose folder is gone.
TEST_F(ClxSharingManagerOps, DeleteTakesEverythingBelowLeavesFirstThenTheItem) {
  QoInstanceKey const plans = MakeFolder("Plans");
  QoInstanceKey const floors = MakeFolder("Floors", plans);
  QoInstanceKey const walls = MakeGroup("Walls", plans);
  QoInstanceKey const slabs = MakeGroup("Slabs", floors);
  QoInstanceKey const other = MakeGroup("Other");

  // The second deletion fails: what is left still hangs together, so the next
  // delete of the folder reaches all of it.
  CurrentSharingClient().FailWrites({.nth = 2, .only = WriteSite::StoreCommit});
  EXPECT_EQ(Manager::Failure, Manager::DeleteShareableFolderOrGroup(plans));
  EXPECT_FALSE(Header(slabs));
  EXPECT_FALSE(Stored(slabs));
  for (QoInstanceKey const& kept : {plans, floors, walls}) {
    EXPECT_TRUE(Header(kept)) << kept.GetInstanceId();
    EXPECT_TRUE(Stored(kept)) << kept.GetInstanceId();
  }
  auto const id = [](QoInstanceKey key) { return std::to_string(key.GetInstanceId()); };
  // The inner deletion logs first and the folder deletion that called it logs second. Both name
  // Floors, the item that failed, and not Plans, the one requested.
  EXPECT_EQ((std::vector<Utf8String>{
                "----- [ClxSharingManager::DeleteShareableItem] - Failed to delete sharing data for folder or group: " +
                    id(floors),
                "----- [ClxSharingManager::DeleteShareableFolderOrGroup] - Failed to delete sharing data for child "
                "folder or childgroup: " +
                    id(floors)}),
            SharingErrors());

  // Without this the injected fault would still be set up for the retry.
  CurrentSharingClient().ClearFaults();
  ASSERT_EQ(0, Manager::DeleteShareableFolderOrGroup(plans));
  for (QoInstanceKey const& gone : {plans, floors, walls}) {
    EXPECT_FALSE(Header(gone));
    EXPECT_FALSE(Stored(gone));
  }
  // An unrelated group at the top level shows that the deletion keeps to the requested folder.
  EXPECT_TRUE(Stored(other));
  EXPECT_TRUE(Header(other));
}

// The folder's state is flipped and the result is written to everything below, whatever each item
// had before. If each item were flipped by itself, the child shared in the first round would end
// up unshared while its folder became shared.
TEST_F(ClxSharingManagerOps, ShareGivesEverythingBelowTheItemsNewValue) {
  for (bool folderShared : {false, true}) {
    SCOPED_TRACE(folderShared ? "shared folder, unshared child" : "unshared folder, shared child");
    QoInstanceKey const folder = MakeFolder("Plans");
    QoInstanceKey const child = MakeGroup("Walls", folder);
    // The group two levels down shows that the new value is passed on through inner folders and
    // not just to direct children.
    QoInstanceKey const grandchild = MakeGroup("Doors", MakeFolder("Inner", folder));
    // In the first round only the child is shared beforehand, so the folder's flip must turn
    // everything on. In the second the folder is shared together with its contents, so the same
    // call must turn everything off.
    Share(folderShared ? folder : child);
    ASSERT_EQ(0, Manager::ShareShareableItem(folder));
    bool const expected = !folderShared;
    for (QoInstanceKey const& key : {folder, child, grandchild}) {
      EXPECT_EQ(expected, Header(key)->IsShared()) << key.GetInstanceId();
      EXPECT_EQ(expected, Stored(key)->IsShared()) << key.GetInstanceId();
    }
  }
}

TEST_F(ClxSharingManagerOps, RenameStoresEvenTheSameName) {
  QoInstanceKey const group = MakeGroup("Walls");
  ASSERT_EQ(0, Manager::RenameShareableItem(group, "Outer walls"));
  // The header and the store are checked separately, since a rename could reach one without the
  // other.
  EXPECT_EQ("Outer walls", Header(group)->GetName());
  EXPECT_EQ("Outer walls", Stored(group)->GetName());

  // The store is asked again: a failing write fails the unchanged rename.
  CurrentSharingClient().FailWrites({.only = WriteSite::StoreCommit});
  EXPECT_EQ(Manager::Failure, Manager::RenameShareableItem(group, "Outer walls"));
  EXPECT_EQ("Outer walls", Header(group)->GetName());
}

// Bob looks at Alice's items: shared ones he sees and may copy, but no call of
// his changes them; her unshared items he never sees.
class ClxSharingManagerAccess : public ClxSharingManagerOps {
 protected:
  // The private group sits at the top level, outside the folder, so sharing the folder does not
  // reach it. Bob is signed in last because signing in resets the headers, and the tests then
  // start from his view.
  void SetUp() override {
    ClxSharingManagerOps::SetUp();
    folder = MakeFolder("Alice's plans");
    group = MakeGroup("Alice's walls", folder, FileData("dump-a"));
    hidden = MakeGroup("Alice's private", {ItemClass, 0}, FileData("dump-p"));
    Share(folder);
    ViewAs("bob");
  }
  // Keys stay valid across a change of user, unlike headers, so bob's calls can name alice's
  // items, even the one he is not shown.
  QoInstanceKey folder, group, hidden;
};

TEST_F(ClxSharingManagerAccess, UnsharedItemsOfOthersAreNeverListed) {
  EXPECT_TRUE(Header(folder));
  EXPECT_TRUE(Header(group));
  EXPECT_FALSE(Header(hidden));
  // The JSON list is searched by name as well, so the item cannot slip through under another key.
  for (Json::Value const& entry : Module().GetHeadersJson()) EXPECT_NE("Alice's private", entry["Name"].asString());
  Json::Value out;
  // Knowing the key is not enough: a direct request for the file is refused too.
  EXPECT_EQ(Manager::Failure, Manager::GetShareableItemFile(hidden, out));
}

TEST_F(ClxSharingManagerAccess, ChangesToAnotherUsersItemsAreRefusedAndChangeNothing) {
  auto const id = [](QoInstanceKey key) { return std::to_string(key.GetInstanceId()); };
  // Saving the header and saving the file log differently: rename and share end in "sharing
  // information", the file update in "sharing data".
  Utf8String const persistHeader =
      "----- [ClxSharingManager::PersistShareableItem] - Failed to save sharing information for folder or group.";
  struct Case {
    char const* what;
    std::function<int()> call;
    std::vector<Utf8String> lines;
  };
  // The share call counts as unsharing because the folder is already shared. Deleting the folder
  // fails on the folder itself and not on a child, since bob sees the group at the top level and
  // his view of the folder is empty.
  std::vector<Case> const cases = {
      {"rename",
       [&] { return Manager::RenameShareableItem(group, "Bob's now"); },
       {persistHeader,
        "----- [ClxSharingManager::RenameShareableItem] - Failed to save sharing data for folder or group: Bob's now"}},
      {"unshare",
       [&] { return Manager::ShareShareableItem(folder); },
       {persistHeader,
        "----- [ClxSharingManager::ShareShareableItem] - Failed to save sharing data for folder or group: " +
            id(folder)}},
      {"delete a folder",
       [&] { return Manager::DeleteShareableFolderOrGroup(folder); },
       {"----- [ClxSharingManager::DeleteShareableItem] - Failed to delete sharing data for folder or group: " +
            id(folder),
        "----- [ClxSharingManager::DeleteShareableFolderOrGroup] - Failed to delete sharing data for folder or "
        "group: " +
            id(folder)}},
      {"delete a group",
       [&] { return Manager::DeleteShareableFolderOrGroup(group); },
       {"----- [ClxSharingManager::DeleteShareableItem] - Failed to delete sharing data for folder or group: " +
            id(group),
        "----- [ClxSharingManager::DeleteShareableFolderOrGroup] - Failed to delete sharing data for folder or "
        "group: " +
            id(group)}},
      {"overwrite the file",
       [&] { return Manager::UpdateShareableItemFile(group, FileData("dump-bob")); },
       {"----- [ClxSharingManager::PersistShareableItem] - Failed to save sharing data for folder or group.",
        "----- [ClxSharingManager::UpdateShareableItemFile] - Failed to save sharing data for folder or group: " +
            id(group)}},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    m_log->Clear();
    std::string const store = DumpStore();
    Json::Value const headers = Module().GetHeadersJson();
    EXPECT_EQ(Manager::Failure, c.call());
    EXPECT_EQ(c.lines, SharingErrors());
    EXPECT_EQ(store, DumpStore());
    // The refused rename and share must also leave the headers in memory with their old name and
    // state, or bob would see a change that was never stored.
    EXPECT_EQ(headers, Module().GetHeadersJson());
  }
  // Alice's own view still holds everything as she left it.
  ViewAs("alice");
  EXPECT_EQ("Alice's walls", Header(group)->GetName());
  EXPECT_TRUE(Header(folder)->IsShared());
  EXPECT_EQ("dump-a", ClxSharingModule::GetLastDumpId(Header(group)->GetIdTriple()));
}

TEST_F(ClxSharingManagerOps, ItemIdsThatNameNothingFail) {
  QoInstanceKey const none{ItemClass, 424242};
  struct Case {
    char const* what;
    std::function<int()> call;
    char const* line;
  };
  // The cases share these two results, so the checks after the loop cover all the calls at once.
  ClxSharingModule::KeySet keys;
  Json::Value out;
  std::vector<Case> const cases = {
      {"copy", [&] { return Manager::CopyShareableFolderOrGroup(none, keys); },
       "----- [ClxSharingManager::CopyShareableFolderOrGroup] - Failed to get sharing data for folder or group: "
       "424242"},
      {"delete", [&] { return Manager::DeleteShareableFolderOrGroup(none); },
       "----- [ClxSharingManager::DeleteShareableFolderOrGroup] - Failed to delete sharing data for folder or group: "
       "424242"},
      {"delete the top level",
       [&] {
         // This is how requests name the top level. It must be refused as an item that does not
         // exist and not be taken as a request to delete everything in it.
         return Manager::DeleteShareableFolderOrGroup({ItemClass, 0});
       },
       "----- [ClxSharingManager::DeleteShareableFolderOrGroup] - Failed to delete sharing data for folder or group: "
       "0"},
      {"rename", [&] { return Manager::RenameShareableItem(none, "x"); },
       "----- [ClxSharingManager::RenameShareableItem] - Failed to get sharing data for folder or group: x"},
      {"share", [&] { return Manager::ShareShareableItem(none); },
       "----- [ClxSharingManager::ShareShareableItem] - Failed to get sharing data for folder or group: 424242"},
      {"read the file", [&] { return Manager::GetShareableItemFile(none, out); },
       "----- [ClxSharingManager::GetShareableItemFile] - Failed to get sharing data for folder or group: 424242"},
      {"write the file", [&] { return Manager::UpdateShareableItemFile(none, FileData("d")); },
       "----- [ClxSharingManager::UpdateShareableItemFile] - Failed to get sharing data for folder or group: "
       "424242"},
  };
  // Gives the store and the top level something to lose, so the checks after the loop mean more
  // than that nothing was there.
  QoInstanceKey const present = MakeGroup("present");
  std::string const store = DumpStore();
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    m_log->Clear();
    EXPECT_EQ(Manager::Failure, c.call());
    ASSERT_FALSE(SharingErrors().empty());
    // Only the last line is compared, because inner calls may log lines of their own before it.
    EXPECT_EQ(c.line, SharingErrors().back());
  }
  EXPECT_EQ(store, DumpStore());
  EXPECT_TRUE(Header(present));
  EXPECT_TRUE(keys.empty());
  // Just the file is required to be absent; the object id may already have been filled in.
  EXPECT_FALSE(out.isMember("FileData"));
}

TEST_F(ClxSharingManagerOps, FileOfANeverExportedGroupIsRefusedAfterItsObjectId) {
  auto local = std::make_shared<Tamsync::SharingHeader>("", Manager().module);
  // Class id 0 in place of the item class, an empty owner and a header that exists only in the
  // module make this a group the store knows nothing of.
  local->SetKey({0, 291});
  local->SetCategory("Group");
  local->SetIdTriple("123:");
  Module().InsertHeader(local);
  Json::Value out;
  EXPECT_EQ(Manager::Failure, Manager::GetShareableItemFile({0, 291}, out));
  // The id is filled in before the refusal, so a caller can still tell which group the failed
  // answer is about.
  EXPECT_EQ(291u, out["ObjectId"].asUInt64());
  EXPECT_FALSE(out.isMember("FileData"));
  EXPECT_EQ((std::vector<Utf8String>{
                "----- [ClxSharingManager::GetShareableItemFile] - Requested group is not a shared group: 291"}),
            SharingErrors());
}

TEST_F(ClxSharingManagerOps, FileWrittenAndReadBackWithItsDumpId) {
  QoInstanceKey const group = MakeGroup("Walls", {ItemClass, 0}, FileData("dump-1"));
  Utf8String const dataId = DataIdOf(group);
  ASSERT_EQ(0, Manager::UpdateShareableItemFile(group, FileData("dump-2")));
  // The item keeps its guid and only the last part changes. The middle stays empty because the
  // group is at the top level, hence the two colons together.
  EXPECT_EQ(dataId + "::dump-2", TripleOf(group));
  // The triple and the file must be stored together, or a new client would see the old dump id
  // beside the new file.
  EXPECT_EQ(TripleOf(group), Stored(group)->GetIdTriple());

  Json::Value out;
  ASSERT_EQ(0, Manager::GetShareableItemFile(group, out));
  EXPECT_EQ(group.GetInstanceId(), out["ObjectId"].asUInt64());
  EXPECT_EQ(FileData("dump-2")["FileData"], out["FileData"]);
  EXPECT_TRUE(SharingErrors().empty());
}

// Validation has two steps with a line for each. An object without FileData logs both lines, while
// a FileData that is there but unusable logs only the second.
TEST_F(ClxSharingManagerOps, BadFileDataIsRefusedAndTheItemKeepsItsFile) {
  Utf8String const first = "----- [ClxSharingManager::UpdateShareableItemFile] - Validation failed:)";
  Utf8String const second = "----- [ClxSharingManager::UpdateShareableItemFile] - Second validation failed:)";
  // Starts from valid data and spoils one member: a null value removes it, any other value
  // replaces it.
  auto fileWith = [](char const* member, Json::Value value) {
    Json::Value data = FileData("dump-x");
    if (value.isNull())
      data["FileData"].removeMember(member);
    else
      data["FileData"][member] = value;
    return data;
  };
  struct Case {
    char const* what;
    Json::Value data;
    std::vector<Utf8String> lines;
  };
  Json::Value notAnObject;
  notAnObject["FileData"] = "<Root/>";
  std::vector<Case> const cases = {
      {"no FileData", Json::Value(Json::objectValue), {first, second}},
      {"FileData is text", notAnObject, {second}},
      {"no LastDumpId", fileWith("LastDumpId", Json::Value()), {second}},
      {"no GroupData", fileWith("GroupData", Json::Value()), {second}},
      {"an empty LastDumpId", fileWith("LastDumpId", ""), {second}},
      {"a LastDumpId that would split the triple", fileWith("LastDumpId", "a:b"), {second}},
      {"a LastDumpId that is no text", fileWith("LastDumpId", 7), {second}},
  };
  QoInstanceKey const group = MakeGroup("Walls", {ItemClass, 0}, FileData("dump-1"));
  Utf8String const triple = TripleOf(group);
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    m_log->Clear();
    std::string const store = DumpStore();
    EXPECT_EQ(Manager::Failure, Manager::UpdateShareableItemFile(group, c.data));
    EXPECT_EQ(c.lines, SharingErrors());
    EXPECT_EQ(store, DumpStore());
    // The triple carries the dump id, so it must not move ahead of a file that was refused.
    EXPECT_EQ(triple, TripleOf(group));
  }
  EXPECT_EQ(FileData("dump-1")["FileData"], StoredFile(group));
}

TEST_F(ClxSharingManagerOps, StaleParentOfOwnItemIsFoundAgainByItsDataId) {
  QoInstanceKey const folder = MakeFolder("Plans");
  QoInstanceKey const group = MakeGroup("Walls", folder);
  QoInstanceKey const top = MakeGroup("Top");
  // An item whose parent link went stale, as after its folder got a new key.
  SharingHeaderPtr const walls = Header(group);
  walls->SetParentKey({ItemClass, 777777});
  // Persisting puts the bad key into the store, so the later load has to deal with it. The triple
  // still names the guid of Plans in its middle part, and that is what the repair goes by.
  ASSERT_EQ(0, Manager::PersistShareableItem(walls));
  // One whose triple names itself as parent, as a damaged store may hold.
  QoInstanceKey const selfish = MakeFolder("Selfish");
  SharingHeaderPtr const s = Header(selfish);
  Utf8String const dataId = ClxSharingModule::GetDataId(s->GetIdTriple());
  // The middle part now equals the item's own guid. Following it would make the folder its own
  // parent, so the load must leave the stale key as it is.
  s->SetIdTriple(dataId + ":" + dataId + ":");
  s->SetParentKey({ItemClass, 888888});
  ASSERT_EQ(0, Manager::PersistShareableItem(s));
  // Bob's shared item in his own folder is listed at the top and left alone.
  SignIn("bob");
  QoInstanceKey const bobsFolder = MakeFolder("Bob's");
  QoInstanceKey const bobs = MakeGroup("Bob's", bobsFolder);
  Share(bobsFolder);

  ViewAs("alice");
  // The headers are looked up again here because those held from before belong to the earlier
  // sign-in. Key 777777 names nothing, so the folder is found through the triple.
  EXPECT_EQ(folder, Header(group)->GetParentKey());
  // The repaired key is written back to the store and not just corrected in the list.
  EXPECT_EQ(folder, Stored(group)->GetParentKey());
  EXPECT_EQ(QoInstanceKey(ItemClass, 888888), Header(selfish)->GetParentKey());
  EXPECT_EQ(QoInstanceKey(), Header(top)->GetParentKey());
  EXPECT_EQ(QoInstanceKey(), Header(bobs)->GetParentKey());
  // Alice's load shows this item at the top but must not store that, or bob would find it moved
  // out of his folder.
  EXPECT_EQ(bobsFolder, Stored(bobs, "bob")->GetParentKey());
  EXPECT_TRUE(SharingErrors().empty());
}

}  // namespace
