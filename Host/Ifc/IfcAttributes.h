// Reading the attributes of one IFC entity instance by position: text,
// references and lists of references, tolerating `$`, `*` and values of
// another kind (which read as absent) so that a sloppy writer costs a value,
// not the import.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Host/Ifc/IfcModel.h"
#include "Host/Step/StepFile.h"

class IfcAttributes {
 public:
  IfcAttributes(StepFile const& file, StepInstance const& instance)
      : m_file(file), m_params(file.Params(instance)) {}

  size_t Count() const { return m_params.size(); }
  StepValue const* At(size_t index) const { return index < m_params.size() ? &m_params[index] : nullptr; }

  // The string at index (a typed value such as IFCLABEL('x') gives its string); empty otherwise.
  std::string Text(size_t index) const {
    StepValue const* value = At(index);
    if (value && value->kind == StepKind::Typed && value->count == 1) value = &m_file.Children(*value)[0];
    return value && value->kind == StepKind::String ? std::string(m_file.Text(*value)) : std::string();
  }

  // The instance number a reference at index names; 0 otherwise.
  uint64_t Reference(size_t index) const {
    StepValue const* value = At(index);
    return value && value->kind == StepKind::Reference ? value->reference : 0;
  }

  // Every reference at index: a single one, or those of a list (typed or
  // nested lists included), in order.
  std::vector<uint64_t> References(size_t index) const {
    std::vector<uint64_t> out;
    if (StepValue const* value = At(index)) Collect(*value, out, 0);
    return out;
  }

 private:
  void Collect(StepValue const& value, std::vector<uint64_t>& out, int depth) const {
    if (value.kind == StepKind::Reference) {
      out.push_back(value.reference);
    } else if ((value.kind == StepKind::List || value.kind == StepKind::Typed) && depth < 4) {
      for (StepValue const& child : m_file.Children(value)) Collect(child, out, depth + 1);
    }
  }

  StepFile const& m_file;
  std::span<StepValue const> m_params;
};

// The kept instance a reference names; null when it names none. A number the
// file does not define at all counts as a dangling reference.
inline StepInstance const* FollowReference(StepFile const& file, IfcReadCounts& counts, uint64_t id) {
  if (id == 0) return nullptr;
  if (StepInstance const* instance = file.Find(id)) return instance;
  if (!file.IsDefined(id)) ++counts.danglingReferences;
  return nullptr;
}
