// Screen points of the drawn FRF curves, kept for the cursor search, and the drag-zoom state.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "modalyx/graphs/painter.hpp"

namespace graphs {

class TGraphPositioning {
 public:
  static constexpr int kCurves = 16;
  static constexpr int kDefaultPoints = 13000;

  TGraphPositioning() { Reserve(kDefaultPoints); }

  std::string CursorPrefix = "f= ";
  bool Enabled = true;
  std::array<std::int32_t, kCurves + 1> FirstPoint{}, PointCount{};  // curves 1..16
  std::int32_t CurCurve = -1;
  std::int32_t CurPoint = -1;
  std::string CursorText;

  void Clear();
  // Room for `points` points per curve; grows only (the paint itself never allocates).
  void Reserve(std::int32_t points);
  std::int32_t Capacity() const { return capacity_; }
  void Store(int curve, int point, Point p) {
    if (curve >= 1 && curve <= kCurves && point >= 0 && point < capacity_)
      points_[Index(curve, point)] = p;
  }
  Point At(int curve, int point) const { return points_[Index(curve, point)]; }
  // Nearest stored point over curves 1..curves (first of equals); false when none.
  bool Search(int x, int y, int curves, std::int32_t& curve, std::int32_t& point) const;

 private:
  std::size_t Index(int curve, int point) const {
    return static_cast<std::size_t>(curve - 1) * capacity_ + point;
  }
  std::vector<Point> points_;
  std::int32_t capacity_ = 0;
};

class TZoomCursor {
 public:
  bool Active = false;
  std::int32_t StartX = -1, CurX = -1;
  bool Tracking = false;
  std::int32_t StartLine = 0, EndLine = 0;

  void Initiate() {
    StartX = -1;
    CurX = -1;
    Tracking = false;
  }
};

}  // namespace graphs
