// From STEP instances to the neutral IFC model.
#include "Host/Ifc/IfcModelReader.h"

#include <algorithm>
#include <unordered_set>

#include "Host/Ifc/IfcAttributes.h"
#include "Host/Ifc/IfcEntityTable.h"
#include "Host/Ifc/IfcPropertyReader.h"
#include "Host/Step/StepReader.h"

namespace IfcModelReader {
namespace {

// Deeper than any real spatial structure; ends walks over malformed nesting.
constexpr int MaxNesting = 64;

// What the file says about one type object (IfcWallType, ...).
struct TypeObject {
  std::string material;
  std::vector<uint32_t> propertySets;
};

// Fills the model in three passes. Products and type objects are registered first, because a STEP
// relation may name an instance that stands later in the file. Relations then link them by id, and
// type data and storeys follow once all relations are known. ObjectOf hands out pointers into
// model.objects, which hold because that vector grows in the first pass only.
class ModelBuilder {
 public:
  ModelBuilder(StepFile const& file, IfcModel& model) : m_file(file), m_model(model), m_properties(file, model) {}

  void Run() {
    m_model.counts.instances = m_file.InstanceCount();
    m_model.counts.instancesKept = m_file.Instances().size();
    for (StepInstance const& instance : m_file.Instances()) AddProduct(instance);
    for (StepInstance const& instance : m_file.Instances()) ReadRelation(instance);
    for (IfcObject& object : m_model.objects) {
      ApplyType(object);
      object.storey = StoreyOf(object);
    }
  }

 private:
  void AddProduct(StepInstance const& instance) {
    std::string_view const type = m_file.TypeName(instance);
    if (IfcEntityTable::IsTypeObject(type)) {
      // Just the id is registered here. TypeOf reads the property sets when the first object of
      // the type asks for them.
      m_types.emplace(instance.id, TypeObject());
      return;
    }
    IfcEntityInfo const* info = IfcEntityTable::FindProduct(type);
    if (!info) return;
    if (info->category == IfcCategory::Skipped) {
      // A skipped product gets no IfcObject, so relations that name it later find nothing to link.
      ++m_model.skippedProducts[info->name];
      return;
    }
    IfcAttributes const a(m_file, instance);
    IfcObject object;
    object.id = instance.id;
    object.category = info->category;
    object.ifcClass = info->name;
    object.globalId = a.Text(0);
    object.name = a.Text(2);
    object.objectType = a.Text(4);
    if (IsElement(info->category)) object.tag = a.Text(7);   // spatial elements hold LongName there
    // The index is the place the object is about to take, so it is stored before the push: with 5
    // objects present the new one gets 5.
    m_model.objectIndex.emplace(instance.id, uint32_t(m_model.objects.size()));
    m_model.objects.push_back(std::move(object));
  }

  IfcObject* ObjectOf(uint64_t id) {
    auto const found = m_model.objectIndex.find(id);
    return found == m_model.objectIndex.end() ? nullptr : &m_model.objects[found->second];
  }

  // The object a containment or aggregation names. Numbers of instances
  // that are no product the reader knows are counted once each as unknown.
  IfcObject* ProductOf(uint64_t id) {
    if (IfcObject* object = ObjectOf(id)) return object;
    // A defined id that cannot be followed belongs to an instance that was not kept on reading.
    // Skipped products and type objects are kept, so they do not count as unknown. The insert
    // stands last, so an id enters m_unknown only when it is counted.
    if (!FollowReference(m_file, m_model.counts, id) && m_file.IsDefined(id) && m_unknown.insert(id).second)
      ++m_model.counts.unknownProducts[std::string(m_file.TypeNameOf(id))];
    return nullptr;
  }

