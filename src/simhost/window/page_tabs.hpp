// The setup area's tabs: tab 0 is the host's channel table, tab 1 + i the setup page of the
// i-th loaded plugin. A plugin's page is shown (ShowFrame into the tab's window, then its size)
// while its tab is the visible one and hidden when another tab or another window page comes
// up; the tab's size changes reach it as OnResizeFrame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "simhost/plugins/plugin_host.hpp"

namespace simhost::window {

class PageTabs {
 public:
  explicit PageTabs(PluginHost& plugins) : plugins_(plugins) {}

  // Tab captions: "Channels", then each plugin's name.
  std::vector<std::string> Captions() const;
  // Tab `tab` is visible now in a window with this handle and size; -1: no tab is visible
  // (the setup area itself is hidden).
  void Visible(int tab, host::WindowHandle window, std::int32_t width, std::int32_t height);
  void Resized(std::int32_t width, std::int32_t height);
  // The plugin whose page is shown; -1 when none.
  int ShownPlugin() const { return shown_; }

 private:
  PluginHost& plugins_;
  int shown_ = -1;
};

}  // namespace simhost::window
