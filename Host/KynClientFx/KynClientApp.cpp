// The reference host's application framework object and the accessors that
// answer the current one.
#include "Host/KynClientFx/HostClientApp.h"

// Keeps at most one project open and gives the library its database through m_project and its
// selection through the project scope. Opening a project by either way first closes the one
// before, which clears the shared scene. Selections of other databases wait in a map keyed by
// address.
HostClientApp::HostClientApp() { m_hub = &m_messageHub; }

HostClientApp::~HostClientApp() { CloseProject(); }

HostClientApp& HostClientApp::App() { return CurrentInstance<HostClientApp>::Get(); }

KynClientApp& KynClientApp::App() { return HostClientApp::App(); }

void HostClientApp::SetProject(KynDb* project) {
  // Setting the same project again must not close it, as that would drop its selection and the
  // scene.
  if (project && m_opened && &m_opened->Db() == project) return;
  CloseProject();
  if (!project) return;
  std::unique_ptr<HostSelection> selection;
  auto const known = m_otherSelections.find(project);
  if (known != m_otherSelections.end()) {
    // A selection made before the project opened moves into its scope, and from then on ends with
    // it.
    selection = std::move(known->second);
    m_otherSelections.erase(known);
  }
  m_opened = std::make_unique<HostProject>(*project, m_visibility, std::move(selection));
  m_project = project;
}

HostProject& HostClientApp::OpenProject(std::unique_ptr<SqliteDb> db) {
  CloseProject();
  m_opened = std::make_unique<HostProject>(std::move(db), m_visibility);
  m_project = &m_opened->Db();
  return *m_opened;
}

void HostClientApp::CloseProject() {
  m_project = nullptr;
  m_opened.reset();
}

std::unique_ptr<SqliteDb> HostClientApp::CloseProjectKeepingDb() {
  // Released before the close, so the ending scope no longer owns the database and leaves it open.
  std::unique_ptr<SqliteDb> db = m_opened ? m_opened->Release() : nullptr;
  CloseProject();
  return db;
}

HostSelection& HostClientApp::SelectionOf(KynDb& db) {
  if (m_opened && &m_opened->Db() == &db) return m_opened->Selection();
  std::unique_ptr<HostSelection>& selection = m_otherSelections[&db];
  if (!selection) selection = std::make_unique<HostSelection>();
  return *selection;
}

void HostClientApp::ForgetSelection(KynDb& db) {
  if (m_opened && &m_opened->Db() == &db) return m_opened->ForgetSelection();
  m_otherSelections.erase(&db);
}
