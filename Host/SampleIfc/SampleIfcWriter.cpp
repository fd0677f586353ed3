// Writing a generated building, storey by storey.
#include "Host/SampleIfc/SampleIfcWriter.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>
#include <vector>

#include "Host/SampleIfc/IfcGlobalIds.h"
#include "Host/SampleIfc/SampleIfcGeometry.h"
#include "Host/SampleIfc/SampleIfcProperties.h"
#include "Host/SampleIfc/StepWriter.h"

namespace {

using K = SampleKind;

// What the file says an element is.
struct ProductClass {
  // Key under which the element is counted, so the counts are by IFC class and not by SampleKind.
  char const* name;          // "IfcWall"
  char const* stepName;      // "IFCWALL"
  char const* predefined;    // the PredefinedType enumeration value
  // The sizes in these texts are typed by hand and have to follow the layout's dimensions.
  char const* objectType;
};

// Several kinds share a class and differ in the predefined type: floor, roof and landing are all
// IfcSlab. The predefined type has to be a value of that class's own enumeration.
ProductClass ClassOf(K kind) {
  switch (kind) {
    case K::FloorSlab: return {"IfcSlab", "IFCSLAB", "FLOOR", "Floor slab 250"};
    case K::BaseSlab: return {"IfcSlab", "IFCSLAB", "BASESLAB", "Ground slab 250"};
    case K::RoofSlab: return {"IfcSlab", "IFCSLAB", "ROOF", "Roof slab 250"};
    case K::Landing: return {"IfcSlab", "IFCSLAB", "LANDING", "Stair landing 180"};
    case K::Column: return {"IfcColumn", "IFCCOLUMN", "COLUMN", "Concrete column 400x400"};
    case K::Beam: return {"IfcBeam", "IFCBEAM", "BEAM", "Steel beam I 400"};
    case K::BottomChord: return {"IfcBeam", "IFCBEAM", "BEAM", "Truss bottom chord 150x200"};
    case K::ExternalWall: return {"IfcWall", "IFCWALL", "SOLIDWALL", "External wall 300"};
    case K::Partition: return {"IfcWall", "IFCWALL", "PARTITIONING", "Partition 120"};
    case K::Window: return {"IfcWindow", "IFCWINDOW", "WINDOW", "Window 1400x1500"};
    case K::ExternalDoor: return {"IfcDoor", "IFCDOOR", "DOOR", "Entrance door 1000x2200"};
    case K::InternalDoor: return {"IfcDoor", "IFCDOOR", "DOOR", "Door 900x2100"};
    case K::Duct: return {"IfcDuctSegment", "IFCDUCTSEGMENT", "RIGIDSEGMENT", "Duct 400x300"};
    case K::Pipe: return {"IfcPipeSegment", "IFCPIPESEGMENT", "RIGIDSEGMENT", "Pipe DN100"};
    case K::Stair: return {"IfcStair", "IFCSTAIR", "HALF_TURN_STAIR", "Half-turn stair"};
    case K::StairFlight: return {"IfcStairFlight", "IFCSTAIRFLIGHT", "STRAIGHT", "Stair flight 10 risers"};
    case K::Truss: return {"IfcElementAssembly", "IFCELEMENTASSEMBLY", "TRUSS", "Roof truss"};
    case K::TopChord: return {"IfcMember", "IFCMEMBER", "CHORD", "Truss top chord 150x200"};
    case K::TrussPost: return {"IfcMember", "IFCMEMBER", "POST", "Truss post 100x100"};
    case K::TrussBrace: return {"IfcMember", "IFCMEMBER", "BRACE", "Truss brace 80x80"};
  }
  return {"IfcBuildingElementProxy", "IFCBUILDINGELEMENTPROXY", "NOTDEFINED", ""};
}

// The elements of one storey waiting for the relations written after them.
struct StoreyRelations {
  // Just the elements that are part of nothing; the parts of a stair or truss belong to the storey
  // through their assembly.
  std::vector<uint64_t> contained;
  // An ordered map, so the relations come out in layout order and the file does not change between
  // runs.
  std::map<int, std::pair<uint64_t, std::vector<uint64_t>>> assemblies;   // layout index -> (assembly, parts)
  std::map<std::string, std::vector<uint64_t>> byMaterial;
  std::map<std::string, size_t> setIndex;                                 // set key -> position in sets
  std::vector<std::pair<uint64_t, std::vector<uint64_t>>> sets;           // (set, elements) in the order first used
};

// Writes the model as one forward stream: an entity's id is known once it has been written, so
// whatever another entity refers to is written first and relations come last. Run writes the
// project, site, building and storeys, then the contents storey by storey. Just the ids waiting
// for relations are held, and those are dropped after each storey.
class ModelWriter {
 public:
  ModelWriter(SampleIfcOptions const& options, std::FILE* out, SampleIfcCounts& counts)
      : m_options(options), m_layout(options), m_out(out), m_geometry(m_out), m_ids(options.seed), m_counts(counts) {}

