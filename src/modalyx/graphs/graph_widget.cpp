/*
 * Puts a GraphControl on a Qt widget. The widget keeps the graph's picture in an image sized to
 * the screen's physical pixels. A full repaint runs only when the picture is stale. Mouse handlers
 * run the graph's handlers on that image and then ask Qt to update only the area the painter
 * marked dirty. Paint events just copy the matching part of the image to the screen.
 */
#include "modalyx/graphs/graph_widget.hpp"

#include <QApplication>
#include <QClipboard>
#include <QMouseEvent>
#include <QPainter>

#include "modalyx/graphs/data_graph.hpp"
#include "modalyx/graphs/qt_painter.hpp"
#include "modalyx/graphs/resources.hpp"
#include "modalyx/graphs/simple_graph.hpp"
#include "modalyx/graphs/value_input_form.hpp"

namespace graphs {

namespace {
// Any button other than right or middle is reported as left.
MouseButton ButtonOf(Qt::MouseButton b) {
  if (b == Qt::RightButton) return MouseButton::kRight;
  if (b == Qt::MiddleButton) return MouseButton::kMiddle;
  return MouseButton::kLeft;
}

// Modifiers come from the event, and left and right are the buttons held at the time, not the one
// that changed.
ShiftState ShiftOf(const QMouseEvent* e) {
  ShiftState s;
  s.shift = e->modifiers() & Qt::ShiftModifier;
  s.ctrl = e->modifiers() & Qt::ControlModifier;
  s.alt = e->modifiers() & Qt::AltModifier;
  s.left = e->buttons() & Qt::LeftButton;
  s.right = e->buttons() & Qt::RightButton;
  return s;
}
}  // namespace

GraphWidget::GraphWidget(GraphControl& graph, QWidget* parent) : QWidget(parent), graph_(graph) {
  // Without mouse tracking, move events arrive only while a button is held, and MouseMove could
  // not follow the pointer.
  setMouseTracking(true);
  // paintEvent covers the whole area with the picture, so Qt need not clear the background first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
  resize(400, 200);
  graph_.AttachHost(this);
}

GraphWidget::~GraphWidget() { graph_.AttachHost(nullptr); }

void GraphWidget::Invalidate() {
  stale_ = true;
  update();
}

void GraphWidget::SetCursorId(int id) {
  // An unchanged id skips building a new QCursor.
  if (id == cursorId_) return;
  cursorId_ = id;
  setCursor(CursorFor(id, devicePixelRatioF()));
}

std::optional<std::string> GraphWidget::InputValue(int x, int y, const std::string& text) {
  // The ValueInput hook, when set, replaces the dialog.
  if (ValueInput) return ValueInput(x, y, text);
  return TValueInputForm::Ask(this, mapToGlobal(QPoint(x, y)), text);
}

void GraphWidget::RepaintPicture() {
  const qreal dpr = devicePixelRatioF();
  const QSize physical(static_cast<int>(width() * dpr), static_cast<int>(height() * dpr));
  // The image is rebuilt only when the physical size or the pixel ratio changes. Otherwise the old
  // picture is painted over in place.
  if (picture_.size() != physical || picture_.devicePixelRatio() != dpr) {
    picture_ = QImage(physical, QImage::Format_RGB32);
    picture_.setDevicePixelRatio(dpr);
  }
  QPainter p(&picture_);
  QtPainter canvas(p, &picture_);
  canvas.SetFont(graph_.ControlFont());
  // The graph paints in logical pixels; the image's pixel ratio scales them.
  graph_.PaintControl(canvas, {0, 0, width(), height()});
  stale_ = false;
}

void GraphWidget::EnsurePicture() {
  if (stale_ || picture_.isNull()) RepaintPicture();
}

const QImage& GraphWidget::Picture() {
  EnsurePicture();
  return picture_;
}

template <class F>
void GraphWidget::OnPicture(F&& body) {
  // The body draws on top of an up-to-date picture. It is never drawn on an image that a later
  // full repaint would replace.
  EnsurePicture();
  QRect dirty;
  {
    QPainter p(&picture_);
    QtPainter canvas(p, &picture_);
    canvas.SetFont(graph_.ControlFont());
    body(canvas);
    dirty = canvas.Dirty();
  }
  // If the body called Invalidate, the whole widget is updated. Otherwise only the dirty area,
  // grown by one pixel each side, is sent to the screen.
  if (stale_)
    update();
  else if (!dirty.isEmpty())
    update(dirty.adjusted(-1, -1, 1, 1));
}

QImage GraphWidget::GetWhiteGraph(bool toClipboard) {
  // The image has the logical size with no pixel ratio. On a scaled screen the copy is therefore
  // smaller than the screen picture.
  QImage image(size(), QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    QPainter p(&image);
    QtPainter canvas(p, &image);
    canvas.SetFont(graph_.ControlFont());
    graph_.RenderCopy(canvas, {0, 0, width(), height()});
  }
  if (toClipboard) QApplication::clipboard()->setImage(image);
  return image;
}

void GraphWidget::paintEvent(QPaintEvent* event) {
  EnsurePicture();
  QPainter p(this);
  // The target rectangle is in logical pixels and the source is scaled by the pixel ratio, so the
  // image maps one-to-one onto device pixels.
  p.drawImage(event->rect(), picture_,
              QRectF(event->rect().topLeft() * picture_.devicePixelRatio(),
                     event->rect().size() * picture_.devicePixelRatio()));
}

void GraphWidget::resizeEvent(QResizeEvent*) { Invalidate(); }

bool GraphWidget::OnXAxis(QPoint position) const {
  const TXAxis* axis = nullptr;
  // Only TDataGraph and TSimpleGraph have an X axis; for any other graph the answer is false.
  if (const auto* data = dynamic_cast<const TDataGraph*>(&graph_))
    axis = &data->XAxis;
  else if (const auto* simple = dynamic_cast<const TSimpleGraph*>(&graph_))
    axis = &simple->XAxis;
  return axis != nullptr && axis->Visible && axis->InBounds(position.x(), position.y());
}

void GraphWidget::mousePressEvent(QMouseEvent* e) {
  setFocus();
  const QPoint pos = e->position().toPoint();
  // Where the press landed is judged on the layout the picture on screen was drawn with.
  EnsurePicture();
  const bool onXAxis = OnXAxis(pos);
  OnPicture([&](Painter& c) {
    graph_.MouseDown(ButtonOf(e->button()), ShiftOf(e), pos.x(), pos.y(), c);
  });
  emit mousePressed(pos, onXAxis);
}

void GraphWidget::mouseMoveEvent(QMouseEvent* e) {
  const QPoint pos = e->position().toPoint();
  OnPicture([&](Painter& c) { graph_.MouseMove(ShiftOf(e), pos.x(), pos.y(), c); });
}

void GraphWidget::mouseReleaseEvent(QMouseEvent* e) {
  const QPoint pos = e->position().toPoint();
  OnPicture(
      [&](Painter& c) { graph_.MouseUp(ButtonOf(e->button()), ShiftOf(e), pos.x(), pos.y(), c); });
}

}  // namespace graphs
