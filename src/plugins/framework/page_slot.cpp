/*
 * Places one plugin page borderless into a host window found by its native handle, and takes it
 * down again. Show looks up the window before hiding any earlier page, so an unknown handle throws
 * and leaves the current page in place. A filling page gets a SizeFollower, a child object of the
 * page that filters the window's resize events. Hide removes that filter from the window and then
 * deletes the page, and the follower is deleted with it.
 */
#include "page_slot.hpp"

#include <QEvent>
#include <stdexcept>
#include <string>

namespace pluginfw {
namespace {

// Resizes the page whenever its host window changes size.
class SizeFollower : public QObject {
 public:
  SizeFollower(QWidget& window, QWidget& page) : QObject(&page), page_(&page) {
    window.installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize && page_) {
      page_->setGeometry(static_cast<QWidget*>(watched)->rect());
    }
    // Returning false lets the window go on handling its own resize event.
    return false;
  }

 private:
  // A QPointer turns null when the page is destroyed elsewhere, so later resizes are then ignored.
  QPointer<QWidget> page_;
};

}  // namespace

host::WindowHandle WindowHandleFrom(const host::Variant& value) {
  if (const auto* wide = std::get_if<std::int64_t>(&value.value())) {
    return static_cast<host::WindowHandle>(*wide);
  }
  // Going through uint32 first keeps a negative 32-bit value from sign-extending into the wider
  // handle type.
  return static_cast<host::WindowHandle>(static_cast<std::uint32_t>(value.AsInt()));
}

QWidget& PageSlot::FindWindow(host::WindowHandle handle) {
  QWidget* window = handle != 0 ? QWidget::find(static_cast<WId>(handle)) : nullptr;
  if (window == nullptr) {
    throw std::runtime_error("No window with handle " + std::to_string(handle));
  }
  return *window;
}

QWidget& PageSlot::Show(host::WindowHandle parent, std::unique_ptr<QWidget> page) {
  if (!page) throw std::invalid_argument("No page to show");
  QWidget& window = FindWindow(parent);
  Hide();
  QWidget* shown = page.release();
  shown->setParent(&window, Qt::Widget | Qt::FramelessWindowHint);
  if (placement_ == Placement::kFill) {
    shown->setGeometry(window.rect());
    follower_ = new SizeFollower(window, *shown);
  } else {
    shown->move(0, 0);
  }
  shown->show();
  page_ = shown;
  return *shown;
}

void PageSlot::Hide() {
  if (page_.isNull()) return;
  QWidget* page = page_.data();
  // Cleared before the teardown, so Page() and IsShown() already report no page while it is being
  // destroyed.
  page_.clear();
  page->hide();
  if (follower_ && page->parentWidget()) page->parentWidget()->removeEventFilter(follower_);
  page->setParent(nullptr);
  delete page;  // the follower is the page's child and goes with it
}

}  // namespace pluginfw
