// The open project and what the host keeps for it: the selection the user
// made in it. The scope is made when the project opens; its end is the
// project's close: the selection goes, the views show nothing any more, and a
// project the scope owns is closed (what was not saved is abandoned).
#pragma once

#include <memory>

#include "Host/KynClientFx/HostVisibilityAdapter.h"
#include "Host/KynClientFx/SelectionRegistry.h"
#include "Host/KynPlatform/SqliteDb.h"

class HostProject {
 public:
  // A project the caller keeps open until the scope has ended.
  HostProject(KynDb& db, HostVisibilityAdapter& views, std::unique_ptr<HostSelection> selection);
  // A project the scope owns and closes.
  HostProject(std::unique_ptr<SqliteDb> db, HostVisibilityAdapter& views);
  ~HostProject();
  HostProject(HostProject const&) = delete;
  HostProject& operator=(HostProject const&) = delete;

  KynDb& Db() const { return m_db; }
  // The project the scope owns; null for a borrowed one.
  SqliteDb* Owned() const { return m_owned.get(); }
  // Hands the owned project back to the caller, open, with what was pending
  // abandoned; null for a borrowed one. The scope then closes nothing.
  std::unique_ptr<SqliteDb> Release();
  HostSelection& Selection() { return *m_selection; }
  // Drops the selection for a new, empty one.
  void ForgetSelection() { m_selection = std::make_unique<HostSelection>(); }

 private:
  std::unique_ptr<SqliteDb> m_owned;
  KynDb& m_db;
  HostVisibilityAdapter& m_views;
  std::unique_ptr<HostSelection> m_selection;
};
