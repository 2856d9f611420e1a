/*
 * Puts the Painter calls on a QPainter. When the target is a 32-bit QImage with no transform,
 * clipping, scaling or antialiasing, polylines, batches of horizontal and vertical lines and small
 * unfilled ellipses are written straight into the image's pixels; otherwise Qt draws them. Drawing
 * calls add what they changed to dirty_, either through Touch or by uniting the whole window. A
 * CleanAvx guard on the entry points clears the upper AVX register halves when each call returns.
 * SaveArea and RestoreArea copy raw image pixels, scaling the logical rectangle to device pixels.
 */
#include "modalyx/graphs/qt_painter.hpp"

#include <QPolygon>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "modalyx/graphs/graph_math.hpp"
#include "modalyx/graphs/resources.hpp"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace graphs {

namespace {
// Qt's raster engine can return with the upper halves of the AVX registers in use. Plain SSE
// code that runs afterwards (the libm logarithms of the transforms) then pays a transition
// penalty on every instruction and runs dozens of times slower. Every call into Qt is
// therefore followed by a vzeroupper where the processor has AVX.
#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx"))) void ZeroUpper() { _mm256_zeroupper(); }
// Checked once, when the program starts.
const bool kHasAvx = __builtin_cpu_supports("avx");
#endif

// Its destructor runs when the enclosing call leaves its scope, early returns included, so the
// clearing follows the Qt work. It cannot be copied, and it does nothing on processors other than
// x86.
class CleanAvx {
 public:
  CleanAvx() = default;
  CleanAvx(const CleanAvx&) = delete;
  CleanAvx& operator=(const CleanAvx&) = delete;
  ~CleanAvx() {
#if defined(__x86_64__) || defined(__i386__)
    if (kHasAvx) ZeroUpper();
#endif
  }
};
}  // namespace

// Point and QPoint are both two ints (x, y); polylines are handed to Qt without a copy.
static_assert(sizeof(Point) == sizeof(QPoint) && alignof(Point) == alignof(QPoint));

// Colour bytes run red, green, blue from the low end, so 0x0000FF gives QColor(255, 0, 0). The
// alpha stays opaque.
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

// Lines are drawn aliased and text antialiased. The first SetFont finds no metrics yet, so it
// always applies the font, and text measuring works from the start.
QtPainter::QtPainter(QPainter& painter, QImage* image) : p_(painter), image_(image) {
  p_.setRenderHint(QPainter::Antialiasing, false);
  p_.setRenderHint(QPainter::TextAntialiasing, true);
  SetFont(font_);
}

// Rounds the left and top edges down and the right and bottom edges up, so partly covered device
// pixels are included. Example: ratio 1.5 with left 1 and right 3 gives 1 and ceil(4.5) = 5, a
// width of 4.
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
  // plainPen_ marks the pens that direct pixel writes can copy; penWidth_ is never below 1.
  plainPen_ = width <= 1 && style == PenStyle::kSolid;
  penWidth_ = std::max(1, width);
  QPen pen(penColor_);
  // Width 0 is Qt's cosmetic pen: one pixel wide whatever the transform.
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
  const CleanAvx clean;
  p_.drawLine(x1, y1, x2, y2);
  // A QRect built from two corners includes both of them, so the changed area covers both end
  // points.
  Touch(QRect(QPoint(std::min(x1, x2), std::min(y1, y2)),
              QPoint(std::max(x1, x2), std::max(y1, y2))));
}

void QtPainter::Polyline(const Point* points, int count) {
  const CleanAvx clean;
  if (count < 2) return;
  // The whole window is marked changed before drawing, since the segments may reach anywhere.
  dirty_ = dirty_.united(p_.window());
  if (FastPolyline(points, count)) return;
  p_.drawPolyline(reinterpret_cast<const QPoint*>(points), count);
}

bool QtPainter::CanWriteDirectly(bool widePen) const {
  // These are the conditions under which writing pixels gives the same result as Qt's aliased
  // drawing. FastPolyline passes true to also allow a solid two-pixel pen.
  const bool penOk = plainPen_ || (widePen && penWidth_ == 2 && p_.pen().style() == Qt::SolidLine);
  return image_ != nullptr && penOk && image_->devicePixelRatio() == 1.0 && image_->depth() == 32 &&
         p_.transform().isIdentity() && !p_.hasClipping() &&
         !p_.testRenderHint(QPainter::Antialiasing) &&
         p_.compositionMode() == QPainter::CompositionMode_SourceOver;
}

namespace {

// Clamps after rounding, so a clipped end point can never round past the allowed range.
int RoundInto(double v, int max) { return std::clamp(static_cast<int>(std::lround(v)), 0, max); }

}  // namespace

