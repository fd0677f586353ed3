// The reference host's screens, and the accessors that answer those of the
// current application.
#include "Clustrel/host/ConfigurableUi.h"

#include "Host/KynClientFx/HostClientApp.h"
#include "Host/KynClientFx/HostConfigurableUi.h"
#include "Host/KynClientFx/HostViewport.h"

// Builds the group editing screen with its one viewport and looks up screens and controls by name.
// The frontstage owns the viewport's control and the control owns the viewport, so HostScreens
// keeps only a plain pointer, taken before the viewport is moved away. GetFrontstage and the
// HostConfigurableUi functions go through HostClientApp::App(), which stops the process when no
// application is current. A request is checked as a whole before it touches the open and active
// flags that State reads back.
HostScreens::HostScreens() : m_groupEditing(HostConfigurableUi::GroupEditingFrontstageName) {
  auto shown = std::make_unique<HostViewport>();
  m_viewport = shown.get();
  m_groupEditing.AddControl(
      std::make_unique<HostViewportControl>(HostConfigurableUi::GroupEditingViewportName, std::move(shown)));
}

Frontstage* HostScreens::Find(char const* name) {
  if (name && m_groupEditing.GetName() == name) return &m_groupEditing;
  return nullptr;
}

KynClientFxViewportControl::KynClientFxViewportControl(Utf8String name, std::unique_ptr<KynViewport> viewport)
    : ConfigurableUiControl(std::move(name)), m_viewport(std::move(viewport)) {}

KynClientFxViewportControl::~KynClientFxViewportControl() = default;

ConfigurableUiControl* Frontstage::GetControl(char const* name) const {
  if (!name) return nullptr;
  for (std::unique_ptr<ConfigurableUiControl> const& control : m_controls)
    if (control->GetName() == name) return control.get();
  return nullptr;
}

// The control must not be null, as it is dereferenced at once. The reference stays good when more
// controls are added, because a growing vector moves the owning pointers and not the controls.
ConfigurableUiControl& HostFrontstage::AddControl(std::unique_ptr<ConfigurableUiControl> control) {
  m_controls.push_back(std::move(control));
  return *m_controls.back();
}

Frontstage* ConfigurableUiManager::GetFrontstage(char const* name) { return HostClientApp::App().Screens().Find(name); }

namespace HostConfigurableUi {

HostFrontstage& GroupEditing() { return HostClientApp::App().Screens().GroupEditing(); }

HostViewport& GroupEditingViewport() { return HostClientApp::App().Screens().GroupEditingViewport(); }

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

HostStatus ApplyFrontstageRequest(Json::Value const& request) {
  if (!request.isObject())
    return HostStatus::Error(HostError::BadInput,
                             "the request must be an object with \"open\" and/or \"viewportActive\"");
  // On a const value a missing member reads as null and is not added, so an explicit null counts
  // as missing too.
  Json::Value const& open = request["open"];
  Json::Value const& active = request["viewportActive"];
  if (open.isNull() && active.isNull())
    return HostStatus::Error(HostError::BadInput, "give \"open\" and/or \"viewportActive\"");
  // Both types are checked before either flag is set: {"open": true, "viewportActive": 1} fails on
  // the second and leaves the screen unopened.
  for (auto const& [name, value] : {std::pair{"open", &open}, std::pair{"viewportActive", &active}})
    if (!value->isNull() && !value->isBool())
      return HostStatus::Error(HostError::BadInput, Utf8String("\"") + name + "\" must be true or false");
  if (open.isBool()) GroupEditing().SetOpen(open.asBool());
  if (active.isBool()) GroupEditingViewport().SetActive(active.asBool());
  return HostStatus::Ok();
}

}  // namespace HostConfigurableUi
