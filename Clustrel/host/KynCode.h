// An element's code: (code spec id, scope text, value text). Element ids in a
// scope are written in the hexadecimal form of NvStringUtilities ("0x1", "0" for 0).
#pragma once

#include "Clustrel/host/KynTypes.h"

class KynDb;

class KynCode {
 public:
  KynCode() = default;
  KynCode(KynCodeSpecId specId, Utf8String scope, Utf8String value)
      : m_specId(specId), m_scope(std::move(scope)), m_value(std::move(value)) {}

  // No spec, scope or value. Its spec id is the project's "null" code spec.
  static KynCode CreateEmpty() { return KynCode(NullSpecId, "", ""); }
  static constexpr KynCodeSpecId NullSpecId = 1;

  KynCodeSpecId GetCodeSpecId() const { return m_specId; }
  Utf8String const& GetScope() const { return m_scope; }
  Utf8String const& GetValue() const { return m_value; }
  bool IsEmpty() const { return m_value.empty(); }

  // The element id the scope text names, 0 when it names none (or no such element).
  KynElementId GetScopeElementId(KynDb const& db) const;

  bool operator==(KynCode const& o) const {
    return m_specId == o.m_specId && m_scope == o.m_scope && m_value == o.m_value;
  }

 private:
  KynCodeSpecId m_specId = NullSpecId;
  Utf8String m_scope;
  Utf8String m_value;
};
