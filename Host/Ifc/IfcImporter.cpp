// Writing an IFC model into a project. Every row goes into the one open change
// of the database, which is saved once at the end or abandoned as a whole.
#include "Host/Ifc/IfcImporter.h"

#include <set>
#include <vector>

#include "Host/Ifc/IfcAspectProperties.h"
#include "Host/Ifc/IfcModelReader.h"
#include "Host/Ifc/IfcModelFile.h"
#include "Host/Ifc/IfcProjectPlan.h"
#include "Host/KynPlatform/GlobalIdTable.h"
#include "Host/Sample/ProjectWriter.h"

namespace IfcImporter {
namespace {

// The attributes every aspect starts with, with their display labels.
struct FixedProperty {
  // Must match the spelling AddAttributes and PropertiesOf use, since Declare looks it up among
  // the names met.
  char const* name;
  char const* label;
};
constexpr FixedProperty FixedProperties[] = {
    {"Name", "Name"},       {"GlobalId", "Global Id"},     {"IfcClass", "IFC Class"}, {"Storey", "Storey"},
    {"Material", "Material"}, {"ObjectType", "Object Type"}, {"Tag", "Tag"},
};

// The property names an aspect class met, in the order first met.
struct DeclaredProperties {
  KynClassId classId = 0;
  // Answers whether a name was met before; order alone keeps the sequence, as a set sorts its
  // names.
  std::set<std::string> seen;
  // The type comes from the first value met under the name; a later value of another kind does not
  // change it.
  std::vector<std::pair<std::string, char const*>> order;   // name, type
};

// Writes one plan into the database. Write must come first and Finish must follow with its result,
// also after a failure, since Finish closes the change. While elements are written, the three
// DeclaredProperties collect the property names used per aspect class, which Write declares at the
// end.
class Writer {
 public:
  Writer(IfcModel const& model, SqliteDb& db, IfcImportStats& stats)
      : m_model(model), m_db(db), m_stats(stats), m_writer(db), m_globalIds(db) {
    DesignAspectClasses const& aspects = m_writer.AspectClasses();
    m_system.classId = aspects.systemAssembly;
    m_component.classId = aspects.componentAssembly;
    m_part.classId = aspects.part;
  }

  bool Write(IfcProjectPlan const& plan, StoredModelFile const* source, ReferenceProject& project) {
    CoreClassIds const& core = m_writer.CoreClasses();
    // The start comes before any element because it fills in project.physicalModel, which every
    // element below is added to.
    if (!m_globalIds.Prepare() || !m_writer.WriteStart(project)) return false;
    m_physicalModel = project.physicalModel;

    for (IfcPlannedAssembly const& planned : plan.assemblies) project.assemblies.push_back(WriteAssembly(planned, 0));
    for (uint64_t id : plan.annotations) {
      // Dereferenced without a check: the plan may name only annotations the model holds.
      IfcObject const& object = *m_model.Find(id);
      project.annotations.push_back(
          m_writer.AddElement(core.textAnnotation, m_physicalModel, 0, IfcProjectPlanner::UserLabelOf(object)));
      AddGlobalId(project.annotations.back(), &object);
      ++m_stats.annotationsWritten;
    }
    // Declared only now, because the names used by a class are complete only after the last
    // aspect.
    for (DeclaredProperties const* declared : {&m_system, &m_component, &m_part}) Declare(*declared);
    if (source && !m_writer.Failed()) m_writer.Record(ModelFileTable::Store(m_db, *source));
    return !m_writer.Failed();
  }

  HostStatus Finish(bool written) { return m_writer.Finish(written, "Import of an IFC model"); }

 private:
  // Writes the assembly, its parts, then its nested assemblies by recursion. The element goes
  // first because its id is the parent of everything below it.
  ReferenceAssembly WriteAssembly(IfcPlannedAssembly const& planned, KynElementId parentId) {
    CoreClassIds const& core = m_writer.CoreClasses();
    // May be null for a location assembly, which then carries only its label; any other planned
    // assembly must have an object.
    IfcObject const* object = m_model.Find(planned.object);
    ReferenceAssembly assembly;
    assembly.className = "ConstructionAssembly";
    assembly.id = m_writer.AddElement(core.assembly, m_physicalModel, parentId, planned.label);
    AddGlobalId(assembly.id, object);
    if (planned.isLocation) {
      IfcAspectProperties properties;
      // Added before the attributes so that the planned label wins over a property called "Name"
      // in one of the sets.
      properties.Add("Name", planned.label);
      if (object) AddAttributes(*object, properties);
      AddAspect(assembly.id, m_system, properties);
      ++m_stats.locationAssembliesWritten;
    } else {
      AddAspect(assembly.id, m_component, PropertiesOf(*object));
      ++m_stats.assembliesWritten;
    }
    for (uint64_t id : planned.parts) {
      IfcObject const& part = *m_model.Find(id);
      KynElementId const partId =
          m_writer.AddElement(core.part, m_physicalModel, assembly.id, IfcProjectPlanner::UserLabelOf(part));
      AddGlobalId(partId, &part);
      AddAspect(partId, m_part, PropertiesOf(part));
      assembly.parts.push_back(partId);
      ++m_stats.partsWritten;
    }
    for (IfcPlannedAssembly const& nested : planned.assemblies) assembly.assemblies.push_back(WriteAssembly(nested, assembly.id));
    return assembly;
  }

