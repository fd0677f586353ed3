// The reference host's application object: what the library reads, and the
// setters of whoever opens or closes the project.
#pragma once

#include "Clustrel/host/KynClientApp.h"

class HostClientApp final : public KynClientApp {
 public:
  // The object KynClientApp::App() answers.
  static HostClientApp& App();

  void SetProject(KynDb* project) { m_project = project; }
  void SetMessages(IMessageHub& hub) { m_hub = &hub; }

 private:
  HostClientApp();
};
