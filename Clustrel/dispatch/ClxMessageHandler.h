// The library's single message handler: a fixed table from message type to
// request handler, and the turn of a handler's status into the host's response.
#pragma once

#include <json/json.h>

#include <map>
#include <set>

#include "Clustrel/host/Messages.h"

// Writes the response body, reads the request; 0 = success.
using MessageHandlerFn = int (*)(Json::Value& response, Json::Value const& request);

class ClxMessageHandler : public IMessageHandler {
 public:
  ClxMessageHandler();
  ~ClxMessageHandler() override;

  void HandleMessage(IMessage const& message, MessageResponse& response) override;
  std::set<Utf8String> GetMessageTypes() override;

  // Attach to and detach from the host's message hub.
  void Register();
  void Unregister();

 private:
  std::map<Utf8String, MessageHandlerFn>* m_handlers;
};