  HostStatus Run() {
    m_counts = SampleIfcCounts();
    m_out.Open(Header());
    // Before Project, which refers to the model context.
    m_geometry.WriteContexts();
    uint64_t const project = Project();
    // Placements form a chain from site to building to storey to element, so an element's
    // coordinates stay relative to its storey.
    uint64_t const sitePlacement = m_geometry.Placement(0, {0, 0, 0});
    uint64_t const site = Spatial("IFCSITE", "Site", sitePlacement);
    uint64_t const buildingPlacement = m_geometry.Placement(sitePlacement, {0, 0, 0});
    uint64_t const building = Spatial("IFCBUILDING", "Sample building", buildingPlacement);
    Aggregate(project, {site});
    Aggregate(site, {building});

    std::vector<uint64_t> storeys, placements;
    // All storeys are written before any contents, because the aggregation under the building
    // needs the ids of all of them. Both vectors are in storey order and are indexed by it below.
    for (int s = 0; s < m_options.storeys; ++s) {
      SampleStorey const storey = m_layout.Storey(s);
      placements.push_back(m_geometry.Placement(buildingPlacement, {0, 0, storey.elevation}));
      storeys.push_back(Spatial("IFCBUILDINGSTOREY", storey.name, placements.back(), storey.elevation));
    }
    Aggregate(building, storeys);
    m_counts.storeys = storeys.size();
    for (int s = 0; s < m_options.storeys; ++s) Storey(s, storeys[size_t(s)], placements[size_t(s)]);
    // Read after the last entity has been written, so the count covers them all.
    m_counts.instances = m_out.InstanceCount();
    return m_out.Finish();
  }

 private:
  StepHeader Header() const {
    StepHeader header;
    header.description = "ViewDefinition [ReferenceView]";
    // Built from the options, for example sample-s3-4x3-seed1.ifc. With the fixed time stamp
    // below, equal options give an equal header.
    header.name = "sample-s" + std::to_string(m_options.storeys) + "-" + std::to_string(m_options.baysX) + "x" +
                  std::to_string(m_options.baysY) + "-seed" + std::to_string(m_options.seed) + ".ifc";
    header.timeStamp = "2026-01-01T00:00:00";
    header.author = "Clustrel";
    header.organization = "Clustrel";
    header.preprocessor = "clustrel-host sample-ifc";
    header.originatingSystem = "clustrel-host";
    header.schema = "IFC4";
    return header;
  }

  // GlobalId and the unset owner history of every rooted entity.
  void Root() { m_out.Text(m_ids.Next()).Unset(); }

  uint64_t Project() {
    struct Unit {
      char const* type;
      char const* prefix;
      char const* name;
    };
    Unit const units[] = {{"LENGTHUNIT", nullptr, "METRE"},
                          {"AREAUNIT", nullptr, "SQUARE_METRE"},
                          {"VOLUMEUNIT", nullptr, "CUBIC_METRE"},
                          {"PLANEANGLEUNIT", nullptr, "RADIAN"},
                          {"MASSUNIT", "KILO", "GRAM"}};
    // The units are written in full before the assignment that lists them, and the assignment
    // before the project.
    std::vector<uint64_t> unitIds;
    for (Unit const& unit : units) {
      unitIds.push_back(m_out.Begin("IFCSIUNIT"));
      // Dimensions of an IfcSIUnit is a derived attribute, which a STEP file marks with an
      // asterisk instead of a value.
      m_out.Derived().Enum(unit.type);
      // Kilogram is the one unit with a prefix, since the IFC base name is GRAM. Length stays in
      // plain metres, as the layout's dimensions are.
      if (unit.prefix) m_out.Enum(unit.prefix);
      else m_out.Unset();
      m_out.Enum(unit.name);
      m_out.End();
    }
    uint64_t const assignment = m_out.Begin("IFCUNITASSIGNMENT");
    m_out.Refs(unitIds);
    m_out.End();
    uint64_t const project = m_out.Begin("IFCPROJECT");
    Root();
    // In order: name, description, object type, long name and phase.
    m_out.Text("Sample building").Text("A generated building").Unset().Text("Clustrel sample building").Text("Design");
    m_out.OpenList().Ref(m_geometry.ModelContext()).Close().Ref(assignment);
    m_out.End();
    return project;
  }

