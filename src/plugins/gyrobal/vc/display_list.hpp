// A painted page as plain data: the items to draw, in pixels of the paint device, and the hit
// areas of the clickable elements. Built from the procedure by PageBuilder, drawn by the thin Qt
// renderer; tests look at it directly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gyrobal::vc {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

struct PixelRect {
  int x = 0, y = 0, w = 0, h = 0;
  bool Contains(int px, int py) const { return px >= x && py >= y && px < x + w && py < y + h; }
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

struct PixelPoint {
  int x = 0, y = 0;
};

enum TextAlign : int {
  kAlignLeft = 1,
  kAlignCenter = 2,
  kAlignRight = 4,
  kAlignWrap = 8,
};

struct DisplayItem {
  enum class Kind { kFill, kFrame, kFocusFrame, kText, kLine, kDottedLine, kCircle, kPolyline };
  Kind kind = Kind::kFill;
  PixelRect rect;                  // fill, frames, text box, circle bounds
  std::vector<PixelPoint> points;  // lines and polylines
  Rgb color;
  std::string text;
  int pointSize = 8;
  bool bold = false;
  int align = kAlignLeft;
  int penWidth = 1;
  bool struck = false;  // text drawn struck through (a removed trial weight)
};

// What a click on a hit area does.
enum class HitKind {
  kEntryField,     // parameter: focus number 1, 2, 4 … 13
  kUseTrialWeight,
  kUseKnownValues,
  kBack,
  kNext,
  kMeasure,
  kTableCell,      // parameter: column of the last run row
  kSinglePlane,
  kDualPlane,
};

struct HitArea {
  PixelRect rect;
  HitKind kind;
  int parameter = 0;
};

struct DisplayList {
  std::vector<DisplayItem> items;
  std::vector<HitArea> hits;  // in the order a click tests them

  // Items whose text is `text` (tests and the benchmark look for elements this way).
  const DisplayItem* FindText(const std::string& text) const;
  const HitArea* FindHit(HitKind kind, int parameter = 0) const;
};

}  // namespace gyrobal::vc
