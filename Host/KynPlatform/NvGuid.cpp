// GUIDs from libuuid, written in lower case.
#include "Clustrel/host/NvGuid.h"

#include <uuid/uuid.h>

#include <cstring>

// Wraps libuuid to create random GUIDs and convert them to and from text.
NvGuid NvGuid::Create() {
  NvGuid guid;
  uuid_generate_random(guid.m_bytes.data());
  return guid;
}

bool NvGuid::FromString(NvGuid& out, char const* text) {
  // Only the 36-character form, 32 hex digits and 4 hyphens, goes on to the parser.
  if (!text || std::strlen(text) != 36) return false;
  uuid_t bytes;
  if (uuid_parse(text, bytes) != 0) return false;
  std::memcpy(out.m_bytes.data(), bytes, sizeof(bytes));
  return true;
}

Utf8String NvGuid::ToString() const {
  // 36 characters plus the terminating null.
  char text[37];
  uuid_unparse_lower(m_bytes.data(), text);
  return Utf8String(text);
}

bool NvGuid::IsZero() const {
  for (uint8_t b : m_bytes)
    if (b != 0) return false;
  return true;
}
