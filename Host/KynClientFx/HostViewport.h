// A viewport of the reference host: what the library reads of it, and what
// the host itself does with it — switch it on and off, show the scene the
// visibility adapter keeps, count the view contexts attached to it.
#pragma once

#include <cstdint>
#include <map>

#include "Clustrel/host/ViewContext.h"

class HostViewport final : public KynViewport {
 public:
  HostViewport() = default;

  void SetActive(bool active) { m_active = active; }
  // The elements of the view, each with its displayed flag (false: undisplayed).
  std::map<KynElementId, bool> GetScene() const;
  // How many contexts have been attached to it.
  uint64_t GetAttachCount() const { return m_attached; }
  void NoteAttached() { ++m_attached; }

 private:
  uint64_t m_attached = 0;
};
