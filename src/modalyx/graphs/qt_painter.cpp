#include "modalyx/graphs/qt_painter.hpp"

#include <QPolygon>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "modalyx/graphs/resources.hpp"

namespace graphs {

// Point and QPoint are both two ints (x, y); polylines are handed to Qt without a copy.
static_assert(sizeof(Point) == sizeof(QPoint) && alignof(Point) == alignof(QPoint));

QColor ToQColor(Color color) {
  return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                static_cast<int>((color >> 16) & 0xFF));
}

QFont ToQFont(const FontSpec& spec) {
  QFont font(QString::fromStdString(spec.face));
  // A negative height is the character height; a positive one the cell height.
  const int px = spec.height < 0 ? -spec.height : std::max(1, spec.height * 7 / 8);
  font.setPixelSize(std::max(1, px));
  font.setBold(spec.bold);
  font.setStyleStrategy(QFont::PreferAntialias);
  return font;
}

QtPainter::QtPainter(QPainter& painter, QImage* image) : p_(painter), image_(image) {
  p_.setRenderHint(QPainter::Antialiasing, false);
  p_.setRenderHint(QPainter::TextAntialiasing, true);
  SetFont(font_);
}

QRect QtPainter::Physical(const Rect& r) const {
  const qreal dpr = image_ ? image_->devicePixelRatio() : 1.0;
  const int l = static_cast<int>(std::floor(r.left * dpr));
  const int t = static_cast<int>(std::floor(r.top * dpr));
  const int ri = static_cast<int>(std::ceil(r.right * dpr));
  const int b = static_cast<int>(std::ceil(r.bottom * dpr));
  return QRect(l, t, ri - l, b - t);
}

void QtPainter::SetPen(Color color, int width, PenStyle style) {
  penColor_ = ToQColor(color);
  QPen pen(penColor_);
  pen.setWidth(width <= 1 ? 0 : width);
  pen.setCapStyle(Qt::FlatCap);
  switch (style) {
    case PenStyle::kSolid:
      pen.setStyle(Qt::SolidLine);
      break;
    case PenStyle::kDot:
      pen.setStyle(Qt::DotLine);
      break;
    case PenStyle::kDashDot:
      pen.setStyle(Qt::DashDotLine);
      break;
  }
  p_.setPen(pen);
}

void QtPainter::Line(int x1, int y1, int x2, int y2) {
  p_.drawLine(x1, y1, x2, y2);
  Touch(QRect(QPoint(std::min(x1, x2), std::min(y1, y2)),
              QPoint(std::max(x1, x2), std::max(y1, y2))));
}

void QtPainter::Polyline(const Point* points, int count) {
  if (count < 2) return;
  p_.drawPolyline(reinterpret_cast<const QPoint*>(points), count);
  dirty_ = dirty_.united(p_.window());
}

void QtPainter::FillRect(const Rect& r, Color color) {
  const QRect q(r.left, r.top, r.Width(), r.Height());
  p_.fillRect(q, ToQColor(color));
  Touch(q);
}

void QtPainter::FrameRect(const Rect& r) {
  if (r.Width() <= 0 || r.Height() <= 0) return;
  p_.drawRect(QRect(r.left, r.top, r.Width() - 1, r.Height() - 1));
  Touch(QRect(r.left, r.top, r.Width(), r.Height()));
}

void QtPainter::Polygon(const Point* points, int count, Color fill) {
  p_.setBrush(ToQColor(fill));
  p_.drawPolygon(reinterpret_cast<const QPoint*>(points), count);
  p_.setBrush(Qt::NoBrush);
  dirty_ = dirty_.united(p_.window());
}

void QtPainter::Ellipse(const Rect& r, Color fill, bool filled) {
  if (filled) p_.setBrush(ToQColor(fill));
  p_.drawEllipse(QRect(r.left, r.top, r.Width() - 1, r.Height() - 1));
  p_.setBrush(Qt::NoBrush);
  Touch(QRect(r.left, r.top, r.Width(), r.Height()));
}