  // The element's GlobalId row; none for an element that stands for no IFC object or a nameless one.
  void AddGlobalId(KynElementId id, IfcObject const* object) {
    if (m_writer.Failed() || !object || object->globalId.empty()) return;
    m_writer.Record(m_globalIds.Insert(id, object->globalId));
  }

  // Empty when the object has no storey (0) or the model does not hold it; AddAttributes then
  // leaves the property out.
  std::string StoreyNameOf(IfcObject const& object) const {
    IfcObject const* storey = m_model.Find(object.storey);
    return storey ? storey->name : std::string();
  }

  // GlobalId, IfcClass, Storey, Material, ObjectType and Tag where given, then
  // every property of the object's sets; the first value of a name wins.
  void AddAttributes(IfcObject const& object, IfcAspectProperties& properties) const {
    std::pair<char const*, std::string> const attributes[] = {
        {"GlobalId", object.globalId}, {"IfcClass", object.ifcClass}, {"Storey", StoreyNameOf(object)},
        {"Material", object.material}, {"ObjectType", object.objectType}, {"Tag", object.tag},
    };
    for (auto const& [name, text] : attributes)
      if (!text.empty()) properties.Add(name, text);
    // The object's own sets precede those of its type, so its own value wins: FireRating "REI 60"
    // on a wall hides "REI 30" on the wall type.
    for (uint32_t set : object.propertySets)
      for (IfcProperty const& property : m_model.propertySets[set].properties)
        if (!properties.Has(property.name)) properties.Add(property.name, property.value);
  }

  IfcAspectProperties PropertiesOf(IfcObject const& object) const {
    IfcAspectProperties properties;
    if (!object.name.empty()) properties.Add("Name", object.name);
    AddAttributes(object, properties);
    return properties;
  }

  void AddAspect(KynElementId id, DeclaredProperties& declared, IfcAspectProperties const& properties) {
    if (m_writer.Failed()) return;
    // insert reports true only for a new name, so a name that a thousand parts share enters order
    // once.
    for (auto const& [name, value] : properties.Items())
      if (declared.seen.insert(name).second) declared.order.emplace_back(name, IfcAspectProperties::TypeNameOf(value));
    m_writer.AddAspectJson(id, declared.classId, properties.ToJsonText());
  }

  // Fixed attributes first, with their labels; the others carry their own name as label.
  void Declare(DeclaredProperties const& declared) {
    if (m_writer.Failed()) return;
    for (FixedProperty const& fixed : FixedProperties)
      if (declared.seen.count(fixed.name)) m_db.EnsureProperty(declared.classId, fixed.name, fixed.label, "string");
    // The fixed names met are in this list too, so EnsureProperty sees them again here, after the
    // loop that carries their labels.
    for (auto const& [name, type] : declared.order) m_db.EnsureProperty(declared.classId, name.c_str(), name.c_str(), type);
  }

  IfcModel const& m_model;
  SqliteDb& m_db;
  IfcImportStats& m_stats;
  // Members are initialized in this order, so m_writer is ready when the constructor body asks it
  // for the aspect classes.
  ProjectWriter m_writer;
  GlobalIdTable m_globalIds;
  DeclaredProperties m_system, m_component, m_part;
  KynElementId m_physicalModel = 0;
};

}  // namespace

HostStatus Import(IfcModel const& model, SqliteDb& db, IfcImportStats& stats, ReferenceProject& project,
                  StoredModelFile const* source) {
  // Cleared at once and filled only after a successful Finish, so a failed import never leaves ids
  // of abandoned rows with the caller.
  project = ReferenceProject();
  IfcProjectPlan const plan = IfcProjectPlanner::Plan(model);
  // Comes before writing, as the Writer goes on to raise the written counters in the same stats.
  stats.Take(model, plan);
  ReferenceProject written;
  Writer writer(model, db, stats);
  bool const complete = writer.Write(plan, source, written);
  // Runs whether or not the writing was complete; complete decides between saving and abandoning.
  HostStatus finished = writer.Finish(complete);
  if (finished.IsOk()) project = written;
  return finished;
}

HostStatus ImportIfcModel(char const* ifcPath, SqliteDb& db, Json::Value& description, IfcImportStats* stats) {
  // Reset first so that every early return leaves a null description.
  description = Json::Value();
  IfcModel model;
  HostStatus const read = IfcModelReader::ReadFile(ifcPath, model);
  if (!read.IsOk()) return HostStatus::Error(read.Kind(), Utf8String(ifcPath) + ": " + read.Message());
  StoredModelFile source;
  HostStatus const packed = IfcModelFile::Pack(ifcPath, source);
  if (!packed.IsOk()) return packed;
  IfcImportStats counts;
  ReferenceProject project;
  HostStatus imported = Import(model, db, counts, project, &source);
  // Handed out even when the import failed, but left untouched when reading or packing failed
  // before it.
  if (stats) *stats = counts;
  if (imported.IsOk()) description = Describe(project, counts);
  return imported;
}

Json::Value Describe(ReferenceProject const& project, IfcImportStats const& stats) {
  Json::Value description = project.ToJson();
  Json::Value const summary = stats.ToJson();
  // Puts "read", "imported" and "skipped" beside the project's own members; a member of the same
  // name would be replaced.
  for (std::string const& name : summary.getMemberNames()) description[name] = summary[name];
  return description;
}

}  // namespace IfcImporter
