// One parameter value of an ISO 10303-21 entity instance, in compact form.
// Values live in an arena (a vector of StepValue plus a text pool) owned by a
// StepFile; lists and typed values point at a contiguous run of child values,
// strings and enumerations at a slice of the text pool.
#pragma once

#include <cstdint>

enum class StepKind : uint8_t {
  Unset,      // `$`
  Derived,    // `*`
  Integer,
  Real,
  String,     // decoded to UTF-8
  Enum,       // .ELEMENT. without the dots
  Binary,     // "0ABC" without the quotes
  Reference,  // #123
  List,       // ( ... )
  Typed,      // IFCLABEL('x'): a type name and its own parameters
};

struct StepValue {
  // List and Typed: the first child in the arena and the child count.
  // String, Enum and Binary: offset and length in the text pool.
  uint32_t first = 0;
  uint32_t count = 0;
  union {
    int64_t integer;
    double real;
    uint64_t reference;
    struct {
      uint32_t offset;
      uint32_t length;
    } typeName;   // Typed: the name in the text pool
  };
  StepKind kind = StepKind::Unset;

  StepValue() : integer(0) {}
};
