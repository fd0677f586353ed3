// The properties of one design aspect as the importer gathers them: in the
// order met, the first value of a name kept, written straight to JSON text
// (the aspect column) without building a JSON document first.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "Host/Ifc/IfcModel.h"

class IfcAspectProperties {
 public:
  // False, and nothing changes, when the name is there already or empty.
  bool Add(std::string const& name, IfcValue value);
  bool Has(std::string const& name) const { return m_names.count(name) != 0; }
  std::vector<std::pair<std::string, IfcValue>> const& Items() const { return m_items; }

  // A JSON object; reals in their shortest exact form, non-finite ones as null.
  std::string ToJsonText() const;

  // The property type the schema declares for a value: "string", "double", "int" or "bool".
  static char const* TypeNameOf(IfcValue const& value);

 private:
  std::vector<std::pair<std::string, IfcValue>> m_items;
  std::unordered_set<std::string> m_names;
};