// Polylines are drawn here with a Bresenham walk that sets both end points of every segment.
// A segment that leaves the image is first cut to it, so the walk never runs outside; a
// segment wholly inside sets exactly the pixels it set before clipping existed. A two-pixel
// pen doubles each pixel across the main direction (above a flat line, left of a steep one),
// as Qt's aliased two-pixel lines lie.
bool QtPainter::FastPolyline(const Point* points, int count) {
  // false sends the caller on to Qt's own drawing.
  if (!CanWriteDirectly(true)) return false;
  // rgb() gives 0xFFRRGGBB, the layout of a 32-bit QImage pixel.
  const std::uint32_t argb = penColor_.rgb();
  const int w = image_->width(), h = image_->height();
  if (w <= 0 || h <= 0) return true;
  // The stride counts pixels, not bytes.
  const qsizetype stride = image_->bytesPerLine() / 4;
  auto* bits = reinterpret_cast<std::uint32_t*>(image_->bits());
  // The unsigned casts turn the check for a negative coordinate into the same single comparison as
  // the upper bound; the extra pixel of a wide pen can land outside.
  auto plot = [&](int x, int y) {
    if (static_cast<unsigned>(x) < static_cast<unsigned>(w) &&
        static_cast<unsigned>(y) < static_cast<unsigned>(h))
      bits[y * stride + x] = argb;
  };
  const bool wide = penWidth_ == 2;
  for (int k = 1; k < count; ++k) {
    int x0 = points[k - 1].x, y0 = points[k - 1].y;
    int x1 = points[k].x, y1 = points[k].y;
    const bool inside = static_cast<unsigned>(x0) < static_cast<unsigned>(w) &&
                        static_cast<unsigned>(y0) < static_cast<unsigned>(h) &&
                        static_cast<unsigned>(x1) < static_cast<unsigned>(w) &&
                        static_cast<unsigned>(y1) < static_cast<unsigned>(h);
    if (!inside) {
      // The second pixel of a two-pixel pen lies left of or above the walk, so that walk may
      // run one pixel beyond the right and bottom edges.
      const int margin = wide ? 1 : 0;
      double ax = x0, ay = y0, bx = x1, by = y1;
      // A segment that ClipSegment rejects is skipped entirely.
      if (!ClipSegment(ax, ay, bx, by, 0, 0, w - 1 + margin, h - 1 + margin)) continue;
      x0 = RoundInto(ax, w - 1 + margin);
      y0 = RoundInto(ay, h - 1 + margin);
      x1 = RoundInto(bx, w - 1 + margin);
      y1 = RoundInto(by, h - 1 + margin);
    }
    // Bresenham with dy kept negative. Example: (0,0) to (3,1) gives dx 3, dy -1 and err 2, and
    // sets (0,0), (1,0), (2,1), (3,1).
    const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    // flat means x is the main direction, so the second pixel of a wide pen goes above the walk;
    // otherwise it goes to its left.
    const bool flat = dx >= -dy;
    int err = dx + dy;
    for (;;) {
      plot(x0, y0);
      if (wide) {
        if (flat)
          plot(x0, y0 - 1);
        else
          plot(x0 - 1, y0);
      }
      // The end pixel is set before this test, so both end points are always set; a shared corner
      // is set twice.
      if (x0 == x1 && y0 == y1) break;
      const int e2 = 2 * err;
      if (e2 >= dy) {
        err += dy;
        x0 += sx;
      }
      if (e2 <= dx) {
        err += dx;
        y0 += sy;
      }
    }
  }
  return true;
}

bool QtPainter::FastLines(const Point* ends, int lineCount) {
  if (!CanWriteDirectly()) return false;
  // One sloped line sends the whole batch to Qt. A zero-length line counts as horizontal.
  for (int k = 0; k < lineCount; ++k)
    if (ends[2 * k].x != ends[2 * k + 1].x && ends[2 * k].y != ends[2 * k + 1].y) return false;
  const std::uint32_t argb = penColor_.rgb();
  const int w = image_->width(), h = image_->height();
  const qsizetype stride = image_->bytesPerLine() / 4;
  auto* bits = reinterpret_cast<std::uint32_t*>(image_->bits());
  for (int k = 0; k < lineCount; ++k) {
    const Point a = ends[2 * k], b = ends[2 * k + 1];
    if (a.y == b.y) {
      if (a.y < 0 || a.y >= h) continue;
      // Clipping to columns 0..w-1 keeps both end pixels of a line that lies inside.
      const int x0 = std::max(0, std::min(a.x, b.x)), x1 = std::min(w - 1, std::max(a.x, b.x));
      if (x0 > x1) continue;  // wholly left or right of the image
      std::fill(bits + a.y * stride + x0, bits + a.y * stride + x1 + 1, argb);
    } else {
      if (a.x < 0 || a.x >= w) continue;
      const int y0 = std::max(0, std::min(a.y, b.y)), y1 = std::min(h - 1, std::max(a.y, b.y));
      for (int y = y0; y <= y1; ++y) bits[y * stride + a.x] = argb;
    }
  }
  return true;
}

