// Loading and answering the project's schemas.
#include "Host/KynPlatform/SchemaCache.h"

#include <cstring>

#include "Host/KynPlatform/SqliteStatement.h"

namespace {

// Keeps the project's schemas, classes and properties in memory and answers lookups by id, name or
// alias. Load reads them from the database in dependency order, and the Add methods extend the
// cache in memory only. The vectors own the objects, while m_byId, the schemas and the base links
// hold plain pointers to them. After each change to classes or properties, RefreshDerivedData
// rebuilds the inherited property lists and the element kinds, which KindOf then reads without
// walking the hierarchy.
struct KindByClass {
  char const* fullName;
  ElementKind kind;
};

// The nearest of these classes above a class decides its snapshot type.
constexpr KindByClass KnownKinds[] = {
    {"ConstructionPlanning:CustomGroup", ElementKind::Group},
    {"ConstructionPlanning:CustomGroupFolder", ElementKind::Folder},
    {"ConstructionPlanning:ConstructionAssembly", ElementKind::Assembly},
    {"ConstructionPlanning:ConstructionPart", ElementKind::Part},
    {"ConstructionPlanning:ConstructionPhysicalElement", ElementKind::PhysicalElement},
    {"SorkCore:Subject", ElementKind::Subject},
    {"SorkCore:InformationPartitionElement", ElementKind::Partition},
};

// Matches the exact class only, and leaves kind untouched when there is no match, so the caller's
// default survives.
bool FindKind(Utf8String const& fullName, ElementKind& kind) {
  for (KindByClass const& known : KnownKinds) {
    if (fullName.Equals(known.fullName)) {
      kind = known.kind;
      return true;
    }
  }
  return false;
}

}  // namespace

bool SchemaCache::Load(sqlite3* db) {
  // Old objects are parked, not freed, so a pointer someone still holds stays readable.
  for (auto& s : m_schemas) m_retiredSchemas.push_back(std::move(s));
  for (auto& c : m_classes) m_retiredClasses.push_back(std::move(c));
  m_schemas.clear();
  m_classes.clear();
  m_byId.clear();

  // Maps the stored schema ids to the new objects, as class rows refer to their schema by id.
  std::unordered_map<int64_t, HostQoSchema*> schemaById;
  {
    SqliteStatement statement;
    if (!statement.Prepare(db, "SELECT Id, Name, Alias FROM Schema ORDER BY Id")) return false;
    StatementUse use(statement);
    while (use.Step() == SQLITE_ROW) {
      m_schemas.push_back(std::make_unique<HostQoSchema>(use.Text(1), use.Text(2)));
      schemaById[use.Int(0)] = m_schemas.back().get();
    }
  }
  // Base links wait until all classes are loaded, so a base may have a higher id than a class
  // derived from it. A class without a base stores 0, which finds no entry and leaves the link
  // unset.
  std::vector<std::pair<HostQoClass*, KynClassId>> bases;
  {
    SqliteStatement statement;
    if (!statement.Prepare(db, "SELECT Id, SchemaId, Name, DisplayLabel, BaseClassId FROM Class ORDER BY Id"))
      return false;
    StatementUse use(statement);
    while (use.Step() == SQLITE_ROW) {
      auto schema = schemaById.find(use.Int(1));
      // A class needs a schema object to belong to, so a row with an unknown schema id is left
      // out, and its properties are then skipped as well.
      if (schema == schemaById.end()) continue;
      m_classes.push_back(std::make_unique<HostQoClass>(*schema->second, use.Id(0), use.Text(2), use.Text(3)));
      HostQoClass* cls = m_classes.back().get();
      schema->second->AddClass(cls);
      m_byId[cls->GetId()] = cls;
      bases.emplace_back(cls, use.Id(4));
    }
  }
  for (auto const& [cls, baseId] : bases) {
    auto base = m_byId.find(baseId);
    if (base != m_byId.end()) cls->SetBaseClass(base->second);
  }
  {
    SqliteStatement statement;
    if (!statement.Prepare(db, "SELECT ClassId, Name, DisplayLabel, Type FROM Property ORDER BY Id")) return false;
    StatementUse use(statement);
    while (use.Step() == SQLITE_ROW) {
      auto cls = m_byId.find(use.Id(0));
      if (cls != m_byId.end()) cls->second->OwnProperties().emplace_back(*cls->second, use.Text(1), use.Text(2), use.Text(3));
    }
  }
  // Must come last: the lists and kinds depend on the base links and on the complete set of
  // properties.
  RefreshDerivedData();
  return true;
}

// Nothing derived needs refreshing, because a new schema has no classes yet.
QoSchema const* SchemaCache::AddSchema(Utf8String const& name, Utf8String const& alias) {
  m_schemas.push_back(std::make_unique<HostQoSchema>(name, alias));
  return m_schemas.back().get();
}

QoClass const* SchemaCache::AddClass(QoSchema const& schema, KynClassId id, Utf8String const& name,
                                     Utf8String const& label, KynClassId baseId) {
  // The schema is looked up again by name because the caller's reference is const and may be to an
  // object parked by an earlier Load; the class has to join the current one. Null when no current
  // schema has that name.
  HostQoSchema* owner = FindSchema(schema.GetName().c_str(), SchemaLookupMode::ByName);
  if (!owner) return nullptr;
  m_classes.push_back(std::make_unique<HostQoClass>(*owner, id, name, label));
  HostQoClass* cls = m_classes.back().get();
  owner->AddClass(cls);
  m_byId[id] = cls;
  // The base must already be in the cache, since an unknown id leaves the class without one and
  // nothing links it later.
  if (auto base = m_byId.find(baseId); base != m_byId.end()) cls->SetBaseClass(base->second);
  RefreshDerivedData();
  return cls;
}

