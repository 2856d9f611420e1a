/*
 * Keeps at most one plugin setup page shown: the one whose tab is visible. It maps tab numbers to
 * plugin indices and hides the previous frame before showing the next one. shown_ is set only
 * after ShowFrame succeeds.
 */
#include "simhost/window/page_tabs.hpp"

namespace simhost::window {

std::vector<std::string> PageTabs::Captions() const {
  std::vector<std::string> captions{"Channels"};
  for (std::size_t i = 0; i < plugins_.Count(); ++i) {
    captions.push_back(plugins_.At(i).registration.Label());
  }
  return captions;
}

void PageTabs::Visible(int tab, host::WindowHandle window, std::int32_t width,
                       std::int32_t height) {
  // Tab 0 and any tab past the last plugin map to -1, meaning no plugin.
  const int plugin = tab >= 1 && static_cast<std::size_t>(tab - 1) < plugins_.Count() ? tab - 1
                                                                                        : -1;
  // Nothing is done when the same plugin's frame is still up, or when neither the old tab nor the
  // new one has a page.
  if (plugin == shown_ && (plugin < 0 || plugins_.At(static_cast<std::size_t>(plugin)).frameShown))
    return;
  // The bound check guards against a shown_ index beyond the host's current plugin count.
  if (shown_ >= 0 && static_cast<std::size_t>(shown_) < plugins_.Count()) {
    plugins_.HideFrame(static_cast<std::size_t>(shown_));
  }
  shown_ = -1;
  if (plugin < 0) return;
  if (plugins_.ShowFrame(static_cast<std::size_t>(plugin), window, width, height)) {
    shown_ = plugin;
  }
}

void PageTabs::Resized(std::int32_t width, std::int32_t height) {
  if (shown_ >= 0 && static_cast<std::size_t>(shown_) < plugins_.Count()) {
    plugins_.ResizeFrame(static_cast<std::size_t>(shown_), width, height);
  }
}

}  // namespace simhost::window
