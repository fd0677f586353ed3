// Element snapshots. Objects handed out by the database are read-only
// snapshots; CopyForEdit gives a private editable copy that takes effect only
// through Insert/Update of the element table.
#pragma once

#include <json/json.h>

#include "Clustrel/host/KynCode.h"
#include "Clustrel/host/KynTypes.h"

class KynDb;
class QoClass;
class KynElement;

using KynElementCPtr = RefCountedCPtr<KynElement>;
using KynElementPtr = RefCountedPtr<KynElement>;

class KynElement : public RefCountedBase {
 public:
  // Every stored field of an element.
  struct Data {
    KynElementId id = 0;
    KynClassId classId = 0;
    KynElementId modelId = 0;
    KynElementId parentId = 0;
    KynClassId parentRelClassId = 0;
    KynCode code;
    Utf8String userLabel;
    int32_t priority = 0;
    Json::Value jsonProperties{Json::objectValue};
  };

  KynElement(KynDb& db, Data data) : m_db(&db), m_data(std::move(data)) {}
  ~KynElement() override = default;

  KynDb& GetDb() const { return *m_db; }
  KynElementId GetElementId() const { return m_data.id; }
  bool IsPersistent() const { return m_data.id != 0; }
  KynClassId GetClassId() const { return m_data.classId; }
  QoClass const* GetElementClass() const;
  KynElementId GetModelId() const { return m_data.modelId; }
  KynElementId GetParentId() const { return m_data.parentId; }
  KynClassId GetParentRelClassId() const { return m_data.parentRelClassId; }
  KynCode const& GetCode() const { return m_data.code; }
  Utf8String const& GetUserLabel() const { return m_data.userLabel; }
  Json::Value const& GetJsonProperties() const { return m_data.jsonProperties; }
  Data const& GetData() const { return m_data; }

  // Only "Priority" is an int property of these classes; other names give 0.
  int32_t GetPropertyValueInt32(char const* name) const;

  // Writers: only meaningful on an editable copy (or a new element).
  KynDbStatus SetPropertyValue(char const* name, int32_t value);
  KynDbStatus SetParentId(KynElementId parentId, KynClassId relClassId);
  void SetUserLabel(char const* label) { m_data.userLabel = Utf8String(label); }
  void SetCode(KynCode code) { m_data.code = std::move(code); }
  Json::Value& GetJsonPropertiesR() { return m_data.jsonProperties; }
  void SetJsonProperties(Json::Value value) { m_data.jsonProperties = std::move(value); }
  // Takes label, parent, priority and properties of source (not its id or code).
  void CopyFrom(KynElement const& source);

  // An editable copy of the same class.
  KynElementPtr CopyForEdit() const { return KynElementPtr(_Clone()); }

  // Removes the element (and what the host makes depend on it) in the open change.
  KynDbStatus Delete() const;

 protected:
  virtual KynElement* _Clone() const { return new KynElement(*this); }
  Data& MutableData() { return m_data; }

 private:
  KynDb* m_db;
  Data m_data;
};
