// Host side of the configurable user interface: the group editing screen and
// its viewport, and the "Host.Frontstage" request that opens, closes and
// activates them the way a user would.
#pragma once

#include <json/json.h>

#include "Clustrel/host/ConfigurableUi.h"
#include "Host/KynClientFx/HostViewport.h"
#include "Host/Util/HostStatus.h"

// A screen of the reference host: the user opens and closes it; its controls
// are added once, when the host builds it.
class HostFrontstage final : public Frontstage {
 public:
  explicit HostFrontstage(Utf8String name) : Frontstage(std::move(name)) {}

  void SetOpen(bool open) { m_open.store(open); }
  ConfigurableUiControl& AddControl(std::unique_ptr<ConfigurableUiControl> control);
};

// The control of a screen that shows a viewport.
class HostViewportControl final : public KynClientFxViewportControl {
 public:
  HostViewportControl(Utf8String name, std::unique_ptr<KynViewport> viewport)
      : KynClientFxViewportControl(std::move(name), std::move(viewport)) {}
};

// The application's screens: one frontstage, the group editing screen
// "manualClx", with its viewport control "kynViewport0". Both start closed and
// inactive; the user (the "Host.Frontstage" request) opens them.
class HostScreens {
 public:
  HostScreens();
  HostScreens(HostScreens const&) = delete;
  HostScreens& operator=(HostScreens const&) = delete;

  HostFrontstage& GroupEditing() { return m_groupEditing; }
  HostViewport& GroupEditingViewport() { return *m_viewport; }
  // Null when there is no screen of that name.
  Frontstage* Find(char const* name);

 private:
  HostFrontstage m_groupEditing;
  HostViewport* m_viewport = nullptr;   // owned by its control
};

// The screens of the current application.
namespace HostConfigurableUi {

constexpr char const* GroupEditingFrontstageName = "manualClx";
constexpr char const* GroupEditingViewportName = "kynViewport0";

HostFrontstage& GroupEditing();
HostViewport& GroupEditingViewport();

// Closes the screen and deactivates its viewport (how the host starts).
void Reset();
// {"open": bool, "viewportActive": bool}
Json::Value State();
// {"open"?: bool, "viewportActive"?: bool}, at least one of them. A BadInput
// failure saying what is wrong, and nothing changed, when it is malformed.
HostStatus ApplyFrontstageRequest(Json::Value const& request);

}  // namespace HostConfigurableUi
