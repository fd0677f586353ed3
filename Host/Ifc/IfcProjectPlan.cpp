// Deciding the project tree of an IFC model.
#include "Host/Ifc/IfcProjectPlan.h"

#include <algorithm>

namespace IfcProjectPlanner {
namespace {

// Sorts the model's objects, in file order, into annotations, element assemblies, loose parts and
// elements left out. An element aggregated by another is passed over in the main loop, since
// BuildAssembly reaches it from the top of its aggregation tree. Loose parts gather in one
// assembly per location, appended after the element assemblies. The walks down the tree count on
// aggregation being free of cycles, which the model reader ensures. A planner serves one run, as
// its plan is moved out at the end.
class Planner {
 public:
  explicit Planner(IfcModel const& model) : m_model(model) {}

  IfcProjectPlan Run() {
    std::map<uint64_t, IfcPlannedAssembly> locations;   // by location object, 0 = none
    for (IfcObject const& object : m_model.objects) {
      if (object.category == IfcCategory::Space || object.category == IfcCategory::Annotation) {
        m_plan.annotations.push_back(object.id);
        continue;
      }
      if (!IsElement(object.category) || ParentAssembly(object)) continue;   // parts of assemblies come with them
      if (IsAssembly(object)) {
        m_plan.assemblies.push_back(BuildAssembly(object, 0));
      } else if (IsPartOnItsOwn(object.category)) {
        IfcObject const* location = LocationOf(object);
        IfcPlannedAssembly& assembly = locations[location ? location->id : 0];
        // An empty label marks an entry the map has just created. That works because
        // LocationLabelOf gives a non-empty text in each of its cases.
        if (assembly.label.empty()) {
          assembly.object = location ? location->id : 0;
          assembly.isLocation = true;
          assembly.label = LocationLabelOf(location);
        }
        assembly.parts.push_back(object.id);
      } else {
        ++m_plan.elementsLeftOut[object.ifcClass];
      }
    }
    AppendLocations(locations);
    return std::move(m_plan);
  }

 private:
  bool IsAssembly(IfcObject const& object) const {
    // An element assembly counts as one even with nothing in it; other elements need at least one
    // aggregated child that is itself an element.
    if (object.category == IfcCategory::ElementAssembly) return true;
    if (!IsElement(object.category)) return false;
    return std::any_of(object.aggregates.begin(), object.aggregates.end(), [this](uint64_t id) {
      IfcObject const* child = m_model.Find(id);
      return child && IsElement(child->category);
    });
  }

  // The element that aggregates this element; it is an assembly by that very fact.
  IfcObject const* ParentAssembly(IfcObject const& object) const {
    IfcObject const* parent = m_model.Find(object.aggregatedBy);
    // An element aggregated directly by a storey or building has no parent assembly, so Run places
    // it itself.
    return parent && IsElement(parent->category) && IsElement(object.category) ? parent : nullptr;
  }

  IfcPlannedAssembly BuildAssembly(IfcObject const& object, int depth) {
    IfcPlannedAssembly assembly;
    assembly.object = object.id;
    assembly.label = UserLabelOf(object);
    for (uint64_t id : object.aggregates) {
      IfcObject const* child = m_model.Find(id);
      if (!child || !IsElement(child->category)) continue;
      if (!IsAssembly(*child)) {
        assembly.parts.push_back(id);
      } else if (depth + 1 < MaxAssemblyDepth) {
        assembly.assemblies.push_back(BuildAssembly(*child, depth + 1));
      } else {
        // The elements cut off here are counted, since Run passes over them as parts of a parent.
        m_plan.nestedTooDeep += CountElementsBelow(*child);
      }
    }
    return assembly;
  }

  uint64_t CountElementsBelow(IfcObject const& top) const {
    uint64_t count = 0;
    // The count includes the top element: an assembly with 3 plain parts gives 4. An explicit
    // stack is used because this walk has no depth limit.
    std::vector<IfcObject const*> pending{&top};
    while (!pending.empty()) {
      IfcObject const* object = pending.back();
      pending.pop_back();
      ++count;
      for (uint64_t id : object->aggregates)
        if (IfcObject const* child = m_model.Find(id); child && IsElement(child->category)) pending.push_back(child);
    }
    return count;
  }

  // The storey, else the first site or building up the spatial structure.
  IfcObject const* LocationOf(IfcObject const& object) const {
    // The storey was already found by the reader. The climb below serves objects without one and
    // prefers containment to aggregation at each step, as the reader does.
    if (object.storey) return m_model.Find(object.storey);
    IfcObject const* at = &object;
    for (int depth = 0; at && depth < MaxAssemblyDepth; ++depth) {
      at = m_model.Find(at->containedIn ? at->containedIn : at->aggregatedBy);
      if (at && (at->category == IfcCategory::Site || at->category == IfcCategory::Building)) return at;
    }
    return nullptr;
  }

  // In the file order of the storeys (sites, buildings); "No storey" last.
  void AppendLocations(std::map<uint64_t, IfcPlannedAssembly>& locations) {
    // The map runs by instance number, which need not follow the file. If storey 900 stands before
    // storey 120, the map yields 120 first and the sort puts 900 back in front. Pointers are
    // sorted, so the assemblies themselves move once, at the end.
    std::vector<IfcPlannedAssembly*> ordered;
    for (auto& [id, assembly] : locations) ordered.push_back(&assembly);
    auto const position = [this](IfcPlannedAssembly const* a) {
      auto const found = m_model.objectIndex.find(a->object);
      // The entry for no location has object 0, which is not in the index, so it gets the largest
      // position and sorts last.
      return found == m_model.objectIndex.end() ? UINT32_MAX : found->second;
    };
    std::sort(ordered.begin(), ordered.end(),
              [&](IfcPlannedAssembly const* a, IfcPlannedAssembly const* b) { return position(a) < position(b); });
    for (IfcPlannedAssembly* assembly : ordered) m_plan.assemblies.push_back(std::move(*assembly));
  }

  IfcModel const& m_model;
  IfcProjectPlan m_plan;
};

}  // namespace

IfcProjectPlan Plan(IfcModel const& model) { return Planner(model).Run(); }

std::string UserLabelOf(IfcObject const& object) {
  if (!object.name.empty()) return object.name;
  if (!object.tag.empty()) return object.ifcClass + " " + object.tag;
  return object.ifcClass;
}

std::string LocationLabelOf(IfcObject const* location) {
  if (!location) return "No storey";
  if (!location->name.empty()) return location->name;
  return location->ifcClass + " " + location->globalId;
}

}  // namespace IfcProjectPlanner