  void ReadRelation(StepInstance const& instance) {
    std::string_view const type = m_file.TypeName(instance);
    IfcAttributes const a(m_file, instance);
    // Aggregation names the whole at 4 and the parts at 5. The other relations read here are the
    // other way round: the related objects at 4, the structure, type, sets or material at 5.
    if (type == "IFCRELAGGREGATES") {
      IfcObject* parent = ProductOf(a.Reference(4));
      for (uint64_t id : a.References(5)) {
        // Looked up even when the parent is missing, so that unknown children are still counted.
        IfcObject* child = ProductOf(id);
        if (parent && child) Aggregate(*parent, *child);
      }
    } else if (type == "IFCRELCONTAINEDINSPATIALSTRUCTURE") {
      IfcObject* structure = ProductOf(a.Reference(5));
      for (uint64_t id : a.References(4)) {
        IfcObject* element = ProductOf(id);
        // The first containment read wins; a later one does not move the element.
        if (structure && element && element->containedIn == 0) element->containedIn = structure->id;
      }
    } else if (type == "IFCRELDEFINESBYTYPE") {
      uint64_t const typeId = a.Reference(5);
      // TypeOf relies on this check: it dereferences the instance of any type id found in
      // m_typeOf. An object named by several such relations keeps its first type.
      if (m_types.count(typeId) == 0) return;
      for (uint64_t id : a.References(4)) m_typeOf.emplace(id, typeId);
    } else if (type == "IFCRELDEFINESBYPROPERTIES") {
      std::vector<uint32_t> sets;
      for (uint64_t id : a.References(5))
        if (std::optional<uint32_t> set = m_properties.PropertySet(id)) sets.push_back(*set);
      if (sets.empty()) return;
      // Sets are appended in the order relations come, possibly twice; ApplyType sorts them and
      // drops repeats afterwards.
      for (uint64_t id : a.References(4))
        if (IfcObject* object = ObjectOf(id)) object->propertySets.insert(object->propertySets.end(), sets.begin(), sets.end());
    } else if (type == "IFCRELASSOCIATESMATERIAL") {
      ++m_model.counts.materialAssociations;
      std::string const material = m_properties.MaterialName(a.Reference(5));
      if (material.empty()) return;
      for (uint64_t id : a.References(4)) {
        if (IfcObject* object = ObjectOf(id)) {
          // The first named material stays, for objects and for types alike. A type's material is
          // kept apart until ApplyType, so an association made directly with the object takes
          // precedence wherever it stands in the file.
          if (object->material.empty()) object->material = material;
        } else if (auto found = m_types.find(id); found != m_types.end() && found->second.material.empty()) {
          found->second.material = material;
        }
      }
    }
  }

  // A second parent, or a parent below the child, is ignored and counted. So
  // aggregation stays a forest and the walk up always ends.
  void Aggregate(IfcObject& parent, IfcObject& child) {
    // With B already under A, a relation that puts A under B walks up from B to A, meets the child
    // and is refused. An object aggregating itself is caught at the first step.
    bool conflict = child.aggregatedBy != 0;
    for (IfcObject const* above = &parent; above && !conflict; above = ObjectOf(above->aggregatedBy))
      conflict = above == &child;
    if (conflict) {
      ++m_model.counts.aggregationConflicts;
      return;
    }
    child.aggregatedBy = parent.id;
    parent.aggregates.push_back(child.id);
  }

  // Set positions follow the order of first reading, not the file, hence the sort by fileOrder.
  // Equal positions share one fileOrder and so end up side by side, which std::unique needs to
  // remove them.
  void SortByFileOrder(std::vector<uint32_t>& sets) const {
    std::sort(sets.begin(), sets.end(), [this](uint32_t a, uint32_t b) {
      return m_model.propertySets[a].fileOrder < m_model.propertySets[b].fileOrder;
    });
    sets.erase(std::unique(sets.begin(), sets.end()), sets.end());
  }

