/*
 * Connects the geometry canvas to Qt. Qt mouse, wheel and key events become the canvas's own
 * button, key and modifier values. The canvas's drawing is kept in a QImage at the widget's size
 * in physical pixels. Refresh and RefreshToolBar only mark the image stale and schedule an update.
 * EnsurePicture then redraws it on the next paintEvent or Picture call: in full when stale_ is
 * set, otherwise only the tool-bar strip. Each handler body runs through appqt::GuardedSlot under
 * a name of its own.
 */
#include "modalyx/app/geoview/canvas/geo_canvas_widget.hpp"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>

#include "modalyx/app/qtsupport/qt_support.hpp"
#include "modalyx/graphs/qt_painter.hpp"

namespace appgeo {

namespace {

// Folds Qt modifiers into the kShiftHeld and kCtrlHeld bits; Alt, Meta and any other modifier are
// dropped.
std::uint8_t ShiftOf(Qt::KeyboardModifiers modifiers) {
  std::uint8_t shift = 0;
  if (modifiers & Qt::ShiftModifier) shift |= kShiftHeld;
  if (modifiers & Qt::ControlModifier) shift |= kCtrlHeld;
  return shift;
}

// The modifiers of a key event, with the Shift or Ctrl key of the event itself counted as
// held after its press and as released after its release (platforms differ here).
std::uint8_t ShiftOf(const QKeyEvent* e, bool pressed) {
  std::uint8_t shift = ShiftOf(e->modifiers());
  const std::uint8_t own = e->key() == Qt::Key_Shift     ? kShiftHeld
                           : e->key() == Qt::Key_Control ? kCtrlHeld
                                                         : 0;
  // Example: if a Shift release still reports Shift|Ctrl, own is kShiftHeld and the result is
  // kCtrlHeld (2); a Shift press that reports no modifiers gives kShiftHeld (1).
  return pressed ? (shift | own) : (shift & ~own);
}

// Keys the canvas has no use for map to kOther, which the key handlers use to leave the event
// unaccepted.
CanvasKey KeyOf(int key) {
  switch (key) {
    case Qt::Key_Left:
      return CanvasKey::kLeft;
    case Qt::Key_Right:
      return CanvasKey::kRight;
    case Qt::Key_Up:
      return CanvasKey::kUp;
    case Qt::Key_Down:
      return CanvasKey::kDown;
    case Qt::Key_Shift:
      return CanvasKey::kShift;
    case Qt::Key_Control:
      return CanvasKey::kControl;
    default:
      return CanvasKey::kOther;
  }
}

// Any button other than right or middle, extra buttons included, counts as left; mousePressEvent
// lets only the real left button through.
CanvasButton ButtonOf(Qt::MouseButton button) {
  if (button == Qt::RightButton) return CanvasButton::kRight;
  if (button == Qt::MiddleButton) return CanvasButton::kMiddle;
  return CanvasButton::kLeft;
}

}  // namespace

// Mouse tracking delivers moves with no button held, which the hover hint needs.
// WA_OpaquePaintEvent fits because paintEvent covers each exposed rect from the image. StrongFocus
// lets the widget receive the arrow and modifier keys.
GeoCanvasWidget::GeoCanvasWidget(common::MessageService& messages, QWidget* parent)
    : QWidget(parent), canvas_(messages) {
  setObjectName("UNVGeoCanvas");
  setFont(QFont("Arial"));
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
  setContextMenuPolicy(Qt::CustomContextMenu);
  canvas_.OnRepaint = [this] { Refresh(); };
  canvas_.OnRepaintToolBar = [this] { RefreshToolBar(); };
  resize(400, 300);
}

// Only marks and schedules: several calls before the next paintEvent still cost one full paint.
void GeoCanvasWidget::Refresh() {
  stale_ = true;
  update();
}

void GeoCanvasWidget::RefreshToolBar() {
  toolBarStale_ = true;
  // Schedules only the strip, whose height is kToolBarHeight converted by appqt::Scaled for this
  // widget.
  update(0, 0, width(), appqt::Scaled(this, kToolBarHeight));
}

void GeoCanvasWidget::RepaintPicture() {
  // The image is reallocated only when the size or ratio changed; e.g. 720×480 at ratio 2 gives a
  // 1440×960 image that the painter addresses in logical coordinates.
  const qreal dpr = devicePixelRatioF();
  const QSize physical(static_cast<int>(width() * dpr), static_cast<int>(height() * dpr));
  if (picture_.size() != physical || picture_.devicePixelRatio() != dpr) {
    picture_ = QImage(physical, QImage::Format_RGB32);
    picture_.setDevicePixelRatio(dpr);
  }
  // The canvas scales its 96-dpi sizes by this factor, e.g. 144 dpi gives 1.5.
  canvas_.SetUiScale(logicalDpiY() / 96.0);
  QPainter p(&picture_);
  graphs::QtPainter painter(p, &picture_);
  canvas_.Paint(painter, width(), height());
  // A full paint includes the tool bar, so both flags clear together.
  stale_ = toolBarStale_ = false;
  ++paints_;
}

void GeoCanvasWidget::EnsurePicture() {
  // isNull covers the first call, before any paint has happened.
  if (stale_ || picture_.isNull()) {
    RepaintPicture();
  } else if (toolBarStale_) {
    // Draws the tool bar over the kept image; the geometry below it stays as last painted.
    QPainter p(&picture_);
    graphs::QtPainter painter(p, &picture_);
    canvas_.PaintToolBar(painter, width());
    toolBarStale_ = false;
  }
}

const QImage& GeoCanvasWidget::Picture() {
  EnsurePicture();
  return picture_;
}

void GeoCanvasWidget::ShowHint(const QPoint& globalPosition) {
  const std::string hint = canvas_.HintText();
  // The tool tip is touched only when the text changed, so repeated moves over the same node, or
  // over none, leave it alone.
  if (hint == shownHint_) return;
  shownHint_ = hint;
  setToolTip(appqt::ToQt(hint));
  if (hint.empty())
    QToolTip::hideText();
  else
    QToolTip::showText(globalPosition, appqt::ToQt(hint), this);
}

// Copies only the exposed rect; the source rect is scaled by dpr because the image holds physical
// pixels. A RefreshToolBar update therefore copies only the strip.
void GeoCanvasWidget::paintEvent(QPaintEvent* event) {
  appqt::GuardedSlot("UNVGeoCanvas.Paint", [&] {
    EnsurePicture();
    QPainter p(this);
    const qreal dpr = picture_.devicePixelRatio();
    p.drawImage(event->rect(), picture_,
                QRectF(event->rect().topLeft() * dpr, event->rect().size() * dpr));
  });
}

// The new size reaches the canvas at once, so HitToolBar uses the new width before the next paint;
// the picture is redone in full.
void GeoCanvasWidget::resizeEvent(QResizeEvent*) {
  canvas_.SetClientSize(width(), height());
  canvas_.SetUiScale(logicalDpiY() / 96.0);
  Refresh();
}

void GeoCanvasWidget::mousePressEvent(QMouseEvent* e) {
  appqt::GuardedSlot("UNVGeoCanvas.MouseDown", [&] {
    if (e->button() != Qt::LeftButton) return;  // the right button opens the owner's menu
    // Focus is taken on a click so that the arrow keys and Shift/Ctrl reach this widget
    // afterwards.
    setFocus();
    const QPoint pos = e->position().toPoint();
    canvas_.MouseDown(ButtonOf(e->button()), ShiftOf(e->modifiers()), pos.x(), pos.y());
    ShowHint(e->globalPosition().toPoint());
  });
}

void GeoCanvasWidget::mouseMoveEvent(QMouseEvent* e) {
  appqt::GuardedSlot("UNVGeoCanvas.MouseMove", [&] {
    const QPoint pos = e->position().toPoint();
    // The left-button state comes from buttons(), because a move event has no changed button of
    // its own.
    canvas_.MouseMove(ShiftOf(e->modifiers()), (e->buttons() & Qt::LeftButton) != 0, pos.x(),
                      pos.y());
    ShowHint(e->globalPosition().toPoint());
  });
}

void GeoCanvasWidget::mouseReleaseEvent(QMouseEvent* e) {
  appqt::GuardedSlot("UNVGeoCanvas.MouseUp", [&] {
    const QPoint pos = e->position().toPoint();
    // Releases of every button reach the canvas, though only left presses do.
    canvas_.MouseUp(ButtonOf(e->button()), ShiftOf(e->modifiers()), pos.x(), pos.y());
  });
}

void GeoCanvasWidget::wheelEvent(QWheelEvent* e) {
  appqt::GuardedSlot("UNVGeoCanvas.DoMouseWheel", [&] {
    // Only the vertical angle is used (120 per notch on most mice). A purely horizontal scroll
    // gives 0 and is skipped; the event is accepted either way, so no parent scrolls.
    const int delta = e->angleDelta().y();
    if (delta != 0) canvas_.DoMouseWheel(delta);
    e->accept();
  });
}

void GeoCanvasWidget::keyPressEvent(QKeyEvent* e) {
  appqt::GuardedSlot("UNVGeoCanvas.KeyDown", [&] {
    // The key's own Shift or Ctrl counts as held here.
    canvas_.KeyDown(KeyOf(e->key()), ShiftOf(e, true));
    // Other keys go on to the parent (a dialog's Escape, for one).
    e->setAccepted(KeyOf(e->key()) != CanvasKey::kOther);
  });
}

void GeoCanvasWidget::keyReleaseEvent(QKeyEvent* e) {
  appqt::GuardedSlot("UNVGeoCanvas.KeyUp", [&] {
    // The auto-repeat flag is passed on, and the canvas ignores such releases.
    canvas_.KeyUp(KeyOf(e->key()), ShiftOf(e, false), e->isAutoRepeat());
    // Other keys go on to the parent (a dialog's Escape, for one).
    e->setAccepted(KeyOf(e->key()) != CanvasKey::kOther);
  });
}

}  // namespace appgeo
