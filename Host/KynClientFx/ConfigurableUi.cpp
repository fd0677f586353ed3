// The reference host's screens: one frontstage, the group editing screen
// "manualClx", with its viewport control "kynViewport0". Both start closed and
// inactive; the user (the "Host.Frontstage" request) opens them.
#include "Clustrel/host/ConfigurableUi.h"

#include "Host/KynClientFx/HostConfigurableUi.h"
#include "Host/KynClientFx/HostViewport.h"

namespace {

struct HostScreens {
  HostScreens() : groupEditing(HostConfigurableUi::GroupEditingFrontstageName) {
    auto shown = std::make_unique<HostViewport>();
    viewport = shown.get();
    auto control =
        std::make_unique<HostViewportControl>(HostConfigurableUi::GroupEditingViewportName, std::move(shown));
    groupEditing.AddControl(std::move(control));
  }
  HostFrontstage groupEditing;
  HostViewport* viewport = nullptr;
};

HostScreens& Screens() {
  static HostScreens screens;
  return screens;
}

}  // namespace

KynClientFxViewportControl::KynClientFxViewportControl(Utf8String name, std::unique_ptr<KynViewport> viewport)
    : ConfigurableUiControl(std::move(name)), m_viewport(std::move(viewport)) {}

KynClientFxViewportControl::~KynClientFxViewportControl() = default;

ConfigurableUiControl* Frontstage::GetControl(char const* name) const {
  if (!name) return nullptr;
  for (std::unique_ptr<ConfigurableUiControl> const& control : m_controls)
    if (control->GetName() == name) return control.get();
  return nullptr;
}

ConfigurableUiControl& HostFrontstage::AddControl(std::unique_ptr<ConfigurableUiControl> control) {
  m_controls.push_back(std::move(control));
  return *m_controls.back();
}

Frontstage* ConfigurableUiManager::GetFrontstage(char const* name) {
  HostScreens& screens = Screens();
  if (name && screens.groupEditing.GetName() == name) return &screens.groupEditing;
  return nullptr;
}

namespace HostConfigurableUi {

HostFrontstage& GroupEditing() { return Screens().groupEditing; }

HostViewport& GroupEditingViewport() { return *Screens().viewport; }

void Reset() {
  GroupEditing().SetOpen(false);
  GroupEditingViewport().SetActive(false);
}

Json::Value State() {
  Json::Value state(Json::objectValue);
  state["open"] = GroupEditing().IsOpen();
  state["viewportActive"] = GroupEditingViewport().IsActive();
  return state;
}

bool ApplyFrontstageRequest(Json::Value const& request, Utf8String& error) {
  if (!request.isObject()) {
    error = "the request must be an object with \"open\" and/or \"viewportActive\"";
    return false;
  }
  Json::Value const& open = request["open"];
  Json::Value const& active = request["viewportActive"];
  if (open.isNull() && active.isNull()) {
    error = "give \"open\" and/or \"viewportActive\"";
    return false;
  }
  for (auto const& [name, value] : {std::pair{"open", &open}, std::pair{"viewportActive", &active}})
    if (!value->isNull() && !value->isBool()) {
      error = Utf8String("\"") + name + "\" must be true or false";
      return false;
    }
  if (open.isBool()) GroupEditing().SetOpen(open.asBool());
  if (active.isBool()) GroupEditingViewport().SetActive(active.asBool());
  return true;
}

}  // namespace HostConfigurableUi
