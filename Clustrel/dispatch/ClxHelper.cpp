// The one ClxHelper instance and the collection of displayed elements.
#include "Clustrel/dispatch/ClxHelper.h"

#include "Clustrel/dispatch/ClxDisplayedElements.h"

namespace {

// Written by Initialize at start-up and read without a lock afterwards. The
// last instance lives until the library is unloaded.
ClxHelper* s_current = nullptr;

}  // namespace

void ClxHelper::Initialize(ClxVisibilityAdapter& adapter) {
  delete s_current;
  s_current = new ClxHelper(adapter);
}

ClxHelper* ClxHelper::GetClxHelper() { return s_current; }

void ClxDisplayedElements::Collect(IdSet<KynElementId>& ids) {
  if (ClxHelper* helper = ClxHelper::GetClxHelper()) helper->GetVisibilityAdapter().GetDisplayedElements(ids);
}
