// The reference host's application framework object and the accessors that
// answer the current one.
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "Host/KynClientFx/HostClientApp.h"

namespace {

// Read by the threads of the host's modules (the sharing worker, the CPU pool);
// written only when an application begins or ends.
std::atomic<HostClientApp*> g_current{nullptr};

}  // namespace

HostClientApp::HostClientApp() : m_previous(g_current.load()) {
  m_hub = &m_messageHub;
  g_current.store(this);
}

HostClientApp::~HostClientApp() {
  CloseProject();
  if (g_current.load() != this) {
    std::fprintf(stderr, "HostClientApp: applications must end in the reverse order of their making\n");
    std::abort();
  }
  g_current.store(m_previous);
}

HostClientApp& HostClientApp::App() {
  HostClientApp* current = g_current.load();
  if (!current) {
    std::fprintf(stderr, "HostClientApp: no host application is running\n");
    std::abort();
  }
  return *current;
}

KynClientApp& KynClientApp::App() { return HostClientApp::App(); }

void HostClientApp::SetProject(KynDb* project) {
  if (project && m_opened && &m_opened->Db() == project) return;
  CloseProject();
  if (!project) return;
  std::unique_ptr<HostSelection> selection;
  auto const known = m_otherSelections.find(project);
  if (known != m_otherSelections.end()) {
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