  TypeObject const* TypeOf(IfcObject const& object) {
    auto const typed = m_typeOf.find(object.id);
    if (typed == m_typeOf.end()) return nullptr;
    TypeObject& type = m_types[typed->second];
    // The insert succeeds only the first time, so a type shared by 200 objects has its sets
    // gathered once.
    if (m_typeSetsRead.insert(typed->second).second) {
      IfcAttributes const a(m_file, *m_file.Find(typed->second));
      for (uint64_t id : a.References(5))
        if (std::optional<uint32_t> set = m_properties.PropertySet(id)) type.propertySets.push_back(*set);
      SortByFileOrder(type.propertySets);
    }
    return &type;
  }

  // The object's own sets in file order, then its type's; the type's material when it has none.
  void ApplyType(IfcObject& object) {
    // The own sets are sorted before the type's are appended, so the two groups do not mix. Own
    // sets 4, 9 and type sets 2, 9 give 4, 9, 2.
    SortByFileOrder(object.propertySets);
    TypeObject const* type = TypeOf(object);
    if (!type) return;
    if (object.material.empty()) object.material = type->material;
    for (uint32_t set : type->propertySets)
      if (std::find(object.propertySets.begin(), object.propertySets.end(), set) == object.propertySets.end())
        object.propertySets.push_back(set);
  }

  // Up through containment, else aggregation, to the first storey.
  uint64_t StoreyOf(IfcObject const& start) {
    // The start counts too, so a storey lies on itself. A beam without containment goes up to the
    // assembly that aggregates it and from there to the storey containing that assembly. The depth
    // limit matters because containment, unlike aggregation, is not checked for cycles. The result
    // is 0 when no storey is met.
    IfcObject const* object = &start;
    for (int depth = 0; object && depth < MaxNesting; ++depth) {
      if (object->category == IfcCategory::Storey) return object->id;
      object = ObjectOf(object->containedIn ? object->containedIn : object->aggregatedBy);
    }
    return 0;
  }

  StepFile const& m_file;
  IfcModel& m_model;
  IfcPropertyReader m_properties;
  std::unordered_map<uint64_t, TypeObject> m_types;
  std::unordered_set<uint64_t> m_typeSetsRead;
  std::unordered_map<uint64_t, uint64_t> m_typeOf;   // object -> its type object
  std::unordered_set<uint64_t> m_unknown;
};

}  // namespace

bool IsKeptType(std::string_view upperTypeName) {
  return IfcEntityTable::FindProduct(upperTypeName) || IfcEntityTable::IsReadEntity(upperTypeName) ||
         IfcEntityTable::IsTypeObject(upperTypeName);
}

bool IsSupportedSchema(std::string const& name) {
  // The IFC4 prefixes are spelled out so that later schemas stay out: IFC4_ADD2 passes, IFC4X3
  // does not.
  return name == "IFC2X3" || name.starts_with("IFC2X3_") || name == "IFC4" || name.starts_with("IFC4_ADD") ||
         name.starts_with("IFC4ADD");
}

HostStatus Build(StepFile const& file, IfcModel& model) {
  std::vector<std::string> const schemas = file.SchemaNames();
  if (schemas.empty())
    return HostStatus::Error(HostError::BadInput, "the file names no schema (FILE_SCHEMA is missing or empty)");
  // Only the first schema named decides. Both checks come before the model is touched.
  if (!IsSupportedSchema(schemas.front()))
    return HostStatus::Error(HostError::BadInput,
                             "unsupported schema " + schemas.front() + ": IFC2X3 and IFC4 files can be read");
  model.schema = schemas.front();
  ModelBuilder(file, model).Run();
  return HostStatus::Ok();
}

HostStatus ReadFile(char const* path, IfcModel& model) {
  StepFile file;
  HostStatus read = StepReader::ReadFile(path, IsKeptType, file);
  return read.IsOk() ? Build(file, model) : read;
}

HostStatus ReadText(std::string_view text, IfcModel& model) {
  StepFile file;
  HostStatus read = StepReader::ReadText(text, IsKeptType, file);
  return read.IsOk() ? Build(file, model) : read;
}

}  // namespace IfcModelReader
