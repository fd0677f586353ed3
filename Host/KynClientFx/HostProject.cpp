// Opening and closing the host's project scope.
#include "Host/KynClientFx/HostProject.h"

// Ties a project's selection, the views' scene and, when owned, the database to one scope, whose
// end clears the scene and abandons unsaved changes.
HostProject::HostProject(KynDb& db, HostVisibilityAdapter& views, std::unique_ptr<HostSelection> selection)
    : m_db(db), m_views(views), m_selection(selection ? std::move(selection) : std::make_unique<HostSelection>()) {}

// db must not be null. m_owned is declared before m_db, so the database has already moved in when
// the reference is bound to it.
HostProject::HostProject(std::unique_ptr<SqliteDb> db, HostVisibilityAdapter& views)
    : m_owned(std::move(db)), m_db(*m_owned), m_views(views), m_selection(std::make_unique<HostSelection>()) {}

std::unique_ptr<SqliteDb> HostProject::Release() {
  if (m_owned) m_owned->AbandonChanges();
  return std::move(m_owned);
}

HostProject::~HostProject() {
  m_views.Clear();   // the views showed this project
  if (m_owned) m_owned->AbandonChanges();
}
