/*
 * Records each Painter call as a DrawCall appended to the public calls vector instead of drawing
 * anything. SetPen, SetFont and SetTextColor only change state, and Make copies the current pen
 * colour, width, style and font into every new record, so a test sees the state as it was at the
 * moment of the call. Each drawing method then fills in its own fields, sometimes overwriting the
 * copied colour or width. Of, Texts and FindText scan calls in recording order.
 */
#include "modalyx/graphs/recording_painter.hpp"

#include <cmath>
#include <cstdlib>

namespace graphs {

// Callers overwrite color when their call carries its own fill or text colour, so color does not
// always hold the pen colour.
DrawCall RecordingPainter::Make(CallKind kind) const {
  DrawCall call;
  call.kind = kind;
  call.color = pen_;
  call.penWidth = penWidth_;
  call.style = style_;
  call.font = font_;
  return call;
}

void RecordingPainter::SetPen(Color color, int width, PenStyle style) {
  pen_ = color;
  penWidth_ = width;
  style_ = style;
}

void RecordingPainter::Line(int x1, int y1, int x2, int y2) {
  DrawCall call = Make(CallKind::kLine);
  call.points = {{x1, y1}, {x2, y2}};
  calls.push_back(std::move(call));
}

void RecordingPainter::Polyline(const Point* points, int count) {
  DrawCall call = Make(CallKind::kPolyline);
  call.points.assign(points, points + count);
  calls.push_back(std::move(call));
}

// ends holds 2·lineCount points, with line k running from ends[2k] to ends[2k+1]. Each line
// becomes its own kLine record, so a batch of three lines gives three records, not one.
void RecordingPainter::Lines(const Point* ends, int lineCount) {
  for (int k = 0; k < lineCount; ++k)
    Line(ends[2 * k].x, ends[2 * k].y, ends[2 * k + 1].x, ends[2 * k + 1].y);
}

void RecordingPainter::FillRect(const Rect& rect, Color color) {
  DrawCall call = Make(CallKind::kFillRect);
  call.color = color;
  call.rect = rect;
  calls.push_back(std::move(call));
}

void RecordingPainter::FrameRect(const Rect& rect) {
  DrawCall call = Make(CallKind::kFrameRect);
  call.rect = rect;
  calls.push_back(std::move(call));
}

void RecordingPainter::Polygon(const Point* points, int count, Color fill) {
  DrawCall call = Make(CallKind::kPolygon);
  call.points.assign(points, points + count);
  call.color = fill;
  calls.push_back(std::move(call));
}

void RecordingPainter::Ellipse(const Rect& rect, Color fill, bool filled) {
  DrawCall call = Make(CallKind::kEllipse);
  call.rect = rect;
  // An unfilled ellipse keeps the pen colour in color; flag tells the two cases apart.
  if (filled) call.color = fill;
  call.flag = filled;
  calls.push_back(std::move(call));
}

void RecordingPainter::Frame3D(const Rect& rect, bool sunken, int width) {
  DrawCall call = Make(CallKind::kFrame3D);
  call.rect = rect;
  call.flag = sunken;
  // For this kind, penWidth holds the frame width rather than the pen's.
  call.penWidth = width;
  calls.push_back(std::move(call));
}

int RecordingPainter::TextWidth(std::string_view text) {
  // With charWidth 0 and a font height of -14, each character is max(1, 7) = 7 wide, so "abc"
  // measures 21. The max keeps fonts with |height| below 2 from measuring zero.
  const int w = charWidth > 0 ? charWidth : std::max(1, std::abs(font_.height) / 2);
  return static_cast<int>(text.size()) * w;
}

int RecordingPainter::TextHeight(std::string_view) {
  // The text is ignored. A height of 14 gives 17.5, which lround rounds away from zero to 18.
  return static_cast<int>(std::lround(std::abs(font_.height) * 1.25));
}

void RecordingPainter::TextOut(int x, int y, std::string_view text) {
  DrawCall call = Make(CallKind::kText);
  call.color = textColor_;
  call.points = {{x, y}};
  call.text = std::string(text);
  calls.push_back(std::move(call));
}

void RecordingPainter::TextOutVertical(int x, int y, std::string_view text) {
  DrawCall call = Make(CallKind::kVerticalText);
  call.color = textColor_;
  call.points = {{x, y}};
  call.text = std::string(text);
  calls.push_back(std::move(call));
}

// Every picture measures 16 by 16 here, whatever its real size.
int RecordingPainter::PictureWidth(PictureId) const { return 16; }
int RecordingPainter::PictureHeight(PictureId) const { return 16; }

void RecordingPainter::DrawPicture(PictureId id, int x, int y, PictureMode mode) {
  DrawCall call = Make(CallKind::kPicture);
  call.picture = id;
  call.pictureMode = mode;
  call.points = {{x, y}};
  calls.push_back(std::move(call));
}

// No pixels are stored; the area only records its rectangle and is marked valid, and RestoreArea
// logs that rectangle.
void RecordingPainter::SaveArea(const Rect& rect, SavedArea& area) {
  area.rect = rect;
  area.valid = true;
  DrawCall call = Make(CallKind::kSaveArea);
  call.rect = rect;
  calls.push_back(std::move(call));
}

void RecordingPainter::RestoreArea(const SavedArea& area) {
  DrawCall call = Make(CallKind::kRestoreArea);
  call.rect = area.rect;
  calls.push_back(std::move(call));
}

std::vector<DrawCall> RecordingPainter::Of(CallKind kind) const {
  std::vector<DrawCall> out;
  for (const DrawCall& call : calls)
    if (call.kind == kind) out.push_back(call);
  return out;
}

std::vector<std::string> RecordingPainter::Texts() const {
  std::vector<std::string> out;
  for (const DrawCall& call : calls)
    if (call.kind == CallKind::kText || call.kind == CallKind::kVerticalText)
      out.push_back(call.text);
  return out;
}

// Returns the first match. The pointer points into calls, so it becomes invalid once calls
// reallocates.
const DrawCall* RecordingPainter::FindText(std::string_view text) const {
  for (const DrawCall& call : calls)
    if ((call.kind == CallKind::kText || call.kind == CallKind::kVerticalText) && call.text == text)
      return &call;
  return nullptr;
}

}  // namespace graphs
