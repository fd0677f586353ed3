// "Add visible elements": the construction elements that the group editing
// screen's viewport shows become one new batch of members of a group.
#include "Clustrel/dispatch/Finalizer.h"
#include "Clustrel/host/ConfigurableUi.h"
#include "Clustrel/store/ClxManager.h"
#include "Clustrel/store/ClxSelectionBatch.h"
#include "Clustrel/store/CustomGroupContext.h"

namespace {

constexpr char const* GroupEditingFrontstage = "manualClx";
constexpr char const* GroupEditingViewport = "kynViewport0";

// The viewport of the group editing screen while the screen is open; null
// otherwise. Nothing of the viewport is touched while the screen is closed.
KynViewport* OpenViewport(bool& frontstageOpen) {
  Frontstage* frontstage = ConfigurableUiManager::GetFrontstage(GroupEditingFrontstage);
  frontstageOpen = frontstage && frontstage->IsOpen();
  if (!frontstageOpen) return nullptr;
  auto* control = dynamic_cast<KynClientFxViewportControl*>(frontstage->GetControl(GroupEditingViewport));
  return control ? control->GetViewport() : nullptr;
}

}  // namespace

int ClxManager::AddVisibleElements(CustomGroup const& group) {
  Finalizer::Finalizer scope("AddVisibleElements", group);

  bool frontstageOpen = false;
  KynViewport* viewport = OpenViewport(frontstageOpen);
  if (!frontstageOpen) {
    scope.Fail("'manualCustomGroup' frontstage is not open");
    return Failure;
  }
  if (!viewport || !viewport->IsActive()) {
    scope.Fail("ViewPort is inactive");
    return Failure;
  }

  int batch = 0;
  if (!ClxSelectionBatch::NextPriority(GetMaxMemberPriority(group), batch)) {
    scope.Fail("No membership priority left for a new batch");
    return Failure;
  }

  CustomGroupContext context(group, batch);
  // A view of another project than the group's shows none of its elements.
  bool const visited = viewport->GetDb() == &group.GetDb() && context.Attach(*viewport, DrawPurpose::Collect) &&
                       context.VisitAllViewElements();
  if (!visited) context.SetFailed();
  context.AddCollectedMembers();
  if (context.Failed()) {
    scope.Fail("Failed to add visible elements");
    return Failure;
  }
  if (!scope.Commit("Visible elementes added to CustomGroup")) return Failure;
  return 0;
}
