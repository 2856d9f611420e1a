// The drawing surface every graph paints on. Graph logic draws through this interface only;
// QtPainter puts it on a QPainter (screen, offscreen image, clipboard image) and
// RecordingPainter keeps the calls for tests. Colours are 0x00BBGGRR values.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/curve_colors.hpp"

namespace graphs {

using Color = common::ColorRef;

struct Point {
  int x = 0;
  int y = 0;
  bool operator==(const Point&) const = default;
};

// Right and bottom are exclusive, as in a window rectangle.
struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool operator==(const Rect&) const = default;
};

enum class PenStyle : std::uint8_t { kSolid, kDot, kDashDot };

// Font.Height semantics: negative values give the character height in pixels.
struct FontSpec {
  std::string face = "Arial";
  int height = -11;
  bool bold = false;
  bool operator==(const FontSpec&) const = default;
};

// The drawn pictures of the graphs, the geometry canvas's tool bar and the drawn menus (see
// resources.hpp).
enum class PictureId : std::uint8_t {
  kCursor2,
  kZoomPlus,
  kZoomMinus,
  kEdit,
  kZoom,
  kUnvRotate,
  kUnvTranslate,
  kUnvZoom,
  kUnvEditor,
  kUnvPoints,
  kUnvLines,
  kUnvArrows,
  kExportFrf,
  kExportCoh,
  kExportExc,
  kCheckMark
};

enum class PictureMode : std::uint8_t { kCopy, kTransparent, kXor };

// Pixels saved from under a cursor picture. The buffer keeps its capacity, so saving the same
// size again allocates nothing.
struct SavedArea {
  Rect rect;
  bool valid = false;
  std::vector<std::uint32_t> pixels;
};

class Painter {
 public:
  virtual ~Painter() = default;

  virtual void SetPen(Color color, int width = 1, PenStyle style = PenStyle::kSolid) = 0;
  virtual void Line(int x1, int y1, int x2, int y2) = 0;
  virtual void Polyline(const Point* points, int count) = 0;
  // Separate lines, each from points[2k] to points[2k + 1].
  virtual void Lines(const Point* ends, int lineCount) = 0;
  virtual void FillRect(const Rect& rect, Color color) = 0;
  // Outline of rect (right and bottom exclusive) in the pen colour.
  virtual void FrameRect(const Rect& rect) = 0;
  // Filled in `fill`, outlined with the pen.
  virtual void Polygon(const Point* points, int count, Color fill) = 0;
  virtual void Ellipse(const Rect& rect, Color fill, bool filled) = 0;
  // A raised or sunken frame of `width` pixels just inside rect.
  virtual void Frame3D(const Rect& rect, bool sunken, int width) = 0;

  virtual void SetFont(const FontSpec& font) = 0;
  virtual const FontSpec& Font() const = 0;
  virtual int TextWidth(std::string_view text) = 0;
  virtual int TextHeight(std::string_view text) = 0;
  virtual void SetTextColor(Color color) = 0;
  // Text with its top-left corner at (x, y), transparent background.
  virtual void TextOut(int x, int y, std::string_view text) = 0;
  // Text turned by 90 degrees so it reads upwards; (x, y) is the start of the text on its
  // top side, as for an escapement of 900.
  virtual void TextOutVertical(int x, int y, std::string_view text) = 0;

  virtual int PictureWidth(PictureId id) const = 0;
  virtual int PictureHeight(PictureId id) const = 0;
  virtual void DrawPicture(PictureId id, int x, int y, PictureMode mode) = 0;
  // Copies the pixels of rect into area (clipped to the surface).
  virtual void SaveArea(const Rect& rect, SavedArea& area) = 0;
  virtual void RestoreArea(const SavedArea& area) = 0;
};

}  // namespace graphs
