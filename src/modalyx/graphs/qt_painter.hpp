// The Painter over a QPainter. Colours are converted from 0x00BBGGRR here and nowhere else.
// When the target image is given, areas can be saved and restored and pictures XOR-drawn;
// the rectangle touched since construction is kept for partial window updates.
#pragma once

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <optional>

#include "modalyx/graphs/painter.hpp"

namespace graphs {

QColor ToQColor(Color color);
QFont ToQFont(const FontSpec& font);

class QtPainter : public Painter {
 public:
  // image: the painter's device when it is a QImage (needed for SaveArea/RestoreArea).
  explicit QtPainter(QPainter& painter, QImage* image = nullptr);

  void SetPen(Color color, int width, PenStyle style) override;
  void Line(int x1, int y1, int x2, int y2) override;
  void Polyline(const Point* points, int count) override;
  void Lines(const Point* ends, int lineCount) override;
  void FillRect(const Rect& rect, Color color) override;
  void FrameRect(const Rect& rect) override;
  void Polygon(const Point* points, int count, Color fill) override;
  void Ellipse(const Rect& rect, Color fill, bool filled) override;
  void Frame3D(const Rect& rect, bool sunken, int width) override;
  void SetFont(const FontSpec& font) override;
  const FontSpec& Font() const override { return font_; }
  int TextWidth(std::string_view text) override;
  int TextHeight(std::string_view text) override;
  void SetTextColor(Color color) override { textColor_ = ToQColor(color); }
  void TextOut(int x, int y, std::string_view text) override;
  void TextOutVertical(int x, int y, std::string_view text) override;
  int PictureWidth(PictureId id) const override;
  int PictureHeight(PictureId id) const override;
  void DrawPicture(PictureId id, int x, int y, PictureMode mode) override;
  void SaveArea(const Rect& rect, SavedArea& area) override;
  void RestoreArea(const SavedArea& area) override;

  // Logical rectangle touched by the calls so far.
  QRect Dirty() const { return dirty_; }

 private:
  void Touch(const QRect& r) { dirty_ = dirty_.united(r); }
  QRect Physical(const Rect& r) const;
  // Lines written straight into the image, each clipped to the image first (so any
  // coordinates, however far outside, cost only the visible part); false when the painter
  // state does not allow it (then Qt draws). FastLines takes axis-parallel one-pixel lines,
  // FastPolyline one- and two-pixel solid pens.
  bool FastLines(const Point* ends, int lineCount);
  bool FastPolyline(const Point* points, int count);
  // Small unfilled rings with the pixels Qt would set, from a pattern Qt drew once.
  bool FastRing(const Rect& rect);
  // Solid one-pixel pen (widePen: two pixels allowed), 32-bit image at ratio 1, no clip,
  // transform or antialiasing.
  bool CanWriteDirectly(bool widePen = false) const;

  QPainter& p_;
  QImage* image_;
  FontSpec font_;
  QFont qfont_;
  std::optional<QFontMetrics> metrics_;
  QColor textColor_ = Qt::white;
  QColor penColor_ = Qt::white;
  bool plainPen_ = true;  // solid, one pixel wide
  int penWidth_ = 1;
  QRect dirty_;
};

}  // namespace graphs
