// The shared start and rows of built projects. Rows go in through the
// database's kept statements, so a builder of a million parts stays fast.
#include "Host/Sample/ProjectWriter.h"

#include <utility>

#include "Host/KynPlatform/ProjectTables.h"

namespace {

// Opens a project and carries the rows after it into one change, which Finish either saves or
// abandons. WriteStart comes first, because later elements need the model ids it puts in the
// project. AddElement and AddAspectJson share m_status: the first failure stays there and turns
// later calls into no-ops, so Finish reports the first cause rather than a follow-up error.
constexpr char const* RootFolderCodeValue = "OrvDefault";
constexpr char const* RootFolderLabel = "Groups";
constexpr char const* PhysicalModelName = "Physical";

}  // namespace

ProjectWriter::ProjectWriter(SqliteDb& db) : m_db(db), m_core(db.CoreClasses()) {
  QoSchemaManager const& schemas = db.Schemas();
  m_aspects.systemAssembly = schemas.GetClassId("voDesignData", "SystemComponentAssemblyInfo");
  m_aspects.componentAssembly = schemas.GetClassId("voDesignData", "ConstructionComponentAssemblyInfo");
  m_aspects.part = schemas.GetClassId("voDesignData", "ConstructionPartInfo");
}

bool ProjectWriter::WriteStart(ReferenceProject& project) {
  // Checked before the first row, so a missing class id ends the start with nothing written.
  if (!m_aspects.systemAssembly || !m_aspects.componentAssembly || !m_aspects.part || !m_core.part ||
      !m_core.assembly)
    return false;
  project.groupModel = m_db.CreateGroupInformationModel();
  project.physicalModel = m_db.CreatePhysicalModel(PhysicalModelName);
  if (project.groupModel == 0 || project.physicalModel == 0) return false;
  KynCode const rootCode(KynCode::NullSpecId, ProjectTables::ScopeOf(ProjectTables::RootSubjectId),
                         RootFolderCodeValue);
  project.rootFolder = AddElement(m_core.folder, project.groupModel, 0, RootFolderLabel, rootCode);
  return !Failed();
}

KynElementId ProjectWriter::AddElement(KynClassId classId, KynElementId modelId, KynElementId parentId,
                                       Utf8String label, KynCode const& code) {
  if (Failed()) return 0;
  KynElement::Data data;
  data.classId = classId;
  data.modelId = modelId;
  data.parentId = parentId;
  // The relation class goes in only together with a parent; an element without one carries 0 for
  // both.
  data.parentRelClassId = parentId == 0 ? 0 : m_core.ownsChildElements;
  data.code = code;
  data.userLabel = std::move(label);
  return m_db.InsertElementData(data, &m_status);
}

void ProjectWriter::AddAspectJson(KynElementId elementId, KynClassId aspectClassId, Utf8String const& json) {
  if (Failed()) return;
  m_status = m_db.InsertAspectJson(elementId, aspectClassId, json);
}

HostStatus ProjectWriter::Finish(bool built, char const* description) {
  KynDbStatus status = m_status;
  if (built && status == KYNDB_STATUS_Success) {
    status = m_db.SaveChanges(description);
    if (status == KYNDB_STATUS_Success) return HostStatus::Ok();
  }
  // The status is still a success here only when built is false, for example after WriteStart met
  // a class or model id of 0, which leaves m_status alone. The caller must get a failure all the
  // same.
  if (status == KYNDB_STATUS_Success) status = KYNDB_STATUS_Error;
  m_db.AbandonChanges();
  return HostStatus::Database(status, "writing the project failed (status " + std::to_string(status) + ")");
}
