// The host's configurable user interface as the library sees it: named
// frontstages (the screens of the application), each holding named controls;
// a viewport control shows one viewport of the project's views.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "Clustrel/host/KynTypes.h"

class KynViewport;

class ConfigurableUiControl {
 public:
  virtual ~ConfigurableUiControl() = default;
  ConfigurableUiControl(ConfigurableUiControl const&) = delete;
  ConfigurableUiControl& operator=(ConfigurableUiControl const&) = delete;
  Utf8String const& GetName() const { return m_name; }

 protected:
  // Controls are the host's: it makes them with its screens.
  explicit ConfigurableUiControl(Utf8String name) : m_name(std::move(name)) {}

 private:
  Utf8String m_name;
};

class KynClientFxViewportControl : public ConfigurableUiControl {
 public:
  ~KynClientFxViewportControl() override;
  // The viewport the control shows; null when it shows none.
  KynViewport* GetViewport() const { return m_viewport.get(); }

 protected:
  KynClientFxViewportControl(Utf8String name, std::unique_ptr<KynViewport> viewport);

 private:
  std::unique_ptr<KynViewport> m_viewport;
};

class Frontstage {
 public:
  Frontstage(Frontstage const&) = delete;
  Frontstage& operator=(Frontstage const&) = delete;

  Utf8String const& GetName() const { return m_name; }
  bool IsOpen() const { return m_open.load(); }
  // Null when the frontstage has no control of that name.
  ConfigurableUiControl* GetControl(char const* name) const;

 protected:
  // Screens are the host's: it makes them and opens and closes them.
  explicit Frontstage(Utf8String name) : m_name(std::move(name)) {}

  std::atomic<bool> m_open{false};
  std::vector<std::unique_ptr<ConfigurableUiControl>> m_controls;

 private:
  Utf8String m_name;
};

class ConfigurableUiManager {
 public:
  // The frontstage of that name; null when the host has no such screen.
  static Frontstage* GetFrontstage(char const* name);
};
