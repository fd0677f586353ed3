// Property sets, quantity sets and materials of an IFC file, each read once
// and shared by every object that refers to it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "Host/Ifc/IfcModel.h"
#include "Host/Step/StepFile.h"

class IfcPropertyReader {
 public:
  IfcPropertyReader(StepFile const& file, IfcModel& model) : m_file(file), m_model(model) {}

  // The position in model.propertySets of the IfcPropertySet or
  // IfcElementQuantity numbered id, read on first use; nullopt for any other
  // property definition (door lining properties, ...), which the import leaves out.
  std::optional<uint32_t> PropertySet(uint64_t id);

  // The name of the first material of a material definition: a material, a
  // layer set or its usage, a list, a constituent set, a profile set or its
  // usage. Empty when it names none; a reference to something that is no
  // material definition counts as unexpected.
  std::string MaterialName(uint64_t id);

  // The value of IfcPropertySingleValue.NominalValue or a quantity's value;
  // nullopt for `$` and for values that are not simple.
  std::optional<IfcValue> ReadValue(StepValue const& value) const;

 private:
  std::string MaterialName(uint64_t id, int depth);
  std::string FirstMaterialOf(std::vector<uint64_t> const& ids, int depth);
  void ReadSingleValue(StepInstance const& instance, IfcPropertySet& set);
  void ReadQuantity(StepInstance const& instance, IfcPropertySet& set);

  StepFile const& m_file;
  IfcModel& m_model;
  std::unordered_map<uint64_t, std::optional<uint32_t>> m_sets;
  std::unordered_map<uint64_t, std::string> m_materials;
};
