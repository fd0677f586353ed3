// The schemas, classes and properties of one project, loaded once from the
// Schema, Class and Property tables and kept for as long as the database is open.
// Class objects never move, so QoClass pointers (and QoClass::Is, which compares
// them) stay valid; a class's property objects may move when a property is added
// to that class, which only project builders do.
#pragma once

#include <sqlite3.h>

#include <memory>
#include <unordered_map>
#include <vector>

#include "Clustrel/host/QoSchema.h"
#include "Host/KynPlatform/SchemaObjects.h"

// Which snapshot type an element of a class is built as.
enum class ElementKind {
  Plain,
  Subject,
  Partition,
  Folder,
  Group,
  PhysicalElement,
  Assembly,
  Part,
};

class SchemaCache : public QoSchemaManager {
 public:
  // Reads every schema, class and property of db; false when the tables cannot be read.
  bool Load(sqlite3* db);

  // Adds what a project builder just wrote (the rows must already be in the tables).
  QoSchema const* AddSchema(Utf8String const& name, Utf8String const& alias);
  QoClass const* AddClass(QoSchema const& schema, KynClassId id, Utf8String const& name, Utf8String const& label,
                          KynClassId baseId);
  void AddProperty(KynClassId classId, Utf8String const& name, Utf8String const& label, Utf8String const& type);

  // QoSchemaManager
  QoSchema const* GetSchema(char const* name, bool load = true,
                            SchemaLookupMode mode = SchemaLookupMode::ByName) const override;
  KynClassId GetClassId(char const* schemaName, char const* className,
                        SchemaLookupMode mode = SchemaLookupMode::ByName) const override;
  QoClass const* GetClass(KynClassId id) const override;
  QoClass const* GetClass(char const* schemaName, char const* className) const override;
  std::vector<QoSchema const*> GetSchemas() const override;

  // "Schema:Class" (schema name or alias); null when unknown.
  QoClass const* GetClassByFullName(char const* fullName) const;
  // The class as this cache built it, with its own properties apart from inherited ones.
  HostQoClass const* GetHostClass(KynClassId id) const;
  ElementKind KindOf(KynClassId classId) const;
  // True when classId is baseId or derives from it.
  bool IsOfClass(KynClassId classId, KynClassId baseId) const;
  // baseId and every class deriving from it.
  std::vector<KynClassId> ClassAndDerived(KynClassId baseId) const;

 private:
  HostQoSchema* FindSchema(char const* name, SchemaLookupMode mode) const;
  // The base class of cls as this cache built it; null for a class without one.
  HostQoClass const* BaseOf(QoClass const& cls) const;
  void RefreshDerivedData();

  std::vector<std::unique_ptr<HostQoSchema>> m_schemas;
  std::vector<std::unique_ptr<HostQoClass>> m_classes;
  std::unordered_map<KynClassId, HostQoClass*> m_byId;
  std::unordered_map<KynClassId, ElementKind> m_kinds;
  // Objects of an earlier load, kept so that pointers handed out before a reload stay readable.
  std::vector<std::unique_ptr<HostQoSchema>> m_retiredSchemas;
  std::vector<std::unique_ptr<HostQoClass>> m_retiredClasses;
};
