// A Painter that records its calls instead of drawing, for tests of the drawing rules.
// Text metrics are a fixed model: every character is CharWidth pixels wide (default half the
// font height) and a line is round(1.25 · |height|) pixels high.
#pragma once

#include <string>
#include <vector>

#include "modalyx/graphs/painter.hpp"

namespace graphs {

enum class CallKind : std::uint8_t {
  kLine,
  kPolyline,
  kFillRect,
  kFrameRect,
  kPolygon,
  kEllipse,
  kFrame3D,
  kText,
  kVerticalText,
  kPicture,
  kSaveArea,
  kRestoreArea
};

struct DrawCall {
  CallKind kind = CallKind::kLine;
  Color color = 0;  // pen, fill or text colour
  PenStyle style = PenStyle::kSolid;
  int penWidth = 1;
  std::vector<Point> points;  // line ends, polyline, polygon; text and picture origin
  Rect rect;
  std::string text;
  FontSpec font;
  PictureId picture = PictureId::kCursor2;
  PictureMode pictureMode = PictureMode::kCopy;
  bool flag = false;  // sunken frame, filled ellipse
};

class RecordingPainter : public Painter {
 public:
  void SetPen(Color color, int width, PenStyle style) override;
  void Line(int x1, int y1, int x2, int y2) override;
  void Polyline(const Point* points, int count) override;
  void Lines(const Point* ends, int lineCount) override;
  void FillRect(const Rect& rect, Color color) override;
  void FrameRect(const Rect& rect) override;
  void Polygon(const Point* points, int count, Color fill) override;
  void Ellipse(const Rect& rect, Color fill, bool filled) override;
  void Frame3D(const Rect& rect, bool sunken, int width) override;
  void SetFont(const FontSpec& font) override { font_ = font; }
  const FontSpec& Font() const override { return font_; }
  int TextWidth(std::string_view text) override;
  int TextHeight(std::string_view text) override;
  void SetTextColor(Color color) override { textColor_ = color; }
  void TextOut(int x, int y, std::string_view text) override;
  void TextOutVertical(int x, int y, std::string_view text) override;
  int PictureWidth(PictureId id) const override;
  int PictureHeight(PictureId id) const override;
  void DrawPicture(PictureId id, int x, int y, PictureMode mode) override;
  void SaveArea(const Rect& rect, SavedArea& area) override;
  void RestoreArea(const SavedArea& area) override;

  // Calls of one kind, in order.
  std::vector<DrawCall> Of(CallKind kind) const;
  // Texts (horizontal and vertical) in drawing order.
  std::vector<std::string> Texts() const;
  const DrawCall* FindText(std::string_view text) const;

  std::vector<DrawCall> calls;
  int charWidth = 0;  // 0: half the font height

 private:
  DrawCall Make(CallKind kind) const;
  Color pen_ = 0;
  int penWidth_ = 1;
  PenStyle style_ = PenStyle::kSolid;
  Color textColor_ = 0;
  FontSpec font_;
};

}  // namespace graphs
