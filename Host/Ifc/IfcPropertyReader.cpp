// Reading property sets, quantities and material definitions.
#include "Host/Ifc/IfcPropertyReader.h"

#include "Host/Ifc/IfcAttributes.h"

namespace {
// Material definitions nest a few levels (usage -> set -> layer -> material).
constexpr int MaxMaterialDepth = 6;
}

// Takes off one typed wrapper and converts what is inside: IFCBOOLEAN(.T.) becomes the enum T and
// then true. Lists, references and a second wrapper yield nullopt.
std::optional<IfcValue> IfcPropertyReader::ReadValue(StepValue const& value) const {
  StepValue const* v = &value;
  if (v->kind == StepKind::Typed) {
    if (v->count != 1) return std::nullopt;
    v = &m_file.Children(*v)[0];
  }
  switch (v->kind) {
    case StepKind::String: return IfcValue(std::string(m_file.Text(*v)));
    case StepKind::Real: return IfcValue(v->real);
    case StepKind::Integer: return IfcValue(v->integer);
    case StepKind::Enum: {
      std::string_view const text = m_file.Text(*v);
      if (text == "T") return IfcValue(true);
      if (text == "F") return IfcValue(false);
      // A logical has a third state that bool cannot hold, so it is kept as text.
      if (text == "U") return IfcValue(std::string("UNKNOWN"));
      return IfcValue(std::string(text));
    }
    default: return std::nullopt;
  }
}

void IfcPropertyReader::ReadSingleValue(StepInstance const& instance, IfcPropertySet& set) {
  IfcAttributes const a(m_file, instance);
  std::string name = a.Text(0);
  StepValue const* nominal = a.At(2);
  // A property without a name or value is dropped and the rest of the set is still read.
  if (name.empty() || !nominal) return;
  if (std::optional<IfcValue> value = ReadValue(*nominal)) set.properties.push_back({std::move(name), std::move(*value)});
}

void IfcPropertyReader::ReadQuantity(StepInstance const& instance, IfcPropertySet& set) {
  IfcAttributes const a(m_file, instance);
  std::string name = a.Text(0);
  // A quantity has its unit at 2, where a single value has its nominal value, so the amount is
  // read from 3.
  StepValue const* amount = a.At(3);
  if (name.empty() || !amount) return;
  if (std::optional<IfcValue> value = ReadValue(*amount)) set.properties.push_back({std::move(name), std::move(*value)});
}

std::optional<uint32_t> IfcPropertyReader::PropertySet(uint64_t id) {
  auto const known = m_sets.find(id);
  // Answers of nullopt are remembered too, so a definition that is left out is not followed again
  // for each relation naming it.
  if (known != m_sets.end()) return known->second;
  std::optional<uint32_t> result;
  StepInstance const* instance = FollowReference(m_file, m_model.counts, id);
  std::string_view const type = instance ? m_file.TypeName(*instance) : std::string_view();
  bool const quantities = type == "IFCELEMENTQUANTITY";
  if (type == "IFCPROPERTYSET" || quantities) {
    IfcAttributes const a(m_file, *instance);
    IfcPropertySet set;
    set.id = id;
    // The place of the instance in the kept instances, taken as a pointer difference; it gives the
    // reader an order independent of when the set was first asked for.
    set.fileOrder = uint32_t(instance - m_file.Instances().data());
    set.name = a.Text(2);
    set.isQuantitySet = quantities;
    // An element quantity has its method of measurement at 4, which moves its members to 5.
    for (uint64_t member : a.References(quantities ? 5 : 4)) {
      StepInstance const* item = FollowReference(m_file, m_model.counts, member);
      if (!item) continue;
      std::string_view const itemType = m_file.TypeName(*item);
      // Members of other kinds, such as enumerated or complex properties, are passed over; a set
      // left without values is still stored.
      if (itemType == "IFCPROPERTYSINGLEVALUE") ReadSingleValue(*item, set);
      else if (itemType.starts_with("IFCQUANTITY")) ReadQuantity(*item, set);
    }
    ++(quantities ? m_model.counts.quantitySets : m_model.counts.propertySets);
    m_model.counts.propertyValues += set.properties.size();
    // A position is handed out, not a pointer, because it stays right while the vector grows.
    result = uint32_t(m_model.propertySets.size());
    m_model.propertySets.push_back(std::move(set));
  }
  m_sets.emplace(id, result);
  return result;
}

std::string IfcPropertyReader::MaterialName(uint64_t id) { return MaterialName(id, 0); }

// Members without a named material are passed over, so a layer set whose first layer has none
// takes the name from the second.
std::string IfcPropertyReader::FirstMaterialOf(std::vector<uint64_t> const& ids, int depth) {
  for (uint64_t id : ids) {
    std::string name = MaterialName(id, depth + 1);
    if (!name.empty()) return name;
  }
  return {};
}

std::string IfcPropertyReader::MaterialName(uint64_t id, int depth) {
  // A layer set usage is at depth 0, its set at 1, the layer at 2 and the material at 3, well
  // inside the limit. A definition that refers back to itself is ended by this check, because the
  // cache is filled only after the members have been walked.
  if (depth > MaxMaterialDepth) return {};
  auto const known = m_materials.find(id);
  if (known != m_materials.end()) return known->second;
  StepInstance const* instance = FollowReference(m_file, m_model.counts, id);
  if (!instance) {
    // The id exists in the file but its instance was not kept, so it is no material entity the
    // reader knows.
    if (m_file.IsDefined(id)) ++m_model.counts.unexpectedReferences;
    return {};
  }
  IfcAttributes const a(m_file, *instance);
  std::string_view const type = m_file.TypeName(*instance);
  std::string name;
  if (type == "IFCMATERIAL") {
    name = a.Text(0);
  } else if (type == "IFCMATERIALLAYER" || type == "IFCMATERIALLAYERWITHOFFSETS" || type == "IFCMATERIALLAYERSETUSAGE" ||
             type == "IFCMATERIALLAYERSET" || type == "IFCMATERIALLIST" || type == "IFCMATERIALPROFILESETUSAGE" ||
             type == "IFCMATERIALPROFILESETUSAGETAPERING") {
    // The material, layers, set or materials come first in all of these.
    name = FirstMaterialOf(a.References(0), depth);
  } else if (type == "IFCMATERIALCONSTITUENT" || type == "IFCMATERIALCONSTITUENTSET" || type == "IFCMATERIALPROFILE" ||
             type == "IFCMATERIALPROFILEWITHOFFSETS" || type == "IFCMATERIALPROFILESET") {
    // Name and Description first, then the material or the members.
    name = FirstMaterialOf(a.References(2), depth);
  } else {
    // The empty name is stored below as well, so this id is counted here once however many objects
    // share it.
    ++m_model.counts.unexpectedReferences;
  }
  m_materials.emplace(id, name);
  return name;
}
