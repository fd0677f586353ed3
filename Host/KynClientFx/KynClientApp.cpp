// The process-wide application object of the reference host.
#include "Host/KynClientFx/HostClientApp.h"

#include "Host/KynClientFx/MessageHub.h"

HostClientApp::HostClientApp() { m_hub = &HostHub(); }

HostClientApp& HostClientApp::App() {
  static HostClientApp app;
  return app;
}

KynClientApp& KynClientApp::App() { return HostClientApp::App(); }
