// Model rows and the model objects handed out for them.
#include "Host/KynPlatform/ModelTable.h"

#include "Clustrel/host/Strathel.h"
#include "Host/KynPlatform/ElementTable.h"
#include "Host/KynPlatform/SqliteDb.h"

// Finds, loads and creates models, each stored as a Model row that shares its id with an element
// row. Prepare has to succeed before the other methods can use the three statements. Lookups by
// code go through the element table first, and creation writes the element row before the Model
// row.
bool ModelTable::Prepare() {
  sqlite3* c = m_db.GetConnection();
  // Should several models name the same element, the lowest Id is chosen.
  return m_byModeled.Prepare(c, "SELECT Id FROM Model WHERE ModeledElementId = ?1 ORDER BY Id LIMIT 1") &&
         m_select.Prepare(c, "SELECT ClassId, ModeledElementId FROM Model WHERE Id = ?1") &&
         m_insert.Prepare(c, "INSERT INTO Model(Id, ClassId, ModeledElementId) VALUES (?1, ?2, ?3)");
}

KynElementId ModelTable::QuerySubModelId(KynCode const& code) const {
  std::lock_guard lock(m_db.Mutex());
  KynElementId const modeled = m_db.ElementData().QueryElementIdByCode(code);
  // No element has that code, so there is nothing to look up a model for.
  if (modeled == 0) return 0;
  StatementUse use(m_byModeled);
  use.BindId(1, modeled);
  return use.Step() == SQLITE_ROW ? use.Id(0) : 0;
}

RefCountedCPtr<KynModel> ModelTable::GetModel(KynElementId id) const {
  std::lock_guard lock(m_db.Mutex());
  StatementUse use(m_select);
  use.BindId(1, id);
  if (use.Step() != SQLITE_ROW) return nullptr;
  KynClassId const classId = use.Id(0);
  KynElementId const modeled = use.Id(1);
  // IsOfClass decides which C++ type wraps the row; the object still receives the row's own
  // classId.
  if (m_db.SchemaData().IsOfClass(classId, m_db.CoreClasses().customGroupModel))
    return RefCountedCPtr<KynModel>(new CustomGroupModel(m_db, id, classId, modeled));
  return RefCountedCPtr<KynModel>(new KynModel(m_db, id, classId, modeled));
}

KynElementId ModelTable::InsertModel(KynClassId modelClassId, KynElementId modeledElementId, char const* label,
                                     KynDbStatus* status) {
  std::lock_guard lock(m_db.Mutex());
  KynElement::Data data;
  data.classId = modelClassId;
  data.userLabel = Utf8String(label);
  // The element insert supplies the id, which the Model row then reuses as its key.
  KynElementId const id = m_db.ElementData().InsertData(data, status);
  if (id == 0) return 0;
  StatementUse use(m_insert);
  use.BindId(1, id).BindId(2, modelClassId).BindId(3, modeledElementId);
  if (int rc = use.Run()) {
    if (status) *status = SqliteDb::StatusFromSqlite(rc);
    return 0;
  }
  return id;
}
