// Making and ending the host application, and the accessors of the library's
// face that answer the current application's sharing client and engine (those
// of the application framework answer through HostClientApp).
#include "Host/Application/HostApplication.h"

#include "Host/Tamsync/LocalSharingClient.h"
#include "Host/Tamsync/PgConnection.h"
#include "Host/Tamsync/SharingHost.h"

HostApplication::HostApplication(HostApplicationOptions options)
    : m_sharing(options.sharingClient ? std::move(options.sharingClient)
                                      : std::make_unique<Tamsync::LocalSharingClient>()),
      m_presentation(std::make_unique<RulesDrivenQoPresentationManager>()) {
  ConfigureSharing(options.sharingStore, options.userId);
}

HostApplication::~HostApplication() { CloseProject(); }

HostApplication& HostApplication::Current() { return CurrentInstance<HostApplication>::Get(); }

void HostApplication::ConfigureSharing(Utf8String const& storeDirectory, Utf8String const& userId) {
  UiState().SetValue("VarnexConnect_UserId", Json::Value(userId));
  Tamsync::SharingSettings settings = m_sharing->GetSettings();
  settings.storeDirectory = storeDirectory;
  settings.userId = userId;
  // A server's items are cached where a store directory would be by default.
  settings.cacheDirectory =
      Tamsync::IsPostgresUrl(storeDirectory) ? Tamsync::DefaultSharingStoreDirectory() : Utf8String();
  m_sharing->Configure(settings);
}

Tamsync::SharingClient& Tamsync::SharingClient::GetInstance() { return HostApplication::Current().Sharing(); }

RulesDrivenQoPresentationManager& IQoPresentationManager::GetManager() {
  return HostApplication::Current().Presentation();
}

bool IQoPresentationManager::IsActive() { return HostApplication::Current().IsPresentationActive(); }