  // Site, building or storey: the storey also gets its elevation.
  uint64_t Spatial(char const* type, std::string const& name, uint64_t placement, double elevation = -1) {
    // The default of -1 stands for no elevation. This works because storey elevations start at 0,
    // so the ground floor still counts as a storey.
    bool const storey = elevation >= 0;
    uint64_t const id = m_out.Begin(type);
    Root();
    // Name, description, object type, placement, representation, long name and composition type,
    // which the three classes have in common.
    m_out.Text(name).Unset().Unset().Ref(placement).Unset().Unset().Enum("ELEMENT");
    if (storey) m_out.Real(elevation);
    else if (std::string_view(type) == "IFCSITE") m_out.Unset().Unset().Unset().Unset().Unset();
    else m_out.Unset().Unset().Unset();
    m_out.End();
    return id;
  }

  // Opens an entity of its own, so whole and parts must already be written and no other entity may
  // be open.
  void Aggregate(uint64_t whole, std::vector<uint64_t> const& parts) {
    m_out.Begin("IFCRELAGGREGATES");
    Root();
    m_out.Unset().Unset().Ref(whole).Refs(parts);
    m_out.End();
  }

  // Writes the storey's elements first while noting which relations they need, then the relations.
  // Property sets are shared within a storey, as the notes are local to this call; materials are
  // shared across the file.
  void Storey(int index, uint64_t storey, uint64_t placement) {
    StoreyRelations relations;
    m_layout.ForEachElement(index, [&](int layoutIndex, SampleElement const& element) {
      uint64_t const id = Element(element, placement);
      // Parts are filed under the layout index of their assembly, the number partOf holds, because
      // the assembly's entity id is known to this function alone.
      if (element.partOf >= 0) relations.assemblies[element.partOf].second.push_back(id);
      else relations.contained.push_back(id);
      if (element.kind == K::Stair || element.kind == K::Truss) {
        // Same key as its parts use, so id and parts meet in one entry.
        relations.assemblies[layoutIndex].first = id;
        ++m_counts.assemblies;
      }
      std::string const material = SampleIfcProperties::MaterialOf(element.kind).name;
      if (!material.empty()) relations.byMaterial[material].push_back(id);
      for (SamplePropertySet const& set : SampleIfcProperties::SetsOf(element, index, m_options)) {
        std::string key = set.Key();
        // The current size is offered as the position and kept if the key is new, in which case
        // the set is appended at exactly that position. A second column with equal values finds
        // the key and just adds its id to the existing set.
        auto [found, added] = relations.setIndex.emplace(std::move(key), relations.sets.size());
        // The set is written here, between two elements, when no other entity is open.
        if (added) relations.sets.emplace_back(PropertySet(set), std::vector<uint64_t>());
        relations.sets[found->second].second.push_back(id);
      }
    });

    m_out.Begin("IFCRELCONTAINEDINSPATIALSTRUCTURE");
    Root();
    // Name, description, the elements and then the storey. With at least one bay the list is not
    // empty.
    m_out.Text("Storey contents").Unset().Refs(relations.contained).Ref(storey);
    m_out.End();
    for (auto const& [layoutIndex, assembly] : relations.assemblies) Aggregate(assembly.first, assembly.second);
    for (auto const& [name, elements] : relations.byMaterial) {
      uint64_t const material = Material(name);   // written before the relation begins
      m_out.Begin("IFCRELASSOCIATESMATERIAL");
      Root();
      m_out.Unset().Unset().Refs(elements).Ref(material);
      m_out.End();
    }
    for (auto const& [set, elements] : relations.sets) {
      m_out.Begin("IFCRELDEFINESBYPROPERTIES");
      Root();
      m_out.Unset().Unset().Refs(elements).Ref(set);
      m_out.End();
    }
  }