namespace {

// The pixels Qt sets for an unfilled aliased ellipse of a one-pixel pen in a w × h rectangle
// (right and bottom exclusive), as offsets from its corner. Drawn once per size.
const std::vector<QPoint>& RingPattern(int w, int h) {
  // One entry per size and never cleared. FastRing accepts only sizes from 2 to 32, so at most 961
  // entries can exist, and std::map keeps the returned references valid.
  static std::map<std::pair<int, int>, std::vector<QPoint>> cache;
  auto it = cache.find({w, h});
  if (it != cache.end()) return it->second;
  // The scratch image has a one-pixel border so that every pixel Qt sets is caught; the offsets
  // are then shifted back by one.
  QImage scratch(w + 2, h + 2, QImage::Format_RGB32);
  scratch.fill(Qt::black);
  {
    QPainter p(&scratch);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(Qt::white, 0));
    // The same rectangle Ellipse hands to Qt (width and height minus one), so the stored pattern
    // matches what Qt would draw.
    p.drawEllipse(QRect(1, 1, w - 1, h - 1));
  }
  std::vector<QPoint> pattern;
  for (int y = 0; y < scratch.height(); ++y)
    for (int x = 0; x < scratch.width(); ++x)
      if (scratch.pixel(x, y) != 0xFF000000u) pattern.emplace_back(x - 1, y - 1);
  return cache.emplace(std::make_pair(w, h), std::move(pattern)).first->second;
}

}  // namespace

bool QtPainter::FastRing(const Rect& r) {
  constexpr int kLargest = 32;
  if (r.Width() < 2 || r.Height() < 2 || r.Width() > kLargest || r.Height() > kLargest ||
      !CanWriteDirectly())
    return false;
  const int w = image_->width(), h = image_->height();
  // A ring wholly outside the image counts as drawn: nothing to set.
  if (r.right <= 0 || r.bottom <= 0 || r.left >= w || r.top >= h) return true;
  const std::uint32_t argb = penColor_.rgb();
  const qsizetype stride = image_->bytesPerLine() / 4;
  auto* bits = reinterpret_cast<std::uint32_t*>(image_->bits());
  for (const QPoint& d : RingPattern(r.Width(), r.Height())) {
    const int x = r.left + d.x(), y = r.top + d.y();
    // Each pixel is clipped on its own, so rings partly outside the image still draw their visible
    // part.
    if (static_cast<unsigned>(x) < static_cast<unsigned>(w) &&
        static_cast<unsigned>(y) < static_cast<unsigned>(h))
      bits[y * stride + x] = argb;
  }
  return true;
}

void QtPainter::Lines(const Point* ends, int lineCount) {
  const CleanAvx clean;
  if (lineCount <= 0) return;
  // The Qt path marks the window again after drawing, in addition to this mark before it.
  dirty_ = dirty_.united(p_.window());
  if (FastLines(ends, lineCount)) return;
  p_.drawLines(reinterpret_cast<const QPoint*>(ends), lineCount);
  dirty_ = dirty_.united(p_.window());
}

void QtPainter::FillRect(const Rect& r, Color color) {
  const CleanAvx clean;
  const QRect q(r.left, r.top, r.Width(), r.Height());
  p_.fillRect(q, ToQColor(color));
  Touch(q);
}

void QtPainter::FrameRect(const Rect& r) {
  const CleanAvx clean;
  if (r.Width() <= 0 || r.Height() <= 0) return;
  // Qt's drawRect with a one-pixel pen covers width + 1 pixels, so one is taken off. A 0..10
  // rectangle thus outlines pixels 0 to 9.
  p_.drawRect(QRect(r.left, r.top, r.Width() - 1, r.Height() - 1));
  Touch(QRect(r.left, r.top, r.Width(), r.Height()));
}

void QtPainter::Polygon(const Point* points, int count, Color fill) {
  const CleanAvx clean;
  p_.setBrush(ToQColor(fill));
  p_.drawPolygon(reinterpret_cast<const QPoint*>(points), count);
  // The brush is reset so later rectangles and ellipses are not filled.
  p_.setBrush(Qt::NoBrush);
  dirty_ = dirty_.united(p_.window());
}