// An unknown class id is ignored. The refresh covers all classes because derived ones inherit the
// property: one added to SorkCore:Element must also appear in the list of SorkCore:Subject.
void SchemaCache::AddProperty(KynClassId classId, Utf8String const& name, Utf8String const& label,
                              Utf8String const& type) {
  auto cls = m_byId.find(classId);
  if (cls == m_byId.end()) return;
  cls->second->OwnProperties().emplace_back(*cls->second, name, label, type);
  RefreshDerivedData();
}

// Walks from each class up through its bases, so own properties come before inherited ones:
// CustomGroup lists Priority, then UserLabel and CodeValue from Element. The first known class on
// the way fixes the kind. PrefabAssembly becomes Assembly from its direct base, and
// ConstructionPhysicalElement further up no longer changes that. A chain with no known class stays
// Plain. The base links must not form a cycle, or the walk would not end.
void SchemaCache::RefreshDerivedData() {
  m_kinds.clear();
  for (auto const& cls : m_classes) {
    std::vector<QoProperty const*> all;
    ElementKind kind = ElementKind::Plain;
    bool kindFound = false;
    for (HostQoClass const* c = cls.get(); c; c = BaseOf(*c)) {
      for (QoProperty const& property : c->GetOwnProperties()) all.push_back(&property);
      if (!kindFound) kindFound = FindKind(c->GetFullName(), kind);
    }
    cls->SetAllProperties(std::move(all));
    m_kinds[cls->GetId()] = kind;
  }
}

// The base link has the public type, so the host object is fetched by its id.
HostQoClass const* SchemaCache::BaseOf(QoClass const& cls) const {
  if (!cls.GetBaseClass()) return nullptr;
  auto found = m_byId.find(cls.GetBaseClass()->GetId());
  return found == m_byId.end() ? nullptr : found->second;
}

// Names must match exactly, while aliases ignore case and count only in ByNameOrAlias mode: "CP"
// finds ConstructionPlanning there but nothing in ByName mode. The first schema that matches in
// either way wins.
HostQoSchema* SchemaCache::FindSchema(char const* name, SchemaLookupMode mode) const {
  if (!name) return nullptr;
  for (auto const& schema : m_schemas) {
    if (schema->GetName().Equals(name)) return schema.get();
    if (mode == SchemaLookupMode::ByNameOrAlias && schema->GetAlias().EqualsI(name)) return schema.get();
  }
  return nullptr;
}

QoSchema const* SchemaCache::GetSchema(char const* name, bool, SchemaLookupMode mode) const {
  return FindSchema(name, mode);
}

KynClassId SchemaCache::GetClassId(char const* schemaName, char const* className, SchemaLookupMode mode) const {
  QoSchema const* schema = FindSchema(schemaName, mode);
  if (!schema || !className) return 0;
  QoClass const* cls = schema->GetClass(className);
  return cls ? cls->GetId() : 0;
}

QoClass const* SchemaCache::GetClass(KynClassId id) const {
  return GetHostClass(id);
}

HostQoClass const* SchemaCache::GetHostClass(KynClassId id) const {
  auto found = m_byId.find(id);
  return found == m_byId.end() ? nullptr : found->second;
}

QoClass const* SchemaCache::GetClass(char const* schemaName, char const* className) const {
  QoSchema const* schema = FindSchema(schemaName, SchemaLookupMode::ByName);
  return schema && className ? schema->GetClass(className) : nullptr;
}

// The pointers stay owned by the cache, and the list is a snapshot that later additions do not
// change.
std::vector<QoSchema const*> SchemaCache::GetSchemas() const {
  std::vector<QoSchema const*> schemas;
  for (auto const& schema : m_schemas) schemas.push_back(schema.get());
  return schemas;
}

// Splits at the first colon, and the part before it may be a name or an alias, so "cp:CustomGroup"
// and "ConstructionPlanning:CustomGroup" find the same class. Text without a colon gives null.
QoClass const* SchemaCache::GetClassByFullName(char const* fullName) const {
  if (!fullName) return nullptr;
  char const* colon = std::strchr(fullName, ':');
  if (!colon) return nullptr;
  Utf8String const schemaName(fullName, static_cast<size_t>(colon - fullName));
  QoSchema const* schema = FindSchema(schemaName.c_str(), SchemaLookupMode::ByNameOrAlias);
  return schema ? schema->GetClass(colon + 1) : nullptr;
}

ElementKind SchemaCache::KindOf(KynClassId classId) const {
  auto found = m_kinds.find(classId);
  return found == m_kinds.end() ? ElementKind::Plain : found->second;
}

// An id without a class, 0 for instance, makes this false on either side.
bool SchemaCache::IsOfClass(KynClassId classId, KynClassId baseId) const {
  QoClass const* cls = GetClass(classId);
  QoClass const* base = GetClass(baseId);
  return cls && base && cls->Is(*base);
}

// Tests every loaded class against the base, so the ids come in loading order, with classes added
// later at the end. An unknown base gives an empty list.
std::vector<KynClassId> SchemaCache::ClassAndDerived(KynClassId baseId) const {
  std::vector<KynClassId> ids;
  QoClass const* base = GetClass(baseId);
  if (!base) return ids;
  for (auto const& cls : m_classes)
    if (cls->Is(*base)) ids.push_back(cls->GetId());
  return ids;
}
