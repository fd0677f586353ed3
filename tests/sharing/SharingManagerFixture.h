// A signed-in user of the test host's sharing client on a temporary item store,
// with the sharing manager started over it and a reference project open: what
// the sharing module, manager and lifecycle tests arrange around their calls.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Clustrel/sharing/ClxSharingManager.h"
#include "Host/Application/HostApplication.h"
#include "sharinghost/SharingFixture.h"
#include "support/ProjectFixture.h"

class SharingManagerFixture : public ProjectFixture {
 protected:
  static constexpr KynClassId ItemClass = Tamsync::LocalSharingClient::ITEM_CLASS_ID;

  void SetUp() override;
  void TearDown() override;

  Utf8String StorePath() const { return m_dir.Sub("store"); }
  // Points the process-wide client at storePath (default: StorePath()) for user;
  // the client resets the module's headers.
  void SignIn(Utf8String const& user, Utf8String const& storePath = "", int busyTimeoutMs = 5000);
  // SignIn, then the user's view of the cache loaded into the module.
  void ViewAs(Utf8String const& user);

  ClxSharingManager& Manager() { return *ClxSharingManager::GetSharedPointer(); }
  ClxSharingModule& Module() { return *Manager().module; }
  Tamsync::SharingHeaderPtr Header(QoInstanceKey key) { return Module().GetHeader(key); }

  // Items made through the manager; parent (ItemClass, 0) is the top level as
  // requests name it. Fail the test when the manager refuses.
  QoInstanceKey MakeFolder(Utf8String const& name, QoInstanceKey parent = {ItemClass, 0});
  QoInstanceKey MakeGroup(Utf8String const& name, QoInstanceKey parent = {ItemClass, 0},
                          Json::Value const& data = Json::Value());
  void Share(QoInstanceKey key);
  // {"FileData": {"GroupData": "<Root/>", "LastDumpId": dumpId}}
  static Json::Value FileData(Utf8String const& dumpId);

  // Every row of every table of the item store file, as text.
  std::string DumpStore() const;
  // Every row of every table of user's cache file, as text.
  std::string DumpCache(Utf8String const& user = "alice") const;
  // The error lines written to the sharing manager's logger, in order.
  std::vector<Utf8String> SharingErrors() const;
  std::vector<Utf8String> MessagesSent(char const* type) const;

  // A second project file with the reference content (the other user's, or the
  // next one opened); not made the host's project.
  std::unique_ptr<SqliteDb> MakeProject(std::string const& suffix);

  sharingtest::TempDir m_dir;
  std::vector<std::string> m_extraProjects;
};
