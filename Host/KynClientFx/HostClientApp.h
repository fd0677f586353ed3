// The reference host's application framework: what the library reads through
// KynClientApp and its neighbours (the open project, the message hub, the UI
// state, the selection, the screens, the scene of the views), owned by one
// object. The host application (Host/Application) makes one; while it lives it
// is the current one, and the static accessors the library calls answer its
// parts. Applications end in the reverse order of their making.
#pragma once

#include <map>
#include <memory>

#include "Clustrel/host/KynClientApp.h"
#include "Host/KynClientFx/CurrentInstance.h"
#include "Host/KynClientFx/HostConfigurableUi.h"
#include "Host/KynClientFx/HostProject.h"
#include "Host/KynClientFx/HostUiState.h"
#include "Host/KynClientFx/HostVisibilityAdapter.h"
#include "Host/KynClientFx/MessageHub.h"
#include "Host/KynClientFx/SelectionRegistry.h"

class HostClientApp final : public KynClientApp {
 public:
  // Becomes the current one: no project, an empty hub, UI state and scene,
  // the screens closed.
  HostClientApp();
  // Closes the project first; the one current before becomes current again.
  ~HostClientApp();
  HostClientApp(HostClientApp const&) = delete;
  HostClientApp& operator=(HostClientApp const&) = delete;

  // The current one; a process without one stops here with a message.
  static HostClientApp& App();

  MessageHub& Hub() { return m_messageHub; }
  HostUiState& UiState() { return m_uiState; }
  HostVisibilityAdapter& Visibility() { return m_visibility; }
  HostScreens& Screens() { return m_screens; }

  // The open project's scope; null when none is open.
  HostProject* OpenedProject() const { return m_opened.get(); }
  // Makes project the open project, borrowed: the caller keeps it open until
  // it is closed here. Closes the one open before; null just closes.
  void SetProject(KynDb* project);
  // Opens db as the project, owned by its scope; closes the one open before.
  HostProject& OpenProject(std::unique_ptr<SqliteDb> db);
  // Ends the open project's scope; nothing when none is open.
  void CloseProject();
  // Ends the open project's scope and answers the database it owned, still open
  // (HostProject::Release); null when none or a borrowed one was open.
  std::unique_ptr<SqliteDb> CloseProjectKeepingDb();

  // The selection of the open project or of another database (made on first
  // use), and the one used while no project is open.
  HostSelection& SelectionOf(KynDb& db);
  HostSelection& NoProjectSelection() { return m_noProjectSelection; }
  // A new, empty selection for db from now on.
  void ForgetSelection(KynDb& db);

 private:
  CurrentInstance<HostClientApp> m_current{*this};   // first: current until every part has ended
  MessageHub m_messageHub;
  HostUiState m_uiState;
  HostVisibilityAdapter m_visibility;
  HostScreens m_screens;
  HostSelection m_noProjectSelection;
  // Databases that are not the open project may have a selection too.
  std::map<KynDb const*, std::unique_ptr<HostSelection>> m_otherSelections;
  std::unique_ptr<HostProject> m_opened;   // last: it clears the scene when it ends
};
