// The process-wide application object of the reference host.
#include "Clustrel/host/KynClientApp.h"

#include "Host/KynClientFx/MessageHub.h"

KynClientApp::KynClientApp() : m_hub(&HostHub()) {}

KynClientApp& KynClientApp::App() {
  static KynClientApp app;
  return app;
}
