// The schema and class objects as the schema cache builds them: the face's
// read-only objects with the setters the loader needs.
#pragma once

#include <utility>
#include <vector>

#include "Clustrel/host/QoSchema.h"

class HostQoSchema : public QoSchema {
 public:
  using QoSchema::QoSchema;
  void AddClass(QoClass const* cls) { m_classes.push_back(cls); }
};

class HostQoClass : public QoClass {
 public:
  using QoClass::QoClass;
  void SetBaseClass(QoClass const* base) { m_base = base; }
  // The properties declared on this class, without the inherited ones.
  std::vector<QoProperty>& OwnProperties() { return m_ownProperties; }
  std::vector<QoProperty> const& GetOwnProperties() const { return m_ownProperties; }
  void SetAllProperties(std::vector<QoProperty const*> all) { m_allProperties = std::move(all); }
};
