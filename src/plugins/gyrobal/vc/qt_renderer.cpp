/*
 * Replays a display list onto a QPainter item by item, turning each item's kind into one Qt
 * drawing call with its colour and rectangle converted field for field. Alignment bits become Qt
 * alignment flags. The painter's state is saved before the replay and restored after it, so the
 * pens, brushes and fonts set per item do not stay on the host's painter.
 */
#include "qt_renderer.hpp"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>

#include "display_list.hpp"

namespace gyrobal::vc {
namespace {

QColor ToQt(Rgb c) { return QColor(c.r, c.g, c.b); }
QRect ToQt(const PixelRect& r) { return QRect(r.x, r.y, r.w, r.h); }

// Horizontal alignment takes centre over right, and right over left. Wrapping replaces vertical
// centring with top alignment plus word wrap.
int Flags(int align) {
  int flags = Qt::AlignVCenter;
  if (align & kAlignCenter) flags |= Qt::AlignHCenter;
  else if (align & kAlignRight) flags |= Qt::AlignRight;
  else flags |= Qt::AlignLeft;
  if (align & kAlignWrap) flags = (flags & ~Qt::AlignVCenter) | Qt::AlignTop | Qt::TextWordWrap;
  return flags;
}

}  // namespace

void Render(QPainter& painter, const DisplayList& list) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  // One font object serves every text item. Size, weight and strike-out are set again for each
  // item, so no setting carries over from the previous text.
  QFont font("Arial");
  for (const DisplayItem& item : list.items) {
    const QColor color = ToQt(item.color);
    switch (item.kind) {
      case DisplayItem::Kind::kFill:
        painter.fillRect(ToQt(item.rect), color);
        break;
      case DisplayItem::Kind::kFrame:
        painter.setPen(QPen(color, 1));
        painter.setBrush(Qt::NoBrush);
        // Qt strokes a rectangle one pen width larger than its size, so shrinking it by one pixel
        // keeps the outline within the item's rectangle.
        painter.drawRect(ToQt(item.rect).adjusted(0, 0, -1, -1));
        break;
      case DisplayItem::Kind::kFocusFrame:
        painter.setPen(QPen(color, 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(ToQt(item.rect).adjusted(0, 0, -1, -1));
        break;
      case DisplayItem::Kind::kText: {
        font.setPointSize(item.pointSize);
        font.setBold(item.bold);
        font.setStrikeOut(item.struck);
        painter.setFont(font);
        painter.setPen(color);
        // fromStdString reads the item's text as UTF-8.
        painter.drawText(ToQt(item.rect), Flags(item.align), QString::fromStdString(item.text));
        break;
      }
      case DisplayItem::Kind::kLine:
      case DisplayItem::Kind::kDottedLine:
        // A line needs two points. With fewer it draws nothing, and any points past the second are
        // ignored.
        if (item.points.size() < 2) break;
        painter.setPen(QPen(color, item.penWidth,
                            item.kind == DisplayItem::Kind::kDottedLine ? Qt::DotLine : Qt::SolidLine));
        painter.drawLine(item.points[0].x, item.points[0].y, item.points[1].x, item.points[1].y);
        break;
      case DisplayItem::Kind::kCircle:
        painter.setPen(QPen(color, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(ToQt(item.rect));
        break;
      case DisplayItem::Kind::kPolyline: {
        QPolygon polygon;
        for (const PixelPoint& p : item.points) polygon << QPoint(p.x, p.y);
        painter.setPen(QPen(color, item.penWidth));
        painter.drawPolyline(polygon);
        break;
      }
    }
  }
  painter.restore();
}

}  // namespace gyrobal::vc
