// The test host.
#include "support/HostFixture.h"

#include <cstdio>
#include <cstdlib>

#include "Clustrel/dispatch/ClxHelper.h"

// Hands the new application's visibility adapter to the library; the sharing client is reached by
// a checked downcast that ends the process on another kind.
HostFixture::HostFixture() { ClxHelper::Initialize(m_application.Visibility()); }

Tamsync::LocalSharingClient& CurrentSharingClient() {
  auto* client = dynamic_cast<Tamsync::LocalSharingClient*>(&HostApplication::Current().Sharing());
  if (!client) {
    std::fprintf(stderr, "the test host's sharing client is not a LocalSharingClient\n");
    std::abort();
  }
  return *client;
}
