// What every project builder writes the same way: the start of a project (the
// group information model with the root folder "OrvDefault" in the root
// subject's scope, and the physical model) and the element and aspect rows
// after it, all into the one open change of a project just made by
// SqliteDb::Create. The reference project and the IFC importer build on it, so
// their projects begin alike.
#pragma once

#include "Host/KynPlatform/SqliteDb.h"
#include "Host/Sample/ReferenceProject.h"
#include "Host/Util/HostStatus.h"

// The voDesignData aspect classes builders attach to construction elements.
struct DesignAspectClasses {
  KynClassId systemAssembly = 0;      // SystemComponentAssemblyInfo
  KynClassId componentAssembly = 0;   // ConstructionComponentAssemblyInfo
  KynClassId part = 0;                // ConstructionPartInfo
};

// Once a write fails, every later one is skipped and writes nothing, so a
// builder writes on and looks at Status() once at the end.
class ProjectWriter {
 public:
  explicit ProjectWriter(SqliteDb& db);

  // Creates the group information model, the physical model "Physical" and the
  // root folder (in that order) and sets their ids in project. False when the
  // project lacks a class the builders write or a write failed.
  bool WriteStart(ReferenceProject& project);

  // A new element owned by parentId (none when 0); its id, 0 after a failure.
  KynElementId AddElement(KynClassId classId, KynElementId modelId, KynElementId parentId, Utf8String label,
                          KynCode const& code = KynCode::CreateEmpty());
  // One aspect given as JSON object text.
  void AddAspectJson(KynElementId elementId, KynClassId aspectClassId, Utf8String const& json);

  // Saves the change under description when built is true and every write
  // succeeded; otherwise, or when the save fails, abandons it. Ok, or a Database
  // failure with the status of what failed (KYNDB_STATUS_Error when the builder
  // gave up itself) and "writing the project failed (status N)".
  HostStatus Finish(bool built, char const* description);

  // The answer of a write the builder made itself (rows other than elements and
  // aspects): a failure ends the building as that of AddElement does.
  void Record(KynDbStatus status) {
    if (!Failed()) m_status = status;
  }

  DesignAspectClasses const& AspectClasses() const { return m_aspects; }
  CoreClassIds const& CoreClasses() const { return m_core; }
  KynDbStatus Status() const { return m_status; }
  bool Failed() const { return m_status != KYNDB_STATUS_Success; }

 private:
  SqliteDb& m_db;
  CoreClassIds const& m_core;
  DesignAspectClasses m_aspects;
  KynDbStatus m_status = KYNDB_STATUS_Success;
};
