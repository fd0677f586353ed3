// Models as KynModels: each model is an element row plus a Model row that names
// the partition element it models.
#pragma once

#include "Clustrel/host/KynDb.h"
#include "Host/KynPlatform/SqliteStatement.h"

class SqliteDb;

class ModelTable : public KynModels {
 public:
  explicit ModelTable(SqliteDb& db) : m_db(db) {}
  bool Prepare();

  KynElementId QuerySubModelId(KynCode const& code) const override;
  // A CustomGroupModel for models of that class, otherwise a plain KynModel; null when absent.
  RefCountedCPtr<KynModel> GetModel(KynElementId id) const override;

  // A new model of modelClassId modelling the element modeledElementId; its id, 0 on failure.
  KynElementId InsertModel(KynClassId modelClassId, KynElementId modeledElementId, char const* label,
                           KynDbStatus* status);

 private:
  SqliteDb& m_db;
  SqliteStatement m_byModeled, m_select, m_insert;
};