void QtPainter::Frame3D(const Rect& r, bool sunken, int width) {
  const QColor light(255, 255, 255), dark(128, 128, 128), darker(64, 64, 64);
  const QPen saved = p_.pen();
  for (int i = 0; i < width; ++i) {
    const int l = r.left + i, t = r.top + i, ri = r.right - 1 - i, b = r.bottom - 1 - i;
    p_.setPen(sunken ? (i == 0 ? darker : dark) : (i == 0 ? light : QColor(223, 223, 223)));
    p_.drawLine(l, t, ri, t);
    p_.drawLine(l, t, l, b);
    p_.setPen(sunken ? (i == 0 ? light : QColor(223, 223, 223)) : (i == 0 ? darker : dark));
    p_.drawLine(l, b, ri, b);
    p_.drawLine(ri, t, ri, b);
  }
  p_.setPen(saved);
  Touch(QRect(r.left, r.top, r.Width(), r.Height()));
}

void QtPainter::SetFont(const FontSpec& font) {
  if (metrics_ && font == font_) return;
  font_ = font;
  qfont_ = ToQFont(font);
  p_.setFont(qfont_);
  metrics_.emplace(qfont_, p_.device());
}

int QtPainter::TextWidth(std::string_view text) {
  return metrics_->horizontalAdvance(QString::fromUtf8(text.data(), static_cast<int>(text.size())));
}

int QtPainter::TextHeight(std::string_view) { return metrics_->height(); }

void QtPainter::TextOut(int x, int y, std::string_view text) {
  const QString s = QString::fromUtf8(text.data(), static_cast<int>(text.size()));
  const QPen saved = p_.pen();
  p_.setPen(textColor_);
  p_.drawText(x, y + metrics_->ascent(), s);
  p_.setPen(saved);
  Touch(QRect(x, y, metrics_->horizontalAdvance(s) + 1, metrics_->height()));
}

void QtPainter::TextOutVertical(int x, int y, std::string_view text) {
  const QString s = QString::fromUtf8(text.data(), static_cast<int>(text.size()));
  const QPen saved = p_.pen();
  p_.save();
  p_.translate(x, y);
  p_.rotate(-90);
  p_.setPen(textColor_);
  p_.drawText(0, metrics_->ascent(), s);
  p_.restore();
  p_.setPen(saved);
  const int w = metrics_->horizontalAdvance(s);
  Touch(QRect(x, y - w, metrics_->height(), w + 1));
}

int QtPainter::PictureWidth(PictureId id) const { return PictureSize(id).width(); }
int QtPainter::PictureHeight(PictureId id) const { return PictureSize(id).height(); }

void QtPainter::DrawPicture(PictureId id, int x, int y, PictureMode mode) {
  const qreal dpr = image_ ? image_->devicePixelRatio() : p_.device()->devicePixelRatioF();
  const QImage& picture = PictureImage(id, dpr);
  if (mode == PictureMode::kXor) p_.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  p_.drawImage(QPoint(x, y), picture);
  if (mode == PictureMode::kXor) p_.setCompositionMode(QPainter::CompositionMode_SourceOver);
  Touch(QRect(QPoint(x, y), PictureSize(id)));
}

void QtPainter::SaveArea(const Rect& rect, SavedArea& area) {
  area.valid = false;
  if (image_ == nullptr) return;
  const QRect q = Physical(rect).intersected(image_->rect());
  if (q.isEmpty()) return;
  area.rect = rect;
  area.pixels.resize(static_cast<std::size_t>(q.width()) * q.height());
  for (int row = 0; row < q.height(); ++row) {
    const auto* line = reinterpret_cast<const std::uint32_t*>(image_->constScanLine(q.top() + row));
    std::memcpy(&area.pixels[static_cast<std::size_t>(row) * q.width()], line + q.left(),
                sizeof(std::uint32_t) * q.width());
  }
  area.valid = true;
}

void QtPainter::RestoreArea(const SavedArea& area) {
  if (image_ == nullptr || !area.valid) return;
  const QRect q = Physical(area.rect).intersected(image_->rect());
  if (q.isEmpty() || area.pixels.size() < static_cast<std::size_t>(q.width()) * q.height()) return;
  for (int row = 0; row < q.height(); ++row) {
    auto* line = reinterpret_cast<std::uint32_t*>(image_->scanLine(q.top() + row));
    std::memcpy(line + q.left(), &area.pixels[static_cast<std::size_t>(row) * q.width()],
                sizeof(std::uint32_t) * q.width());
  }
  Touch(QRect(area.rect.left, area.rect.top, area.rect.Width(), area.rect.Height()));
}

}  // namespace graphs
