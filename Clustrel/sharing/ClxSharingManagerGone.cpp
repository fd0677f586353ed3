// What the sharing client says the user has lost: the items deleted, or no
// longer shared by their owner. Only such items may take their project copies
// with them; an item the header list merely lacks may be out of sight.
#include "Clustrel/sharing/ClxSharingManager.h"
#include "Clustrel/sharing/ClxSharingTasks.h"

using namespace ClxSharingTasks;

int ClxSharingManager::CollectGoneDataIds(std::map<Utf8String, bool>& mineByDataId) {
  ClxSharingManager* manager = GetSharedPointer();
  if (!manager) return Failure;
  Tamsync::GoneItemsTask const task = Tamsync::SharingClient::GetInstance().GetGoneItems(manager->module);
  if (!Succeeded(task)) {
    Fail("ClxSharingManager::CollectGoneDataIds", "Failed to learn which shared items are gone");
    return Failure;
  }
  for (Tamsync::GoneItem const& gone : task.GetResult().items) {
    if (!gone.header) continue;
    bool& mine = mineByDataId[ClxSharingModule::GetDataId(gone.header->GetIdTriple())];
    mine = mine || gone.header->IsMine();
  }
  return 0;
}
