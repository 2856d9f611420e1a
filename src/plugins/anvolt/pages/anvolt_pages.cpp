/*
 * Owns the shown output and card pages for the plugin, creating a page on show and destroying it
 * on hide, and forwards repaint, resize and refresh calls to whichever page exists. Both pages are
 * held by QPointer, so a page deleted elsewhere reads as null.
 */
#include "anvolt_pages.hpp"

#include <QEvent>
#include <QVBoxLayout>

namespace anvolt::pages {
namespace {

// Keeps the card page as large as its parent.
class FillFilter : public QObject {
 public:
  // The filter is a child of the card page, so it is deleted along with it. It sizes the page to
  // the parent at once and after each parent resize, and returns false so the parent still handles
  // the event.
  FillFilter(QWidget* child, QWidget* parent) : QObject(child), child_(child) {
    parent->installEventFilter(this);
    child->setGeometry(parent->rect());
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize) {
      child_->setGeometry(static_cast<QWidget*>(watched)->rect());
    }
    return false;
  }

 private:
  QWidget* child_;
};

}  // namespace

AnvoltPages::AnvoltPages(TAnvolt& engine, ErrorReport report)
    : engine_(engine), report_(std::move(report)) {}

AnvoltPages::~AnvoltPages() {
  HideFrame();
  OnHideHWFrame();
}

std::unique_ptr<QWidget> AnvoltPages::CreateSetupPage() {
  return std::make_unique<TSetupForm>(engine_, report_);
}

std::unique_ptr<QWidget> AnvoltPages::CreateHardwarePage() {
  // A card change changes the slots: an open output page follows.
  return std::make_unique<THWForm>(engine_, report_, [this] {
    if (setup_) setup_->Rebuild();
  });
}

bool AnvoltPages::ShowFrame(QWidget* parent) {
  // Any earlier output page is destroyed first, so at most one exists.
  HideFrame();
  auto page = CreateSetupPage();
  setup_ = static_cast<TSetupForm*>(page.release());
  setup_->setParent(parent);
  setup_->move(0, 0);
  if (parent) setup_->resize(parent->size());
  setup_->show();
  return true;
}

void AnvoltPages::HideFrame() {
  if (!setup_) return;
  setup_->hide();
  setup_->setParent(nullptr);
  delete setup_.data();
}

void AnvoltPages::OnRepaintFrame() {
  Guard(report_, "TPlugin.OnRepaintFrame", [&] {
    if (setup_) setup_->RepaintValues();
  });
}

void AnvoltPages::OnResizeFrame(int width, int height) {
  if (setup_) setup_->resize(width, height);
}

bool AnvoltPages::OnShowHWFrame(QWidget* parent) {
  OnHideHWFrame();
  auto page = CreateHardwarePage();
  hw_ = static_cast<THWForm*>(page.release());
  hw_->setParent(parent);
  if (parent) new FillFilter(hw_, parent);
  hw_->show();
  return true;
}

void AnvoltPages::OnHideHWFrame() {
  if (!hw_) return;
  hw_->hide();
  delete hw_.data();
}

void AnvoltPages::Refresh() {
  Guard(report_, "TPlugin.UpdateFrame", [&] {
    if (setup_) setup_->Rebuild();
    if (hw_) hw_->Fill();
  });
}

}  // namespace anvolt::pages
