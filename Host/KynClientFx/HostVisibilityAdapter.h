// The host's visibility adapter: the scene of the host's views, that is the
// elements they hold, each displayed or undisplayed. The library asks it for the
// displayed ones; the viewport visits the whole scene and skips the undisplayed.
// The app feeds it from "Host.Display" {"ids": [...], "undisplayed": [...]}.
#pragma once

#include <json/json.h>

#include <map>
#include <mutex>

#include "Clustrel/dispatch/ClxHelper.h"
#include "Host/Util/HostStatus.h"

class HostVisibilityAdapter : public ClxVisibilityAdapter {
 public:
  // ClxVisibilityAdapter: adds the displayed ids to ids.
  void GetDisplayedElements(IdSet<KynElementId>& ids) override;

  // Replaces the scene. An id in both sets counts as displayed.
  void SetScene(IdSet<KynElementId> const& displayed, IdSet<KynElementId> const& undisplayed);
  void Clear();
  IdSet<KynElementId> Displayed() const;
  IdSet<KynElementId> Undisplayed() const;
  // Every element of the scene with its displayed flag, ascending ids.
  std::map<KynElementId, bool> Scene() const;

  // Reads a "Host.Display" request: "ids" (required) and "undisplayed"
  // (optional), arrays of element ids as positive JSON integers, decimal texts
  // or "0x" hex texts. A BadInput failure saying what is wrong when it is malformed.
  static HostStatus ParseDisplayRequest(Json::Value const& request, IdSet<KynElementId>& displayed,
                                        IdSet<KynElementId>& undisplayed);
  // Replaces the scene from such a request; a malformed one leaves it as it was.
  HostStatus ApplyDisplayRequest(Json::Value const& request);

 private:
  mutable std::mutex m_mutex;
  std::map<KynElementId, bool> m_scene;   // id -> displayed
};

// The current application's adapter, the one the host hands to ClxHelper::Initialize.
HostVisibilityAdapter& HostVisibility();
