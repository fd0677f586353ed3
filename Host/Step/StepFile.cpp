// Lookups over the instances a StepReader kept.
#include "Host/Step/StepFile.h"

#include <algorithm>

namespace {
// Numbers below this index a vector (at most 64 MB of it).
constexpr uint64_t DenseLimit = uint64_t(1) << 24;
}

// Walks FILE_SCHEMA(('IFC4')) two levels down: the entity's parameter is a List and the names are
// its String children. Other kinds are passed over, repeated names stay, and without such an
// entity the result is empty.
std::vector<std::string> StepFile::SchemaNames() const {
  std::vector<std::string> names;
  for (StepInstance const& entity : m_header) {
    if (TypeName(entity) != "FILE_SCHEMA") continue;
    for (StepValue const& param : Params(entity)) {
      if (param.kind != StepKind::List) continue;
      for (StepValue const& item : Children(param)) {
        if (item.kind != StepKind::String) continue;
        std::string name(Text(item));
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return char(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c); });
        names.push_back(std::move(name));
      }
    }
  }
  return names;
}

// Null means either that the file lacks the number or that its instance was not kept; IsDefined
// tells the two apart. The pointer goes stale if m_instances grows.
StepInstance const* StepFile::Find(uint64_t id) const {
  auto const found = m_index.find(id);
  return found == m_index.end() ? nullptr : &m_instances[found->second];
}

uint32_t StepFile::TypeIndexOf(uint64_t id) const {
  if (id < DenseLimit) return id < m_typeById.size() ? m_typeById[size_t(id)] : 0;
  auto const found = m_typeByIdSparse.find(id);
  return found == m_typeByIdSparse.end() ? 0 : found->second;
}

std::string_view StepFile::TypeNameOf(uint64_t id) const {
  uint32_t const type = TypeIndexOf(id);
  return type == 0 ? std::string_view() : std::string_view(m_typeNames[type - 1]);
}

bool StepFile::MarkDefined(uint64_t id, uint32_t type) {
  ++m_instanceCount;
  if (id >= DenseLimit) return m_typeByIdSparse.emplace(id, type + 1).second;
  // Grows to id + 1 or to double the size, whichever is more, so ascending numbers do not resize
  // on each call: at size 6, id 6 asks for max(7, 12) = 12. New slots are 0, which reads as
  // undefined. The cap cannot cut below id + 1, since id is under DenseLimit here.
  if (id >= m_typeById.size()) m_typeById.resize(std::min(std::max(size_t(id) + 1, m_typeById.size() * 2), size_t(DenseLimit)), 0);
  if (m_typeById[size_t(id)] != 0) return false;
  m_typeById[size_t(id)] = type + 1;
  return true;
}

// The index is a position in both m_typeNames and m_typeCounts, so the two must grow together.
// Header entity names get an index too, but their count stays 0 unless a data instance uses the
// same name.
uint32_t StepFile::InternType(std::string const& name) {
  auto const found = m_typeIds.find(name);
  if (found != m_typeIds.end()) return found->second;
  uint32_t const id = uint32_t(m_typeNames.size());
  m_typeNames.push_back(name);
  m_typeCounts.push_back(0);
  m_typeIds.emplace(name, id);
  return id;
}

std::vector<std::pair<std::string, uint64_t>> StepFile::TypeCounts() const {
  std::vector<std::pair<std::string, uint64_t>> counts;
  for (size_t i = 0; i < m_typeNames.size(); ++i)
    if (m_typeCounts[i]) counts.emplace_back(m_typeNames[i], m_typeCounts[i]);
  std::sort(counts.begin(), counts.end());
  return counts;
}

// The match is exact and the lexer stores names in upper case, so "IfcWall" gives 0 where
// "IFCWALL" gives the count.
uint64_t StepFile::CountOfType(std::string_view typeName) const {
  auto const found = m_typeIds.find(std::string(typeName));
  return found == m_typeIds.end() ? 0 : m_typeCounts[found->second];
}

// A stack of pointers replaces recursion through nested lists. Values come off it last first, so
// for #5=A(#8,#9) with both undefined the pair reported is 5 and 9. A repeated reference counts
// each time, and the output pointers are not written when the count is 0.
uint64_t StepFile::CountDanglingReferences(uint64_t* firstFrom, uint64_t* firstTo) const {
  uint64_t count = 0;
  std::vector<StepValue const*> pending;
  for (StepInstance const& instance : m_instances) {
    for (StepValue const& param : Params(instance)) pending.push_back(&param);
    while (!pending.empty()) {
      StepValue const& value = *pending.back();
      pending.pop_back();
      if (value.kind == StepKind::List || value.kind == StepKind::Typed) {
        for (StepValue const& child : Children(value)) pending.push_back(&child);
      } else if (value.kind == StepKind::Reference && !IsDefined(value.reference)) {
        if (count == 0 && firstFrom) *firstFrom = instance.id;
        if (count == 0 && firstTo) *firstTo = value.reference;
        ++count;
      }
    }
  }
  return count;
}

size_t StepFile::MemoryUsed() const {
  // Vectors count by capacity, since reserved room is held too. A map entry is estimated as key,
  // value and two pointers: 8 + 4 + 16 = 28 bytes where pointers take 8.
  return m_values.capacity() * sizeof(StepValue) + m_text.capacity() + m_instances.capacity() * sizeof(StepInstance) +
         m_index.size() * (sizeof(uint64_t) + sizeof(uint32_t) + 2 * sizeof(void*)) +
         m_typeById.capacity() * sizeof(uint32_t) +
         m_typeByIdSparse.size() * (sizeof(uint64_t) + sizeof(uint32_t) + 2 * sizeof(void*));
}
