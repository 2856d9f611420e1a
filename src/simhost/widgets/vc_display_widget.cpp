/*
 * Draws a vc::VcDisplay into an offscreen image and forwards mouse clicks and keys to it. The
 * display asks for repaints through a handler that may run on another thread. The widget merges
 * these requests into one queued call that renders on the widget's own thread. The display's
 * options page goes either into a panel the caller passes or into a child widget kept at the right
 * edge.
 */
#include "simhost/widgets/vc_display_widget.hpp"

#include <QKeyEvent>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>

namespace simhost {

VcDisplayWidget::VcDisplayWidget(std::shared_ptr<vc::VcDisplay> display, QWidget* parent)
    : QWidget(parent), display_(std::move(display)) {
  setFocusPolicy(Qt::StrongFocus);
  const auto& record = display_->Record();
  // A record without a positive width and height leaves the widget's default size.
  if (record.width > 0 && record.height > 0) resize(record.width, record.height);
  // The handler runs on the requesting thread; it only queues a call to this widget. The
  // display clears it (under the context's lock) before the widget goes away.
  display_->SetRepaintHandler([this] { RequestRepaint(); });
}

VcDisplayWidget::~VcDisplayWidget() {
  // Clearing the handler first stops the display from queuing calls to a widget that is being
  // destroyed.
  display_->SetRepaintHandler({});
  if (display_->OptionsShown()) display_->HideOptions();
}

void VcDisplayWidget::RequestRepaint() {
  // exchange sets the flag and returns its old value, so only the first request after a run queues
  // a call.
  if (pending_.exchange(true)) return;  // one queued call serves every request until it runs
  // QueuedConnection runs HandleRequest from the event loop of the widget's thread, not on the
  // requesting thread.
  QMetaObject::invokeMethod(this, [this] { HandleRequest(); }, Qt::QueuedConnection);
}

void VcDisplayWidget::HandleRequest() {
  // The flag is cleared before Render, so a request that arrives during rendering queues a new
  // call instead of being lost.
  pending_ = false;
  ++handled_;
  requestThread_ = std::this_thread::get_id();
  Render();
}

void VcDisplayWidget::SetLightBackground(bool light) {
  if (light == light_) return;
  light_ = light;
  Render();
}

void VcDisplayWidget::Render() {
  // The size is at least 1x1, because a zero size would give a null image.
  const QSize size = this->size().expandedTo(QSize(1, 1));
  if (image_.size() != size) image_ = QImage(size, QImage::Format_ARGB32_Premultiplied);
  image_.fill(light_ ? Qt::white : Qt::black);
  {
    // The inner scope ends the painter before update, so the image is finished before the widget
    // draws it.
    QPainter painter(&image_);
    display_->Paint(painter, QRect(QPoint(0, 0), size), light_);
  }
  ++paints_;
  dirty_ = false;
  update();
}

void VcDisplayWidget::paintEvent(QPaintEvent*) {
  // Renders only after a resize marked the image dirty or when its size no longer matches.
  if (dirty_ || image_.size() != size()) Render();
  QPainter painter(this);
  painter.drawImage(0, 0, image_);
}

void VcDisplayWidget::resizeEvent(QResizeEvent*) {
  dirty_ = true;
  // Keeps the built-in options child on the right edge.
  if (options_) options_->move(width() - options_->width(), 0);
}

void VcDisplayWidget::mousePressEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  display_->Click(at.x(), at.y());
}

void VcDisplayWidget::keyPressEvent(QKeyEvent* event) {
  const QString text = event->text();
  std::int32_t code = 0;
  // Backspace, Return and Enter send the codes 8 and 13; other keys with text send their first
  // character's code; keys without text go to the base class.
  if (event->key() == Qt::Key_Backspace) {
    code = 8;
  } else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    code = 13;
  } else if (!text.isEmpty()) {
    code = text.at(0).unicode();
  } else {
    QWidget::keyPressEvent(event);
    return;
  }
  display_->Key(code);
}

bool VcDisplayWidget::ShowOptions(QWidget* panel) {
  // Switching to another target hides the options first, so they show in one place only.
  if (display_->OptionsShown() && shownIn_ != panel) HideOptions();
  if (panel) {
    shownIn_ = panel;
    return display_->ShowOptions(static_cast<host::WindowHandle>(panel->winId()));
  }
  if (!options_) {
    options_ = new QWidget(this);
    options_->setObjectName("VcOptionsHost");
  }
  const int height = display_->OptionsHeight();
  // The options area is 174 pixels wide and takes the display's height when that is positive,
  // otherwise the widget's height.
  options_->resize(174, height > 0 ? height : this->height());
  options_->move(width() - options_->width(), 0);
  options_->show();
  shownIn_ = nullptr;
  return display_->ShowOptions(static_cast<host::WindowHandle>(options_->winId()));
}

void VcDisplayWidget::HideOptions() {
  display_->HideOptions();
  if (options_) options_->hide();
  shownIn_ = nullptr;
}

}  // namespace simhost
