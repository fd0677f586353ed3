// What a StepReader kept of an ISO 10303-21 file: the header entities, the
// entity instances the caller asked for (in file order, looked up by number)
// and, for every instance of the file, its number and entity type, so that a
// reference can be told apart as dangling, or to an instance not kept.
// Values are stored compactly: one arena of StepValue and one text pool.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Host/Step/StepValue.h"

struct StepInstance {
  uint64_t id = 0;          // 0 for header entities
  uint32_t type = 0;        // index of the entity type name
  uint32_t firstParam = 0;
  uint32_t paramCount = 0;
  uint32_t line = 0;        // where the instance starts
};

class StepFile {
 public:
  // Type name given to a complex instance `#1=(A(...)B(...));`; its
  // parameters are the partial entities as Typed values.
  static constexpr std::string_view ComplexTypeName = "(complex)";

  // Header entities (FILE_DESCRIPTION, FILE_NAME, FILE_SCHEMA, ...).
  std::vector<StepInstance> const& HeaderEntities() const { return m_header; }
  // The strings of FILE_SCHEMA, upper-case as written ("IFC2X3", "IFC4").
  std::vector<std::string> SchemaNames() const;

  // Kept instances in file order.
  std::vector<StepInstance> const& Instances() const { return m_instances; }
  StepInstance const* Find(uint64_t id) const;
  // True for every instance number of the file, kept or not.
  bool IsDefined(uint64_t id) const { return TypeIndexOf(id) != 0; }
  // The entity type of any instance of the file, kept or not; empty when undefined.
  std::string_view TypeNameOf(uint64_t id) const;

  std::string_view TypeName(StepInstance const& instance) const { return m_typeNames[instance.type]; }
  std::span<StepValue const> Params(StepInstance const& instance) const {
    return {m_values.data() + instance.firstParam, instance.paramCount};
  }
  std::span<StepValue const> Children(StepValue const& value) const { return {m_values.data() + value.first, value.count}; }
  std::string_view Text(StepValue const& value) const { return {m_text.data() + value.first, value.count}; }
  std::string_view TypeName(StepValue const& typed) const {
    return {m_text.data() + typed.typeName.offset, typed.typeName.length};
  }

  // Every instance of the file, kept or not.
  uint64_t InstanceCount() const { return m_instanceCount; }
  // Instances of the file per entity type name, kept or not.
  std::vector<std::pair<std::string, uint64_t>> TypeCounts() const;
  uint64_t CountOfType(std::string_view typeName) const;

  // References from kept instances to numbers the file does not define; the
  // first one found is reported through the pointers when they are given.
  uint64_t CountDanglingReferences(uint64_t* firstFrom = nullptr, uint64_t* firstTo = nullptr) const;

  // Bytes held by the arena, the text pool and the indexes (for the memory check).
  size_t MemoryUsed() const;

 private:
  friend class StepReader;

  uint32_t InternType(std::string const& name);
  // Records the type of an instance number; false when the number was seen before.
  bool MarkDefined(uint64_t id, uint32_t type);
  uint32_t TypeIndexOf(uint64_t id) const;   // type index + 1, 0 when undefined

  std::vector<StepInstance> m_header;
  std::vector<StepInstance> m_instances;
  std::unordered_map<uint64_t, uint32_t> m_index;   // instance number -> position in m_instances
  std::vector<StepValue> m_values;
  std::string m_text;
  std::vector<std::string> m_typeNames;
  std::unordered_map<std::string, uint32_t> m_typeIds;
  std::vector<uint64_t> m_typeCounts;
  // Type index + 1 of every instance number: a vector for the usual dense
  // numbering, a map for numbers too large for it.
  std::vector<uint32_t> m_typeById;
  std::unordered_map<uint64_t, uint32_t> m_typeByIdSparse;
  uint64_t m_instanceCount = 0;
};
