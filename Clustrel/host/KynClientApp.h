// The process-wide application object: the open project and the message hub.
#pragma once

#include "Clustrel/host/KynDb.h"
#include "Clustrel/host/Messages.h"

class KynClientApp {
 public:
  static KynClientApp& App();
  KynDb* Project() const { return m_project; }
  IMessageHub& Messages() const { return *m_hub; }

 protected:
  KynClientApp() = default;
  KynDb* m_project = nullptr;
  IMessageHub* m_hub = nullptr;
};
