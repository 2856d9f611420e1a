// A place for one page of a plugin (setup page, hardware page) or of a visual control (options
// panel) inside a window of the host: the page is created at "show", put borderless into the
// host window that the handle names, and destroyed at "hide".
#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>

#include "host/interface.hpp"
#include "host/variant.hpp"

namespace pluginfw {

// A window handle as a visual control receives it in a command parameter (a 64-bit or a 32-bit
// integer); raises host::HostError for anything else.
host::WindowHandle WindowHandleFrom(const host::Variant& value);

class PageSlot {
 public:
  enum class Placement {
    kTopLeft,  // at (0, 0), in the page's own size
    kFill,     // covering the host window, following its size
  };

  explicit PageSlot(Placement placement) : placement_(placement) {}
  ~PageSlot() { Hide(); }
  PageSlot(const PageSlot&) = delete;
  PageSlot& operator=(const PageSlot&) = delete;

  // The host window of a handle; raises std::runtime_error when no widget has it.
  static QWidget& FindWindow(host::WindowHandle handle);

  // Puts the page into the window and shows it; a page shown before is destroyed first.
  QWidget& Show(host::WindowHandle parent, std::unique_ptr<QWidget> page);
  // Hides, detaches and destroys the page; nothing when none is shown.
  void Hide();

  bool IsShown() const { return !page_.isNull(); }
  // Null when no page is shown (also when the host destroyed its window together with it).
  QWidget* Page() const { return page_.data(); }

 private:
  Placement placement_;
  QPointer<QWidget> page_;
  QPointer<QObject> follower_;  // keeps a filling page at the size of its window
};

}  // namespace pluginfw
