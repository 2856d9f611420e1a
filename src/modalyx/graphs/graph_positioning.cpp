/*
 * Stores the screen points of up to sixteen drawn curves in one flat buffer and finds the stored
 * point nearest to the mouse. Curve c's points take the block that starts at (c − 1) × capacity.
 */
#include "modalyx/graphs/graph_positioning.hpp"

#include <algorithm>

#include "modalyx/graphs/graph_math.hpp"

namespace graphs {

void TGraphPositioning::Clear() {
  CursorPrefix = "f= ";
  Enabled = true;
  FirstPoint.fill(0);
  PointCount.fill(0);
  CurCurve = -1;
  CurPoint = -1;
  CursorText.clear();
}

void TGraphPositioning::Reserve(std::int32_t points) {
  if (points <= capacity_) return;
  // Each curve's block moves to (c − 1) × points in the larger buffer. Only the first capacity_
  // points are copied, so the new tail of each block starts as default points.
  std::vector<Point> grown(static_cast<std::size_t>(kCurves) * points);
  for (int c = 1; c <= kCurves; ++c)
    std::copy_n(points_.begin() + Index(c, 0), capacity_,
                grown.begin() + static_cast<std::size_t>(c - 1) * points);
  points_ = std::move(grown);
  capacity_ = points;
}

bool TGraphPositioning::Search(int x, int y, int curves, std::int32_t& curve,
                               std::int32_t& point) const {
  if (!Enabled) return false;
  // best is shared by every curve's search. A later curve wins only with a strictly nearer point,
  // so on equal distances the lower curve is kept.
  double best = 1e23;
  bool found = false;
  for (int c = 1; c <= std::min(curves, kCurves); ++c) {
    // The stored range is clamped to the buffer, so a count above capacity searches only the
    // stored points.
    const int first = std::max(0, FirstPoint[c]);
    const int last = std::min(PointCount[c], capacity_);
    if (last <= first) continue;
    const int j = NearestPoint(&points_[Index(c, first)], last - first, x, y, best);
    if (j >= 0) {
      curve = c;
      point = first + j;
      found = true;
    }
  }
  return found;
}

}  // namespace graphs
