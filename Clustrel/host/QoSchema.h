// Schemas, classes and properties of the project database, with display labels.
// Pointers stay valid while the database is open.
#pragma once

#include <vector>

#include "Clustrel/host/KynTypes.h"

class QoSchema;
class QoClass;

class QoProperty {
 public:
  QoProperty(QoClass const& cls, Utf8String name, Utf8String label, Utf8String type)
      : m_class(&cls), m_name(std::move(name)), m_label(std::move(label)), m_type(std::move(type)) {}
  Utf8String const& GetName() const { return m_name; }
  Utf8String const& GetDisplayLabel() const { return m_label.empty() ? m_name : m_label; }
  Utf8String const& GetTypeName() const { return m_type; }
  QoClass const& GetClass() const { return *m_class; }

 private:
  QoClass const* m_class;
  Utf8String m_name, m_label, m_type;
};

class QoClass {
 public:
  QoClass(QoSchema const& schema, KynClassId id, Utf8String name, Utf8String label)
      : m_schema(&schema), m_id(id), m_name(std::move(name)), m_label(std::move(label)) {}
  KynClassId GetId() const { return m_id; }
  Utf8String const& GetName() const { return m_name; }
  Utf8String const& GetDisplayLabel() const { return m_label.empty() ? m_name : m_label; }
  QoSchema const& GetSchema() const { return *m_schema; }
  Utf8String GetFullName() const;   // "Schema:Class"
  QoClass const* GetBaseClass() const { return m_base; }
  // True when this class is cls or derives from it.
  bool Is(QoClass const& cls) const;
  // The class's own properties followed by the inherited ones.
  std::vector<QoProperty const*> const& GetProperties() const { return m_allProperties; }

  // The host fills these while it loads the schema.
 protected:
  QoSchema const* m_schema;
  KynClassId m_id;
  Utf8String m_name, m_label;
  QoClass const* m_base = nullptr;
  std::vector<QoProperty> m_ownProperties;
  std::vector<QoProperty const*> m_allProperties;
};

class QoSchema {
 public:
  QoSchema(Utf8String name, Utf8String alias) : m_name(std::move(name)), m_alias(std::move(alias)) {}
  Utf8String const& GetName() const { return m_name; }
  Utf8String const& GetAlias() const { return m_alias; }
  std::vector<QoClass const*> const& GetClasses() const { return m_classes; }
  QoClass const* GetClass(char const* name) const;

  // The host adds the classes while it loads the schema.
 protected:
  Utf8String m_name, m_alias;
  std::vector<QoClass const*> m_classes;
};

enum class SchemaLookupMode { ByName = 0, ByNameOrAlias = 1 };

class QoSchemaManager {
 public:
  virtual ~QoSchemaManager() = default;
  // Null when the project has no such schema. load is accepted for the host's
  // signature; schemas are always loaded.
  virtual QoSchema const* GetSchema(char const* name, bool load = true,
                                    SchemaLookupMode mode = SchemaLookupMode::ByName) const = 0;
  // 0 when not found.
  virtual KynClassId GetClassId(char const* schemaName, char const* className,
                                SchemaLookupMode mode = SchemaLookupMode::ByName) const = 0;
  virtual QoClass const* GetClass(KynClassId id) const = 0;
  virtual QoClass const* GetClass(char const* schemaName, char const* className) const = 0;
  virtual std::vector<QoSchema const*> GetSchemas() const = 0;
};

inline Utf8String QoClass::GetFullName() const { return m_schema->GetName() + ":" + m_name; }

inline bool QoClass::Is(QoClass const& cls) const {
  for (QoClass const* c = this; c; c = c->m_base)
    if (c == &cls) return true;
  return false;
}

inline QoClass const* QoSchema::GetClass(char const* name) const {
  for (QoClass const* c : m_classes)
    if (c->GetName().Equals(name)) return c;
  return nullptr;
}