  // Placement and shape are entities of their own and have to be complete before the element
  // begins.
  uint64_t Element(SampleElement const& element, uint64_t storeyPlacement) {
    ProductClass const type = ClassOf(element.kind);
    uint64_t const placement = m_geometry.Placement(storeyPlacement, element.origin, element.axis, element.refDirection);
    // 0 stands for no shape and is written as unset below; it applies to the assemblies, which are
    // seen through their parts.
    uint64_t const shape =
        element.shape.depth > 0 ? m_geometry.ProductShape(element.shape, SampleIfcProperties::MaterialOf(element.kind)) : 0;
    uint64_t const id = m_out.Begin(type.stepName);
    Root();
    // Name, description, object type and placement, followed by representation and tag: the
    // attributes building elements have in common.
    m_out.Text(element.name).Unset().Text(type.objectType).Ref(placement);
    if (shape) m_out.Ref(shape);
    else m_out.Unset();
    m_out.Text(element.tag);
    SampleShape const& s = element.shape;
    // The remaining attributes depend on the class and go by position. Doors and windows want the
    // overall height before the width, hence depth before x.
    switch (element.kind) {
      case K::Window: m_out.Real(s.depth).Real(s.x).Enum(type.predefined).Enum("SINGLE_PANEL").Unset(); break;
      case K::ExternalDoor:
      case K::InternalDoor: m_out.Real(s.depth).Real(s.x).Enum(type.predefined).Enum("SINGLE_SWING_LEFT").Unset(); break;
      // Risers, treads, riser height and tread length: 10, 9, 0.175 and 0.28. There is one tread
      // fewer than risers because the last riser leads onto the landing or floor.
      case K::StairFlight: m_out.Integer(int64_t(s.z)).Integer(int64_t(s.z) - 1).Real(s.y).Real(s.x).Enum(type.predefined); break;
      case K::Truss: m_out.Enum("FACTORY").Enum(type.predefined); break;
      default: m_out.Enum(type.predefined); break;
    }
    m_out.End();
    ++m_counts.elements[type.name];
    // Counts assemblies as well as their parts, as ElementCount does.
    ++m_counts.totalElements;
    return id;
  }

  // Writes a material on first use and returns the same id afterwards. Since it may write, it must
  // not be called while another entity is open.
  uint64_t Material(std::string const& name) {
    auto const known = m_materials.find(name);
    if (known != m_materials.end()) return known->second;
    uint64_t const id = m_out.Begin("IFCMATERIAL");
    m_out.Text(name).Unset().Unset();
    m_out.End();
    m_materials.emplace(name, id);
    return id;
  }

  uint64_t PropertySet(SamplePropertySet const& set) {
    std::vector<uint64_t> items;
    // Each property is an entity of its own; their ids are collected in order and listed by the
    // set written after them.
    for (SampleProperty const& property : set.properties) {
      if (set.isQuantitySet) {
        items.push_back(m_out.Begin(property.type));
        // Name, description, unit, value and formula; leaving the unit unset makes the project's
        // units apply.
        m_out.Text(property.name).Unset().Unset().Real(std::get<double>(property.value)).Unset();
      } else {
        items.push_back(m_out.Begin("IFCPROPERTYSINGLEVALUE"));
        // A property's value is wrapped in its type, as in IFCLABEL('R 90'), because the attribute
        // accepts values of many types and a reader has to be told which.
        m_out.Text(property.name).Unset().OpenTyped(property.type);
        std::visit([this](auto const& value) {
          using T = std::decay_t<decltype(value)>;
          if constexpr (std::is_same_v<T, std::string>) m_out.Text(value);
          else if constexpr (std::is_same_v<T, double>) m_out.Real(value);
          else if constexpr (std::is_same_v<T, int64_t>) m_out.Integer(value);
          else m_out.Bool(value);
        }, property.value);
        m_out.Close().Unset();
      }
      m_out.End();
    }
    uint64_t const id = m_out.Begin(set.isQuantitySet ? "IFCELEMENTQUANTITY" : "IFCPROPERTYSET");
    Root();
    m_out.Text(set.name).Unset();
    // An element quantity has one attribute more than a property set, the method of measurement,
    // which comes before the list.
    if (set.isQuantitySet) m_out.Text("BaseQuantities");
    m_out.Refs(items);
    m_out.End();
    return id;
  }

