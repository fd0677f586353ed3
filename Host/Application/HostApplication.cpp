// Making and ending the host application, and the accessors of the library's
// face that answer the current application's sharing client and engine (those
// of the application framework answer through HostClientApp).
#include "Host/Application/HostApplication.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "Host/Tamsync/LocalSharingClient.h"

namespace {

// Read by the threads of the host's modules; written only when an application
// begins or ends.
std::atomic<HostApplication*> g_current{nullptr};

}  // namespace

HostApplication::HostApplication(HostApplicationOptions options)
    : m_sharing(options.sharingClient ? std::move(options.sharingClient)
                                      : std::make_unique<Tamsync::LocalSharingClient>()),
      m_presentation(std::make_unique<RulesDrivenQoPresentationManager>()),
      m_previous(g_current.load()) {
  g_current.store(this);
  ConfigureSharing(options.sharingStore, options.userId);
}

HostApplication::~HostApplication() {
  CloseProject();
  if (g_current.load() != this) {
    std::fprintf(stderr, "HostApplication: applications must end in the reverse order of their making\n");
    std::abort();
  }
  g_current.store(m_previous);
}

HostApplication& HostApplication::Current() {
  HostApplication* current = g_current.load();
  if (!current) {
    std::fprintf(stderr, "HostApplication: no host application is running\n");
    std::abort();
  }
  return *current;
}

void HostApplication::ConfigureSharing(Utf8String const& storeDirectory, Utf8String const& userId) {
  UiState().SetValue("VarnexConnect_UserId", Json::Value(userId));
  Tamsync::SharingSettings settings = m_sharing->GetSettings();
  settings.storeDirectory = storeDirectory;
  settings.userId = userId;
  m_sharing->Configure(settings);
}

Tamsync::SharingClient& Tamsync::SharingClient::GetInstance() { return HostApplication::Current().Sharing(); }

RulesDrivenQoPresentationManager& IQoPresentationManager::GetManager() {
  return HostApplication::Current().Presentation();
}

bool IQoPresentationManager::IsActive() { return HostApplication::Current().IsPresentationActive(); }
