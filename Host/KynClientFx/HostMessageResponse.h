// The hub's side of a message response: what a handler answered, read back
// to route it on or write it out.
#pragma once

#include "Clustrel/host/Messages.h"

class HostMessageResponse : public MessageResponse {
 public:
  bool IsAnswered() const { return m_answered; }
  bool IsSuccess() const { return m_success; }
  bool HasValue() const { return m_hasValue; }
  Json::Value const& GetValue() const { return m_value; }
};
