// The sharing manager fixture: signing users in and out of the process-wide
// client, items made through the manager, and dumps of the item store and caches.
#include "sharing/SharingManagerFixture.h"

#include <sqlite3.h>

#include <cstdio>
#include <filesystem>

#include "Clustrel/dispatch/ClxJsonReaders.h"
#include "Clustrel/host/UiState.h"
#include "Host/KynClientFx/MessageHub.h"
#include "Host/Tamsync/ItemCache.h"
#include "Host/Tamsync/SqliteItemStore.h"
#include "support/StoreState.h"

// Puts a signed-in user, a running sharing manager and a reference project around each test, and
// takes them down again. The client and the manager are process-wide, so SetUp clears what an
// earlier test left, signs alice in and only then starts the manager. The Make helpers and Share
// go through the manager's own calls and record a test failure when one is refused. The Dump
// helpers read the database files directly, so tests can compare stored state without asking the
// client.
void SharingManagerFixture::SetUp() {
  ProjectFixture::SetUp();
  ClxSharingManager::Uninitialize();  // a known registration state, whatever ran before
  // A test that starts twice without a stop leaves its first module with the client.
  for (auto const& module : CurrentSharingClient().RegisteredModules())
    CurrentSharingClient().UnregisterSharingModule(module);
  HostHub().ClearSent();
  SignIn("alice");
  ClxSharingManager::Initialize(true);
}

// Undoes SetUp back to front: the manager stops while the client still has its store, and the base
// fixture goes last.
void SharingManagerFixture::TearDown() {
  ClxSharingManager::Uninitialize();
  CurrentSharingClient().Configure(Tamsync::SharingSettings{});
  KynClientFxCommon::AbstractUiState().SetValue("VarnexConnect_UserId", Json::Value());
  // SQLite can leave these side files beside a database, and a stale one must not meet a later
  // file of the same name.
  for (std::string const& path : m_extraProjects)
    for (char const* suffix : {"", "-wal", "-shm", "-journal"}) std::remove((path + suffix).c_str());
  ProjectFixture::TearDown();
}

void SharingManagerFixture::SignIn(Utf8String const& user, Utf8String const& storePath, int busyTimeoutMs) {
  // The UI state and the client settings must name the same user, so both change here together.
  KynClientFxCommon::AbstractUiState().SetValue("VarnexConnect_UserId", Json::Value(user));
  CurrentSharingClient().Configure(
      Tamsync::DirectorySettings(storePath.empty() ? StorePath() : storePath, user, busyTimeoutMs));
}

void SharingManagerFixture::ViewAs(Utf8String const& user) {
  SignIn(user);
  // The assertion returns only from this helper; the calling test runs on.
  ASSERT_EQ(0, ClxSharingManager::LoadCachedItems());
}

// After a refusal the test continues with a default key, which is also how the top level is
// stored.
QoInstanceKey SharingManagerFixture::MakeFolder(Utf8String const& name, QoInstanceKey parent) {
  QoInstanceKey key;
  EXPECT_EQ(0, ClxSharingManager::CreateShareableFolder(name, parent, &key)) << name;
  return key;
}

QoInstanceKey SharingManagerFixture::MakeGroup(Utf8String const& name, QoInstanceKey parent, Json::Value const& data) {
  QoInstanceKey key;
  EXPECT_EQ(0, ClxSharingManager::CreateShareableItem("Group", name, parent, data, &key)) << name;
  return key;
}

// The manager's call flips the state, so sharing a shared item a second time unshares it.
void SharingManagerFixture::Share(QoInstanceKey key) { EXPECT_EQ(0, ClxSharingManager::ShareShareableItem(key)); }

Json::Value SharingManagerFixture::FileData(Utf8String const& dumpId) {
  Json::Value data;
  data["FileData"]["GroupData"] = "<Root/>";
  data["FileData"]["LastDumpId"] = dumpId;
  return data;
}

std::string SharingManagerFixture::DumpStore() const {
  return DumpDatabaseFile((std::filesystem::path(StorePath()) / Tamsync::SqliteItemStore::FILE_NAME).string());
}

std::string SharingManagerFixture::DumpCache(Utf8String const& user) const {
  return DumpDatabaseFile((std::filesystem::path(StorePath()) / Tamsync::ItemCache::FileNameFor(user).c_str()).string());
}

std::vector<Utf8String> SharingManagerFixture::SharingErrors() const {
  std::vector<Utf8String> lines;
  for (HostLogging::Line const& line : m_log->Lines())
    if (line.logger == "Tarnwell.ClxSharing" && line.severity == NativeSeverity::LOG_ERROR) lines.push_back(line.text);
  return lines;
}

std::vector<Utf8String> SharingManagerFixture::MessagesSent(char const* type) const {
  std::vector<Utf8String> bodies;
  for (auto const& [sentType, body] : HostHub().Sent())
    if (sentType == type) bodies.push_back(ClxJson::ToCompactText(body));
  return bodies;
}

std::unique_ptr<SqliteDb> SharingManagerFixture::MakeProject(std::string const& suffix) {
  std::string const path = m_path + "-" + suffix;
  for (char const* end : {"", "-wal", "-shm", "-journal"}) std::remove((path + end).c_str());
  // Noted before the file is created, so that TearDown also removes one left by a failed creation.
  m_extraProjects.push_back(path);
  KynDbStatus status = 0;
  std::unique_ptr<SqliteDb> db =
      SqliteDb::Create(path.c_str(), ReferenceProjectGuid(ReferenceProjectOptions{}), &status);
  EXPECT_TRUE(db) << "status " << status;
  if (db) BuildReferenceProject(*db, ReferenceProjectOptions{});
  return db;
}
