/*
 * Wires the zentap page logic to Qt widgets. A small event filter keeps a child widget sized to
 * its parent. QtPageDialogs opens the color picker and the channel setup form, parented to
 * whichever setup frame currently exists. ZentapPages creates the setup frame and the hardware
 * form on each show and deletes them on hide, deleting any earlier one first. Repaint and rate
 * updates are forwarded only while a frame exists.
 */
#include "zentap_pages.hpp"

#include <QColorDialog>
#include <QEvent>

#include "channel_setup_form.hpp"
#include "qt_look.hpp"

namespace zentap::pages {

namespace {

// Parented to the child, so Qt destroys the filter along with the child.
class ParentFiller : public QObject {
 public:
  ParentFiller(QWidget* child) : QObject(child), child_(child) {
    child->parentWidget()->installEventFilter(this);
    // Sizing happens once here because the filter only sees resizes that come after installation.
    child->setGeometry(child->parentWidget()->rect());
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == child_->parentWidget() && event->type() == QEvent::Resize) {
      child_->setGeometry(child_->parentWidget()->rect());
    }
    // Returning false lets the parent handle its resize normally.
    return false;
  }

 private:
  QWidget* child_;
};

}  // namespace

void FillParent(QWidget* child) {
  // Does nothing for a null child or one without a parent widget.
  if (child && child->parentWidget()) new ParentFiller(child);
}

std::optional<std::int32_t> QtPageDialogs::ChooseColor(std::int32_t color) {
  const QColor chosen = QColorDialog::getColor(ToQColor(color), owner_ ? owner_() : nullptr);
  // An invalid color means the user cancelled the dialog.
  if (!chosen.isValid()) return std::nullopt;
  return FromQColor(chosen);
}

void QtPageDialogs::ChannelSetup(TES4xxChannel& channel) {
  TChannelSetupForm form(control_, channel, *this, owner_ ? owner_() : nullptr);
  // exec is modal and returns only once the form is closed.
  form.exec();
}

ZentapPages::ZentapPages(TESSystem& system, const DriverBinding& driver,
                         std::function<void()> afterDiscovery)
    : system_(system),
      control_(system, driver, std::move(afterDiscovery)),
      qtDialogs_(control_, [this]() -> QWidget* { return frame_.data(); }),
      dialogs_(&qtDialogs_) {}

ZentapPages::~ZentapPages() {
  delete frame_.data();
  delete hwForm_.data();
}

bool ZentapPages::ShowFrame(QWidget* parent) {
  // Any previous frame is deleted first, so at most one setup frame exists at a time.
  delete frame_.data();
  frame_ = new TSetupFrame(control_, *dialogs_, parent);
  FillParent(frame_);
  frame_->Grid()->setEnabled(true);
  frame_->show();
  return true;
}

void ZentapPages::HideFrame() {
  if (!frame_) return;
  // The selected rates are taken before the frame is hidden and deleted.
  frame_->TakeSelectedRates();
  frame_->hide();
  frame_->setParent(nullptr);
  delete frame_.data();
}

bool ZentapPages::OnShowHWFrame(QWidget* parent) {
  delete hwForm_.data();
  hwForm_ = new THWForm(control_, parent);
  FillParent(hwForm_);
  hwForm_->show();
  return true;
}

void ZentapPages::OnHideHWFrame() { delete hwForm_.data(); }

void ZentapPages::RepaintGrid() {
  // Only the viewport is updated; the grid's contents are not rebuilt.
  if (frame_) frame_->Grid()->viewport()->update();
}

void ZentapPages::RatesChanged() {
  if (frame_) frame_->ShowRates();
}

ConflictResolver ZentapPages::Resolver(
    QWidget* mainWindow, std::function<std::vector<std::int32_t>()> storedChains) const {
  return DialogResolver(system_, mainWindow, std::move(storedChains));
}

}  // namespace zentap::pages