  SampleIfcOptions m_options;
  SampleIfcLayout m_layout;
  // Declared before m_geometry, which is constructed from it; members are initialised in the order
  // of declaration.
  StepWriter m_out;
  SampleIfcGeometry m_geometry;
  IfcGlobalIds m_ids;
  // The caller's object, reset at the start of Run and filled while writing, so after a failure it
  // may hold partial counts.
  SampleIfcCounts& m_counts;
  std::map<std::string, uint64_t> m_materials;
};

void RemoveQuietly(std::string const& path) {
  // The overload with an error code does not throw, so a failed removal cannot displace the error
  // that is about to be returned.
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

}  // namespace

namespace SampleIfcWriter {

// Returns an empty string when the options can be used, otherwise the message for the user.
std::string CheckOptions(SampleIfcOptions const& options) {
  std::string const range = " must be between 1 and " + std::to_string(MaxStoreysOrBays);
  if (options.storeys < 1 || options.storeys > MaxStoreysOrBays) return "--storeys" + range;
  if (options.baysX < 1 || options.baysX > MaxStoreysOrBays || options.baysY < 1 || options.baysY > MaxStoreysOrBays)
    return "--bays X Y: both" + range;
  // After the range checks, because ElementCount converts to unsigned and relies on values that
  // are not negative.
  uint64_t const elements = SampleIfcLayout::ElementCount(options);
  if (elements > MaxElements)
    return "the model would have " + std::to_string(elements) + " elements; at most " + std::to_string(MaxElements) +
           " can be made";
  return {};
}

// Checks the options itself, so it can be called directly with any stream; counts is left
// untouched if they are refused. Closing the stream remains the caller's task.
HostStatus Write(SampleIfcOptions const& options, std::FILE* out, SampleIfcCounts& counts) {
  std::string const problem = CheckOptions(options);
  if (!problem.empty()) return HostStatus::Error(HostError::BadInput, problem);
  return ModelWriter(options, out, counts).Run();
}

// Writes to a temporary file and renames it at the end, so a failed run leaves whatever was at the
// path as it was.
HostStatus WriteFile(SampleIfcOptions const& options, std::string const& path, bool replace, SampleIfcCounts& counts) {
  // Checked before the disk is touched, so refused options do not create a file.
  std::string const problem = CheckOptions(options);
  if (!problem.empty()) return HostStatus::Error(HostError::BadInput, problem);
  std::error_code failed;
  if (!replace && std::filesystem::exists(path, failed))
    return HostStatus::Error(HostError::Refused, path + " exists; use --force to replace it");
  // In the same directory as the target, so the rename stays within one file system; the process
  // id keeps two running processes from sharing a file.
  std::string const temporary = path + ".writing-" + std::to_string(::getpid());
  std::FILE* out = std::fopen(temporary.c_str(), "wb");
  if (!out) return HostStatus::Error(HostError::Io, "cannot write " + temporary);
  HostStatus written = Write(options, out, counts);
  // Closing flushes what is still buffered, so a full disk may show up just here. An earlier error
  // is kept, as it is nearer to the cause.
  if (std::fclose(out) != 0 && written.IsOk()) written = HostStatus::Error(HostError::Io, "cannot write " + temporary);
  if (written.IsOk()) {
    // After the close, so the file is complete when it appears under its final name; on POSIX
    // systems the rename replaces an existing file in one step.
    std::filesystem::rename(temporary, path, failed);
    if (failed) written = HostStatus::Error(HostError::Io, "cannot move the model to " + path + ": " + failed.message());
  }
  // Covers failures of writing, closing and renaming alike, so no temporary file is left on
  // purpose.
  if (!written.IsOk()) RemoveQuietly(temporary);
  return written;
}

}  // namespace SampleIfcWriter
