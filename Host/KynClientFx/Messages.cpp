// The message envelopes and the one-answer response.
#include "Clustrel/host/Messages.h"
#include "Host/KynClientFx/MessageText.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cassert>

JsonMessage::JsonMessage(char const* type, Json::Value const& value, bool synchronous)
    : m_type(type), m_value(value), m_synchronous(synchronous) {}

RapidJsonMessage::RapidJsonMessage(char const* type, rapidjson::Document const& document, bool synchronous)
    : m_type(type), m_synchronous(synchronous) {
  // The sender's document may die as soon as SendMessage returns.
  m_document.CopyFrom(document, m_document.GetAllocator());
}

Utf8String ToJsonText(RapidJsonMessage const& message) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  message.GetDocument().Accept(writer);
  return Utf8String(buffer.GetString(), buffer.GetSize());
}

// A second answer to the same message is a handler bug.
void MessageResponse::SetSuccess(Json::Value&& value) {
  assert(!m_answered);
  m_answered = true;
  m_success = true;
  m_hasValue = true;
  m_value = std::move(value);
}

void MessageResponse::SetError(Json::Value&& value) {
  assert(!m_answered);
  m_answered = true;
  m_success = false;
  m_hasValue = true;
  m_value = std::move(value);
}

void MessageResponse::SetError() {
  assert(!m_answered);
  m_answered = true;
  m_success = false;
  m_hasValue = false;
  m_value = Json::Value();
}
