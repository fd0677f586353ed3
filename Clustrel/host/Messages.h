// Messages between the host user interface and its handlers, and the hub that
// routes them.
#pragma once

#include <json/json.h>
#include <rapidjson/document.h>

#include <set>

#include "Clustrel/host/KynTypes.h"

class IMessage {
 public:
  virtual ~IMessage() = default;
  virtual char const* GetType() const = 0;
};

// A message carrying a JSON value (requests in, notifications out).
class JsonMessage : public IMessage {
 public:
  JsonMessage(char const* type, Json::Value const& value, bool synchronous);
  char const* GetType() const override { return m_type.c_str(); }
  Json::Value const& GetValue() const { return m_value; }
  bool IsSynchronous() const { return m_synchronous; }

 private:
  Utf8String m_type;
  Json::Value m_value;
  bool m_synchronous;
};

// A message carrying a rapidjson document; the document is copied.
class RapidJsonMessage : public IMessage {
 public:
  RapidJsonMessage(char const* type, rapidjson::Document const& document, bool synchronous);
  char const* GetType() const override { return m_type.c_str(); }
  rapidjson::Document const& GetDocument() const { return m_document; }

 private:
  Utf8String m_type;
  rapidjson::Document m_document;
  bool m_synchronous;
};

// The answer to one handled message: exactly one Set call per message. The
// hub reads it back through its own subclass.
class MessageResponse {
 public:
  void SetSuccess(Json::Value&& value);
  void SetError(Json::Value&& value);
  void SetError();

 protected:
  bool m_answered = false;
  bool m_success = false;
  bool m_hasValue = false;
  Json::Value m_value;
};

class IMessageHandler {
 public:
  virtual void HandleMessage(IMessage const& message, MessageResponse& response) = 0;
  virtual std::set<Utf8String> GetMessageTypes() { return {}; }
  virtual ~IMessageHandler() = default;
};

class IMessageHub {
 public:
  virtual ~IMessageHub() = default;
  // Posts to the user interface; returns at once.
  virtual void SendMessage(IMessage const& message) = 0;
  virtual void AddHandler(IMessageHandler& handler) = 0;
  virtual void RemoveHandler(IMessageHandler& handler) = 0;
};
