// Values of the rule sets' expression language: NULL, booleans, numbers,
// texts and objects (instances, nodes) whose members are read by name.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "Clustrel/host/KynTypes.h"

namespace PresentationEngine {

class ExprObject;

class ExprValue {
 public:
  enum class Kind { Null, Bool, Number, Text, Object };

  ExprValue() = default;
  static ExprValue Bool(bool value);
  static ExprValue Number(double value);
  static ExprValue Integer(int64_t value);
  static ExprValue Id(uint64_t value) { return Integer(static_cast<int64_t>(value)); }
  static ExprValue Text(Utf8String value);
  // A text the value does not own: it must outlive the value (row fields,
  // class names, aspect values of the drawing under way). MakeOwned copies it.
  static ExprValue TextView(std::string_view value);
  // The object must outlive the value unless keep owns it.
  static ExprValue Object(ExprObject const* object, std::shared_ptr<ExprObject const> keep = nullptr);

  Kind GetKind() const { return m_kind; }
  bool IsNull() const { return m_kind == Kind::Null; }
  bool GetBool() const { return m_bool; }
  double GetNumber() const { return m_number; }
  bool IsInteger() const { return m_isInteger; }
  int64_t GetInteger() const { return m_integer; }
  std::string_view GetText() const { return m_borrowed ? m_view : std::string_view(m_text); }
  ExprObject const* GetObject() const { return m_object; }

  // Copies a borrowed text into the value.
  void MakeOwned();
  // True when the value holds (owns a share of) the object it refers to.
  bool KeepsObject() const { return m_keep != nullptr; }

  // Booleans as they are, numbers when not zero; everything else is false.
  bool IsTrue() const;
  // Text form: numbers in their shortest form, booleans "true"/"false", NULL
  // and objects empty.
  Utf8String ToText() const;

 private:
  Kind m_kind = Kind::Null;
  bool m_bool = false;
  bool m_isInteger = false;
  int64_t m_integer = 0;
  double m_number = 0;
  bool m_borrowed = false;
  Utf8String m_text;
  std::string_view m_view;
  ExprObject const* m_object = nullptr;
  std::shared_ptr<ExprObject const> m_keep;
};

// Something with members: an instance, an aspect, a node. Names arrive in
// lower case (and as written, for GetMemberAsWritten); an unknown member is NULL.
class ExprObject {
 public:
  virtual ~ExprObject() = default;
  virtual ExprValue GetMember(std::string_view name) const = 0;
  // A member as the expression wrote it: objects whose member names are data
  // (aspect properties) find them by the exact name; the others ignore case.
  virtual ExprValue GetMemberAsWritten(std::string_view name, std::string_view) const { return GetMember(name); }
  virtual ExprValue CallMethod(std::string_view name, std::vector<ExprValue> const& args) const;
  // What the object stands for in a comparison (an instance: its id); NULL
  // when it cannot be compared.
  virtual ExprValue AsScalar() const { return ExprValue(); }
};

// The names an expression can see where it is evaluated (this, parent,
// aliases, ParentNode, ...) and the free functions it can call.
class ExprScope {
 public:
  virtual ~ExprScope() = default;
  virtual ExprValue ResolveName(std::string_view name) const = 0;
  virtual ExprValue CallFunction(std::string_view name, std::vector<ExprValue> const& args) const = 0;
};

// ASCII lower case of a name.
Utf8String LowerName(std::string_view name);

}  // namespace PresentationEngine
