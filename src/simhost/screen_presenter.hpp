// What the host's user interface (the Qt widgets library) is told: where its setup screen is
// docked and when the hardware dialog is wanted. The plain library has no user interface.
#pragma once

#include <cstdint>

#include "host/interface.hpp"

namespace simhost {

struct ScreenPlacement {
  host::WindowHandle parent = 0;
  bool visible = false;
  std::int32_t top = 0;
  std::int32_t left = 0;
  std::int32_t width = 600;
  std::int32_t height = 400;
  friend bool operator==(const ScreenPlacement&, const ScreenPlacement&) = default;
};

class ScreenPresenter {
 public:
  virtual ~ScreenPresenter() = default;
  virtual void PlaceSetupScreen(const ScreenPlacement& placement) = 0;
  virtual void ShowHardwareSetup(bool modal) = 0;
  // The channels or the setup changed; views refresh.
  virtual void Refresh() = 0;
};

}  // namespace simhost
