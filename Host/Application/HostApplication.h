// The reference host application: the one owner of what the host keeps while it
// runs — the application framework (message hub, UI state, scene of the views,
// screens, the open project with its selection), the sharing client, the
// presentation engine and the signed-in user. Making one makes it the current
// application: the static accessors the library calls (KynClientApp::App(),
// SharingClient::GetInstance(), IQoPresentationManager::GetManager(), ...)
// answer its parts until it ends. Applications end in the reverse order of
// their making; one made after another has ended starts from nothing.
#pragma once

#include <atomic>
#include <memory>

#include "Clustrel/host/QoPresentation.h"
#include "Host/KynClientFx/HostClientApp.h"
#include "Host/Tamsync/HostSharingClient.h"

struct HostApplicationOptions {
  Utf8String userId;         // the signed-in user; empty: nobody
  Utf8String sharingStore;   // the item store's directory or server URL; empty: none, every sharing call fails
  // A sharing client of another kind, used instead of the SQLite store's; it is
  // configured for sharingStore and userId like that one.
  std::unique_ptr<Tamsync::HostSharingClient> sharingClient;
};

class HostApplication {
 public:
  explicit HostApplication(HostApplicationOptions options = {});
  // Closes the open project; the application current before becomes current again.
  ~HostApplication();
  HostApplication(HostApplication const&) = delete;
  HostApplication& operator=(HostApplication const&) = delete;

  // The current application; a process without one stops here with a message.
  static HostApplication& Current();

  HostClientApp& Framework() { return m_framework; }
  MessageHub& Hub() { return m_framework.Hub(); }
  HostUiState& UiState() { return m_framework.UiState(); }
  HostVisibilityAdapter& Visibility() { return m_framework.Visibility(); }
  HostScreens& Screens() { return m_framework.Screens(); }
  Tamsync::HostSharingClient& Sharing() { return *m_sharing; }
  RulesDrivenQoPresentationManager& Presentation() { return *m_presentation; }

  // Whether the engine draws now (IQoPresentationManager::IsActive): the
  // library asks for invalidations only while it does. True at the start.
  bool IsPresentationActive() const { return m_presentationActive.load(); }
  void SetPresentationActive(bool active) { m_presentationActive.store(active); }

  // The signed-in user, written here only: the UI state value
  // "VarnexConnect_UserId" and the sharing client's user. The store directory
  // is taken as it is (empty: none).
  void ConfigureSharing(Utf8String const& storeDirectory, Utf8String const& userId);
  Utf8String UserId() const { return m_sharing->GetSettings().userId; }

  // The open project's scope (HostClientApp): null when none is open.
  HostProject* Project() const { return m_framework.OpenedProject(); }
  HostProject& OpenProject(std::unique_ptr<SqliteDb> db) { return m_framework.OpenProject(std::move(db)); }
  void CloseProject() { m_framework.CloseProject(); }
  std::unique_ptr<SqliteDb> CloseProjectKeepingDb() { return m_framework.CloseProjectKeepingDb(); }

 private:
  HostClientApp m_framework;   // first: the parts below may reach it while they end
  CurrentInstance<HostApplication> m_current{*this};
  std::unique_ptr<Tamsync::HostSharingClient> m_sharing;
  std::unique_ptr<RulesDrivenQoPresentationManager> m_presentation;
  std::atomic<bool> m_presentationActive{true};
};
