#include "modalyx/graphs/resources.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <cmath>
#include <map>
#include <utility>

namespace graphs {

namespace {

QImage Canvas(QSize logical, qreal dpr, QColor fill) {
  QImage image(QSize(static_cast<int>(std::ceil(logical.width() * dpr)),
                     static_cast<int>(std::ceil(logical.height() * dpr))),
               QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(dpr);
  image.fill(fill);
  return image;
}

// The data cursor: a small ring with four ticks, white on black so that an XOR draw shows
// it in the inverse of what lies under it and a second draw removes it.
void DrawCursor2(QPainter& p) {
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(QPen(Qt::white, 1));
  p.drawEllipse(QRectF(3.5, 3.5, 8, 8));
  p.drawLine(7, 0, 7, 3);
  p.drawLine(7, 12, 7, 14);
  p.drawLine(0, 7, 3, 7);
  p.drawLine(12, 7, 14, 7);
  p.drawPoint(7, 7);
}

void DrawMagnifier(QPainter& p, QRectF lens, QColor glass) {
  p.setRenderHint(QPainter::Antialiasing, true);
  const QPointF c = lens.center();
  const qreal r = lens.width() / 2;
  QPen handle(QColor(70, 70, 70), 2.6, Qt::SolidLine, Qt::RoundCap);
  p.setPen(handle);
  const qreal d = r * 0.7071;
  p.drawLine(QPointF(c.x() + d, c.y() + d), QPointF(c.x() + d + r * 0.9, c.y() + d + r * 0.9));
  p.setPen(QPen(QColor(40, 40, 40), 1.3));
  p.setBrush(glass);
  p.drawEllipse(lens);
  p.setBrush(Qt::NoBrush);
}

void DrawZoomButton(QPainter& p, bool plus) {
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(QPen(QColor(90, 90, 90), 1));
  p.setBrush(QColor(60, 64, 72));
  p.drawRoundedRect(QRectF(0.5, 0.5, 17, 17), 3, 3);
  p.setBrush(Qt::NoBrush);
  DrawMagnifier(p, QRectF(2.5, 2.5, 9, 9), QColor(210, 230, 250));
  p.setPen(QPen(QColor(20, 60, 140), 1.4));
  p.drawLine(QPointF(4.8, 7), QPointF(9.2, 7));
  if (plus) p.drawLine(QPointF(7, 4.8), QPointF(7, 9.2));
}

void DrawEdit(QPainter& p) {
  // An arrow pointing at a line: the pick mode of the analysis display.
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(QPen(QColor(30, 110, 30), 1.2, Qt::DashLine));
  p.drawLine(QPointF(12.5, 1), QPointF(12.5, 15));
  QPainterPath arrow;
  arrow.moveTo(2, 2);
  arrow.lineTo(2, 13);
  arrow.lineTo(5, 10);
  arrow.lineTo(7.5, 14.5);
  arrow.lineTo(9.5, 13.5);
  arrow.lineTo(7, 9);
  arrow.lineTo(11, 9);
  arrow.closeSubpath();
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(Qt::white);
  p.drawPath(arrow);
}

void DrawZoomIcon(QPainter& p) {
  DrawMagnifier(p, QRectF(1.5, 1.5, 9, 9), QColor(210, 230, 250));
  p.setPen(QPen(QColor(200, 40, 40), 1.2));
  p.drawLine(QPointF(4, 6), QPointF(8, 6));
  p.drawLine(QPointF(4, 4), QPointF(4, 8));
  p.drawLine(QPointF(8, 4), QPointF(8, 8));
}

QImage Render(PictureId id, qreal dpr) {
  const QSize size = PictureSize(id);
  const bool xor_ = id == PictureId::kCursor2;
  QImage image = Canvas(size, dpr, xor_ ? QColor(Qt::black) : QColor(Qt::transparent));
  QPainter p(&image);
  switch (id) {
    case PictureId::kCursor2:
      DrawCursor2(p);
      break;
    case PictureId::kZoomPlus:
      DrawZoomButton(p, true);
      break;
    case PictureId::kZoomMinus:
      DrawZoomButton(p, false);
      break;
    case PictureId::kEdit:
      DrawEdit(p);
      break;
    case PictureId::kZoom:
      DrawZoomIcon(p);
      break;
  }
  return image;
}

// Cursor pictures: black outline with a white core so they read on any background.
void OutlinedPath(QPainter& p, const QPainterPath& path) {
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(QPen(Qt::black, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(path);
  p.setPen(QPen(Qt::white, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(path);
}

QPixmap CursorPixmap(int id, qreal dpr) {
  QImage image = Canvas(QSize(32, 32), dpr, Qt::transparent);
  QPainter p(&image);
  QPainterPath path;
  if (id == 1) {  // "ENTERV": an I-beam with an entry box
    path.moveTo(5, 3);
    path.lineTo(11, 3);
    path.moveTo(8, 3);
    path.lineTo(8, 19);
    path.moveTo(5, 19);
    path.lineTo(11, 19);
    OutlinedPath(p, path);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(QColor(255, 255, 200));
    p.drawRect(QRectF(13.5, 12.5, 15, 9));
    p.setPen(QPen(QColor(0, 0, 160), 1.2));
    p.drawLine(QPointF(16, 17), QPointF(26, 17));
  } else if (id == 4) {  // "ASY": a vertical double arrow (auto-scale Y)
    path.moveTo(12, 2);
    path.lineTo(12, 26);
    path.moveTo(8, 6);
    path.lineTo(12, 2);
    path.lineTo(16, 6);
    path.moveTo(8, 22);
    path.lineTo(12, 26);
    path.lineTo(16, 22);
    path.moveTo(17, 11);
    path.lineTo(24, 11);
    path.moveTo(17, 17);
    path.lineTo(24, 17);
    OutlinedPath(p, path);
  } else {  // "ZOOM": a magnifier with a range bracket
    path.addEllipse(QRectF(2.5, 2.5, 14, 14));
    path.moveTo(14.5, 14.5);
    path.lineTo(22, 22);
    path.moveTo(6.5, 7);
    path.lineTo(6.5, 12);
    path.moveTo(12.5, 7);
    path.lineTo(12.5, 12);
    path.moveTo(6.5, 9.5);
    path.lineTo(12.5, 9.5);
    OutlinedPath(p, path);
  }
  p.end();
  return QPixmap::fromImage(image);
}

}  // namespace

QSize PictureSize(PictureId id) {
  switch (id) {
    case PictureId::kCursor2:
      return {15, 15};
    case PictureId::kZoomPlus:
    case PictureId::kZoomMinus:
      return {18, 18};
    case PictureId::kEdit:
    case PictureId::kZoom:
      return {16, 16};
  }
  return {16, 16};
}

std::string_view PictureName(PictureId id) {
  switch (id) {
    case PictureId::kCursor2:
      return "CURSOR2";
    case PictureId::kZoomPlus:
      return "ZOOMPLUS";
    case PictureId::kZoomMinus:
      return "ZOOMMINUS";
    case PictureId::kEdit:
      return "EDIT";
    case PictureId::kZoom:
      return "ZOOM";
  }
  return "";
}

const QImage& PictureImage(PictureId id, qreal dpr) {
  static std::map<std::pair<int, int>, QImage> cache;
  const std::pair<int, int> key{static_cast<int>(id), static_cast<int>(std::lround(dpr * 100))};
  auto it = cache.find(key);
  if (it == cache.end()) it = cache.emplace(key, Render(id, dpr)).first;
  return it->second;
}

QCursor CursorFor(int id, qreal dpr) {
  switch (id) {
    case 1:
      return QCursor(CursorPixmap(1, dpr), 8, 11);
    case 4:
      return QCursor(CursorPixmap(4, dpr), 12, 14);
    case 7:
      return QCursor(CursorPixmap(7, dpr), 9, 9);
    case -7:
      return QCursor(Qt::SizeVerCursor);
    case -9:
      return QCursor(Qt::SizeHorCursor);
    default:
      return QCursor(Qt::ArrowCursor);
  }
}

}  // namespace graphs