void QtPainter::Ellipse(const Rect& r, Color fill, bool filled) {
  const CleanAvx clean;
  if (!filled && FastRing(r)) {
    Touch(QRect(r.left, r.top, r.Width(), r.Height()));
    return;
  }
  if (filled) p_.setBrush(ToQColor(fill));
  // Qt draws over width + 1 by height + 1 pixels, so one is taken off each to keep right and
  // bottom exclusive.
  p_.drawEllipse(QRect(r.left, r.top, r.Width() - 1, r.Height() - 1));
  p_.setBrush(Qt::NoBrush);
  Touch(QRect(r.left, r.top, r.Width(), r.Height()));
}

void QtPainter::Frame3D(const Rect& r, bool sunken, int width) {
  const CleanAvx clean;
  const QColor light(255, 255, 255), dark(128, 128, 128), darker(64, 64, 64);
  const QPen saved = p_.pen();
  for (int i = 0; i < width; ++i) {
    // Ring i lies i pixels inside. Raised frames are light at the top and left and dark at the
    // bottom and right; sunken frames swap them, and ring 0 takes the outermost shades.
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
  const CleanAvx clean;
  // A font that is already set is not rebuilt. The metrics are tied to the paint device so widths
  // match the target.
  if (metrics_ && font == font_) return;
  font_ = font;
  qfont_ = ToQFont(font);
  p_.setFont(qfont_);
  metrics_.emplace(qfont_, p_.device());
}

int QtPainter::TextWidth(std::string_view text) {
  const CleanAvx clean;
  return metrics_->horizontalAdvance(QString::fromUtf8(text.data(), static_cast<int>(text.size())));
}

// The text is ignored: every string gives the font's line height.
int QtPainter::TextHeight(std::string_view) { return metrics_->height(); }

void QtPainter::TextOut(int x, int y, std::string_view text) {
  const CleanAvx clean;
  const QString s = QString::fromUtf8(text.data(), static_cast<int>(text.size()));
  const QPen saved = p_.pen();
  p_.setPen(textColor_);
  // drawText takes the baseline, so the ascent is added to put the top of the text at y. The pen
  // is restored, so text colour never leaks into lines.
  p_.drawText(x, y + metrics_->ascent(), s);
  p_.setPen(saved);
  Touch(QRect(x, y, metrics_->horizontalAdvance(s) + 1, metrics_->height()));
}

void QtPainter::TextOutVertical(int x, int y, std::string_view text) {
  const CleanAvx clean;
  const QString s = QString::fromUtf8(text.data(), static_cast<int>(text.size()));
  const QPen saved = p_.pen();
  p_.save();
  p_.translate(x, y);
  // After rotating by -90 the text runs upwards from (x, y), and its height spreads to the right
  // of x. That is the area given to Touch below.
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
  const CleanAvx clean;
  // The picture is picked for the target's device pixel ratio.
  const qreal dpr = image_ ? image_->devicePixelRatio() : p_.device()->devicePixelRatioF();
  const QImage& picture = PictureImage(id, dpr);
  // kCopy and kTransparent are drawn alike with source-over. Only kXor switches the raster
  // operation, and it is switched back right after.
  if (mode == PictureMode::kXor) p_.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  p_.drawImage(QPoint(x, y), picture);
  if (mode == PictureMode::kXor) p_.setCompositionMode(QPainter::CompositionMode_SourceOver);
  Touch(QRect(QPoint(x, y), PictureSize(id)));
}

void QtPainter::SaveArea(const Rect& rect, SavedArea& area) {
  // Marked invalid first, so every early return leaves an area that RestoreArea ignores.
  area.valid = false;
  if (image_ == nullptr) return;
  const QRect q = Physical(rect).intersected(image_->rect());
  if (q.isEmpty()) return;
  // Keeps the logical rectangle but copies device pixels, clipped to the image, row by row as
  // 32-bit values.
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
  // The device rectangle is worked out again against the current image. When the saved buffer is
  // smaller than that rectangle, nothing is restored.
  if (q.isEmpty() || area.pixels.size() < static_cast<std::size_t>(q.width()) * q.height()) return;
  for (int row = 0; row < q.height(); ++row) {
    auto* line = reinterpret_cast<std::uint32_t*>(image_->scanLine(q.top() + row));
    std::memcpy(line + q.left(), &area.pixels[static_cast<std::size_t>(row) * q.width()],
                sizeof(std::uint32_t) * q.width());
  }
  Touch(QRect(area.rect.left, area.rect.top, area.rect.Width(), area.rect.Height()));
}

}  // namespace graphs
