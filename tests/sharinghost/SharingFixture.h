// Helpers of the sharing client tests: a temporary store directory, a module that
// counts the client's callbacks, and one user's client with blocking calls.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>

#include "Host/Tamsync/LocalSharingClient.h"

namespace sharingtest {

using Tamsync::SharingHeaderPtr;

// A directory that is removed with everything in it when the test ends.
class TempDir {
 public:
  TempDir() {
    // An array and not a pointer to a literal, because mkdtemp writes the chosen name over the
    // X's. It also creates the directory.
    char pattern[] = "/tmp/clx-sharing-XXXXXX";
    char* made = mkdtemp(pattern);
    m_path = made ? made : "";
  }
  ~TempDir() {
    // The overloads that take an error code do not throw on file system errors, which matters
    // inside a destructor.
    std::error_code ec;
    // Gives the owner access again in case a test took it away; otherwise the contents could not
    // be removed. Only the top directory is changed.
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(m_path, ec);
  }
  std::filesystem::path const& Path() const { return m_path; }
  // Only joins the path and creates nothing, so a test can pass a store directory that does not
  // exist yet.
  Utf8String Sub(char const* name) const { return (m_path / name).string(); }

 private:
  std::filesystem::path m_path;
};

// Counts the client's two callbacks so that tests can compare the numbers before and after a call.
// A reset is also passed on to the base class, so its own handling still takes place.
class CountingModule : public Tamsync::SharingModuleBase {
 public:
  CountingModule() : SharingModuleBase("Clustrel", 1, 2) {}
  void OnSyncOccurred() override { ++syncs; }
  void ResetHeaders() override {
    ++resets;
    SharingModuleBase::ResetHeaders();
  }
  int syncs = 0;
  int resets = 0;
};

// One user's client on a store directory, with its module registered.
class UserClient {
 public:
  UserClient(Utf8String const& storeDirectory, Utf8String const& user, int busyTimeoutMs = 5000)
      : UserClient(Tamsync::DirectorySettings(storeDirectory, user, busyTimeoutMs)) {}
  // The client is declared last, so it is built after the module and destroyed before it.
  // Registration follows construction, so both counters start at zero.
  explicit UserClient(Tamsync::SharingSettings const& settings)
      : user(settings.userId), module(std::make_shared<CountingModule>()), client(settings) {
    client.RegisterSharingModule(module);
  }

  SharingHeaderPtr NewHeader(Utf8String const& name, char const* category = "Group", bool shared = false,
                             QoInstanceKey parent = {}) const {
    auto header = std::make_shared<Tamsync::SharingHeader>(user, module);
    header->SetName(name);
    header->SetCategory(category);
    header->SetIsShared(shared);
    header->SetParentKey(parent);
    // The guid and triple follow from the name: "Walls" gives "guid-Walls" and "guid-Walls::".
    header->SetItemGuid("guid-" + name);
    header->SetIdTriple("guid-" + name + "::");
    return header;
  }
  // A header naming an existing key, as a caller that only knows the key makes it.
  SharingHeaderPtr HeaderFor(QoInstanceKey key, Utf8String const& name = "renamed", bool shared = false) const {
    // All fields but the key are new. Passing such a header to Update therefore also renames the
    // item, unshares it unless told otherwise, and clears its parent.
    auto header = NewHeader(name, "Group", shared);
    header->SetKey(key);
    return header;
  }

  Tamsync::SharingResult Create(SharingHeaderPtr const& header, Json::Value const& file = Json::Value()) {
    return client.CreateItem(header, file).GetResult();
  }
  // Creates an item and answers its key; (0, 0) when it failed.
  QoInstanceKey Make(Utf8String const& name, bool shared, Json::Value const& file = Json::Value()) {
    auto header = NewHeader(name, "Group", shared);
    // The client writes the assigned key into the header during the create, so it is read only
    // after success.
    return Create(header, file).success ? header->GetKey() : QoInstanceKey();
  }
  // Leaves the stored file alone, whereas UpdateWithFile with a null value removes it.
  Tamsync::SharingResult Update(SharingHeaderPtr const& header) { return client.UpdateItem(header).GetResult(); }
  Tamsync::SharingResult UpdateWithFile(SharingHeaderPtr const& header, Json::Value const& file) {
    return client.UpdateItem(header, file).GetResult();
  }
  Tamsync::SharingResult Delete(SharingHeaderPtr const& header) { return client.DeleteItem(header).GetResult(); }
  Tamsync::SharingResult LoadFile(SharingHeaderPtr const& header) { return client.GetCachedFile(header).GetResult(); }

  std::vector<SharingHeaderPtr> List(Utf8String const& category = "", Utf8String const& owner = "") {
    auto task = client.GetCachedItems(module, category, owner);
    auto const& result = task.GetResult();
    // An EXPECT, because gtest's ASSERT macros return without a value and cannot be used in a
    // function that returns a list.
    EXPECT_TRUE(result.success) << result.error;
    return result.items ? *result.items : std::vector<SharingHeaderPtr>();
  }
  std::set<Utf8String> Names(Utf8String const& category = "") {
    std::set<Utf8String> names;
    for (auto const& header : List(category)) names.insert(header->GetName());
    return names;
  }
  SharingHeaderPtr Find(QoInstanceKey key) {
    // Searches the cached listing, so another user's item is found only after a sync; otherwise
    // the answer is null.
    for (auto const& header : List())
      if (header->GetKey() == key) return header;
    return nullptr;
  }

  Utf8String user;
  std::shared_ptr<CountingModule> module;
  Tamsync::LocalSharingClient client;
};

}  // namespace sharingtest
