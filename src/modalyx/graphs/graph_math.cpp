/*
 * Pure helpers used when drawing graphs, with no shared state. Trunc and Round turn doubles into
 * pixel ints, saturating at ±1e9 so the cast never overflows. The layout functions split a client
 * rectangle into panels. The Transform builders map values to pixels inside a panel, and
 * ClipSegment trims lines to it. The tick, label, grid and range functions choose axis divisions
 * and limits. The remaining helpers thin polylines, hit-test the mouse, turn a drag into a zoom
 * range, and fit a circle into a box.
 */
#include "modalyx/graphs/graph_math.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace graphs {

namespace {
// Kept well below the int limit so that every saturated coordinate still fits after the cast.
constexpr double kPixelLimit = 1e9;

double Saturate(double x) { return std::clamp(x, -kPixelLimit, kPixelLimit); }
}  // namespace

// Liang–Barsky clipping in the parameter t from 0 to 1. An edge with p == 0 is parallel, and the
// segment is rejected if it lies outside that edge (q < 0). Example: (−10,5)–(10,5) against x 0…20
// and y 0…10 gives t0 = 0.5, so the result is (0,5)–(10,5).
bool ClipSegment(double& x0, double& y0, double& x1, double& y1, double left, double top,
                 double right, double bottom) {
  // Infinite or NaN ends would turn every t into NaN and fail all the comparisons silently.
  if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1))
    return false;
  double t0 = 0, t1 = 1;
  const double dx = x1 - x0, dy = y1 - y0;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {x0 - left, right - x0, y0 - top, bottom - y0};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0) {
      if (t > t1) return false;
      t0 = std::max(t0, t);
    } else {
      if (t < t0) return false;
      t1 = std::min(t1, t);
    }
  }
  // The new start is held in ax and ay because the new end is computed from the old x0 and y0.
  const double ax = x0 + t0 * dx, ay = y0 + t0 * dy;
  x1 = x0 + t1 * dx;
  y1 = y0 + t1 * dy;
  x0 = ax;
  y0 = ay;
  return true;
}

// NaN fails the range test, so it is caught afterwards and mapped to 0. Other values outside the
// range become ±1e9, and values inside it truncate toward zero.
int Trunc(double x) {
  if (x >= -kPixelLimit && x <= kPixelLimit) return static_cast<int>(x);
  if (std::isnan(x)) return 0;
  return x < 0 ? -static_cast<int>(kPixelLimit) : static_cast<int>(kPixelLimit);
}

// nearbyint uses the current rounding mode, which by default rounds halves to even.
int Round(double x) {
  if (std::isnan(x)) return 0;
  return static_cast<int>(std::nearbyint(Saturate(x)));
}

int XAxisHeightFor(int h, bool visible) { return visible ? Trunc(std::abs(h * 1.7)) : 0; }

// When the axis is hidden, the width is still 5 × h rather than 0. Fewer than five entries get a
// fixed 5.5 × h; otherwise the width grows by 1.15 × h per entry plus one h.
int YAxisWidthFor(int h, int count, bool visible) {
  if (!visible) return std::abs(h * 5);
  if (count < 5) return Trunc(std::abs(h * 5.5));
  return Trunc(std::abs(count * h * 1.15 + h));
}

int TitleHeightFor(int h, bool visible) { return visible ? std::abs(2 * h) : 0; }
int RightWidthFor(int h, bool visible) { return visible ? std::abs(2 * h) : 0; }
// The 0.1 keeps values just below a whole number from truncating down; h = 12 gives Trunc(3.1) =
// 3.
int TickUnit(int h) { return Trunc(std::abs(h / 4.0) + 0.1); }

// The plot is the client area minus the y-axis column on the left, the right panel, the title
// strip on top and the x-axis strip at the bottom. The x-axis rectangle spans the same columns as
// the plot.
GraphLayout LayoutGraph(const Rect& c, const PanelSizes& s) {
  GraphLayout g;
  const int w = c.right - c.left;
  const int h = c.bottom - c.top;
  g.xAxes = {c.left + s.yAxisWidth, c.bottom - s.xAxisHeight,
             c.left + s.yAxisWidth + (w - s.rightWidth - s.yAxisWidth), c.bottom};
  g.yAxes = {c.left, c.top + s.titleHeight, c.left + s.yAxisWidth,
             c.top + s.titleHeight + (h - s.titleHeight - s.xAxisHeight)};
  g.title = {c.left + s.yAxisWidth, c.top,
             c.left + s.yAxisWidth + (w - s.yAxisWidth - s.rightWidth), c.top + s.titleHeight};
  g.right = {c.right - s.rightWidth, c.top + s.titleHeight, c.right, c.bottom};
  g.plot = {c.left + s.yAxisWidth, c.top + s.titleHeight, c.right - s.rightWidth,
            c.bottom - s.xAxisHeight};
  return g;
}

// f is a third of the height left after the title, the x axis and a 2 px margin. The upper band is
// f tall and the lower band 2f, with 10 px kept free on the right. Example: height 320, title 20
// and x axis 17 give f = 93. The remainder of the integer division is left as a gap above the x
// axis.
FrfLayout LayoutFrfGraph(const Rect& c, const PanelSizes& s) {
  FrfLayout g;
  const int f = (c.bottom - c.top - s.titleHeight - s.xAxisHeight - 2) / 3;
  const int gw = c.right - c.left - 10;
  const int xWidth = gw - s.rightWidth - s.yAxisWidth;
  const int left = c.left + s.yAxisWidth;
  const int plotTop = c.top + s.titleHeight;
  g.upperHeight = f;
  g.xAxis = {left, c.bottom - s.xAxisHeight - 2, left + xWidth, c.bottom - 2};
  g.ampAxis = {c.left, plotTop + f, c.left + s.yAxisWidth, plotTop + 3 * f};
  g.secAxis = {c.left, plotTop, c.left + s.yAxisWidth, plotTop + f};
  g.title = {left, c.top, left + xWidth, plotTop};
  g.right = {c.right - 10 - s.rightWidth, plotTop, c.right - 10,
             plotTop + (c.bottom - c.top - s.titleHeight - 2)};
  g.upperGrid = {left, plotTop, left + xWidth, plotTop + f};
  g.lowerGrid = {left, plotTop + f, left + xWidth, plotTop + 3 * f};
  g.plot = {left, plotTop, c.right - 10 - s.rightWidth, c.bottom - s.xAxisHeight - 2};
  return g;
}

// In log mode, x is measured in decades from logMin. The ratio is floored at 1e-9, so zero or
// negative x lands 9 decades below logMin instead of reaching log10 of a non-positive number.
double Transform::Raw(double x) const {
  if (!log) return offset + scale * x;
  return offset + scale * std::log10(std::max(x / logMin, 1e-9));
}

// Equal limits return the default Transform untouched. Example, linear: min 0, max 100, left 50,
// right 250 give scale 2 and offset 50, so x = 25 maps to pixel 100.
Transform XTransform(double min, double max, bool log, int plotLeft, int plotRight) {
  Transform t;
  if (max == min) return t;
  t.log = log;
  t.logMin = min;
  if (log) {
    t.scale = (plotRight - plotLeft) / std::log10(std::max(max / min, 1e-9));
    t.offset = plotLeft;
  } else {
    t.scale = (plotRight - plotLeft) / (max - min);
    t.offset = plotLeft - t.scale * min;
  }
  if (!std::isfinite(t.scale)) t.scale = 0;
  return t;
}

// The scale is negative because pixel y grows downward, so max lands on plotTop. A log range
// starting at 0 gets scale 0, which sends every value to plotBottom.
Transform YTransform(double min, double max, bool log, int plotTop, int plotBottom) {
  Transform t;
  if (max == min) return t;
  t.log = log;
  t.logMin = min;
  if (log) {
    t.offset = plotBottom;
    t.scale = min == 0 ? 0 : (plotTop - plotBottom) / std::log10(std::max(max / min, 1e-9));
  } else {
    t.scale = (plotTop - plotBottom) / (max - min);
    t.offset = plotBottom - t.scale * min;
  }
  if (!std::isfinite(t.scale)) t.scale = 0;
  return t;
}

// Unlike XTransform, log, logMin and offset are set even when the limits are equal; scale 0 then
// puts every x at plotLeft. In log mode the minimum is floored at 1e-8 for the scale only.
Transform FrfXTransform(double min, double max, bool log, int plotLeft, int plotRight) {
  Transform t;
  t.log = log;
  t.logMin = min;
  t.offset = plotLeft;
  if (max == min) {
    t.scale = 0;
    return t;
  }
  if (log) {
    t.scale = (plotRight - plotLeft) / std::log10(std::max(max / std::max(min, 1e-8), 1e-9));
  } else {
    t.scale = (plotRight - plotLeft) / (max - min);
    t.offset = plotLeft - min * t.scale;
  }
  if (!std::isfinite(t.scale)) t.scale = 0;
  return t;
}

// The linear offset equals bottom − scale × min. A log range with max == min divides by log10(1) =
// 0; the finiteness check then falls back to a flat line at bottom.
Transform FrfYTransform(double min, double max, bool log, int top, int bottom) {
  Transform t;
  t.log = log;
  t.logMin = min;
  t.offset = bottom;
  t.scale = 0;
  if (log) {
    t.scale = (top - bottom) / std::log10(std::max(max / min, 1e-9));
  } else if (max != min) {
    t.scale = -(bottom - top) / (max - min);
    t.offset = bottom + (bottom - top) * min / (max - min);
  }
  if (!std::isfinite(t.scale) || !std::isfinite(t.offset)) {
    t.scale = 0;
    t.offset = bottom;
  }
  return t;
}

// Example: min 0, max 0 becomes 1e-6…1e-5.
void RepairXLogRange(double& min, double& max) {
  if (min < 1e-6) min = 1e-6;
  if (min > max) max = 10 * min;
}

// Ensures at least one decade. Example: min 2, max 5 becomes min 0.5; min 0, max 5 becomes 1e-7…5.
void RepairYLogRange(double& min, double& max) {
  if (max <= 0) {
    max = 1e-5;
    // The minimum follows the maximum down; kept as the range 1e-7 … 1e-5.
    min = 1e-7;
    return;
  }
  if (min <= 0) min = 1e-7;
  if (min > 0 && max < 10 * min) min = max / 10;
}

int FilterX(int px, int plotLeft, int plotRight) { return std::clamp(px, plotLeft, plotRight); }

// Unlike FilterX, which clamps inclusively, this keeps y strictly inside the plot: top + 1 through
// bottom − 1.
int FilterY(int py, int plotTop, int plotBottom) {
  if (py <= plotTop) return plotTop + 1;
  return std::min(py, plotBottom - 1);
}

int XMajorTick(int left, int width, int divisions, int i) {
  return left + Trunc(static_cast<double>(width) / divisions * i);
}

// In log mode, minor mark j of division i sits at log10(j + 1) within that decade; j = 9 gives
// log10(10) and so coincides with the next major tick. In linear mode the marks fall at tenths.
void XMinorTicks(int left, int width, int divisions, int i, bool log, int out[9]) {
  for (int j = 1; j <= 9; ++j) {
    if (log) {
      const int k = j + 1;
      out[j - 1] = left + Trunc((std::log10(k) * 10 + 10 * i) * width / divisions / 10);
    } else {
      out[j - 1] = left + Trunc((static_cast<double>(width) / divisions / 10) * (10 * i + j));
    }
  }
}

int YMajorTick(int top, int height, int divisions, int i) {
  return top + height - Trunc(static_cast<double>(height) / divisions * i);
}

// Returns how many entries of out were filled: 8 in log mode (2…9) and 9 in linear mode. Positions
// are measured upward from the bottom edge top + height.
int YMinorTicks(int top, int height, int divisions, int i, bool log, int out[9]) {
  if (log) {
    for (int j = 2; j <= 9; ++j)
      out[j - 2] = top + height - Trunc((std::log10(j) * 10 + 10 * i) * height / divisions / 10);
    return 8;
  }
  for (int j = 1; j <= 9; ++j)
    out[j - 1] =
        top + height - Trunc((static_cast<double>(height) / divisions / 10) * (10 * i + j));
  return 9;
}

// Example, log: min 1, max 1000, 3 divisions, i = 2 gives 100. A log scale with a non-positive end
// has no label value.
std::optional<double> XLabelValue(double min, double max, int divisions, int i, bool log) {
  if (!log) return (max - min) / divisions * i + min;
  if (min <= 0 || max <= 0) return std::nullopt;
  return min * std::pow(10.0, std::log10(max / min) / divisions * i);
}

// A linear label closer to zero than 1e-4 of the span, and below 0.01, is snapped to 0 so rounding
// residue is not printed.
std::optional<double> YLabelValue(double min, double max, int n, int k, bool log) {
  if (log) {
    if (min <= 0 || max <= 0) return std::nullopt;
    return min * std::pow(10.0, std::log10(max / min) / n * k);
  }
  const double span = max - min;
  double v = span / n * k + min;
  if (span > 0 && v < 0.01 && std::abs(v / span) < 1e-4) v = 0;
  return v;
}

// When the divisions do not fit, they drop to 1, 2 or 4 according to fit. Example: divisions 10
// with fit 4 gives 2. More than two channels always give a single label.
int YLabelCount(int divisions, double fit, int channelCount) {
  int n = divisions;
  if (divisions >= fit) n = fit < 3 ? 1 : (fit < 5 ? 2 : 4);
  if (channelCount > 2) n = 1;
  return n;
}

// Column j (from 1) is counted leftward from the right edge. Example: left 0, width 100, c 20, r
// 3, j 1 gives 72…92.
std::pair<int, int> YColumn(int left, int width, int j, int c, int r) {
  return {left + width - j * c - 2 * r - 2 * j, left + width - (j - 1) * c - 2 * r - 2 * j};
}

// Dashes cover 70 % of a period of 11 × the pen width. Example: length 50 with pen 1 gives period
// 11 and n = 3, so four dashes start at 0, 11, 22 and 33, and a last piece runs from 44 to the
// end. The length is floored at 1, so a zero-length line still yields one degenerate dash.
void DottedSegments(Point from, Point to, int penWidth, std::vector<Segment>& out) {
  out.clear();
  const double dx = to.x - from.x;
  const double dy = to.y - from.y;
  const double length = std::max(1.0, std::sqrt(dx * dx + dy * dy));
  const double period = 11.0 * std::max(1, penWidth);
  const int n = Trunc(length / period - 1);
  auto at = [&](double d) {
    return Point{from.x + Round(dx * d / length), from.y + Round(dy * d / length)};
  };
  for (int k = 0; k <= n; ++k) out.push_back({at(k * period), at(k * period + 0.7 * period)});
  const double rest = (n + 1) * period;
  if (rest < length) out.push_back({at(rest), to});
}

void SegmentEnds(const std::vector<Segment>& segments, std::vector<Point>& ends) {
  ends.clear();
  for (const Segment& s : segments) {
    ends.push_back(s.from);
    ends.push_back(s.to);
  }
}

int LinearGridLine(int origin, int extent, int divisions, int d) {
  return origin + Trunc(static_cast<double>(extent) / divisions * d);
}

// Positions are offsets from the axis start, and j == 1 marks a decade line. The 1e7 shift makes
// truncation act as a floor for values down to 1e-7, and −1e-7 keeps an exact power of ten from
// opening an extra decade. The bounds are strict, so neither end of the range gets a line.
void LogGridLines(double min, double max, int extent, std::vector<LogGridLine>& out) {
  out.clear();
  if (!(min > 0 && max > 0 && max > min)) return;
  const int first = Trunc(std::log10(min * 1e7) - 1e-7) - 7;
  const int last = Trunc(std::log10(max * 1e7) - 1e-7) - 7;
  const double span = std::log10(max / min);
  for (int e = first; e <= last; ++e) {
    for (int j = 1; j <= 9; ++j) {
      const float v = static_cast<float>(std::pow(10.0, e) * j);
      if (min < v && v < max) out.push_back({Trunc(std::log10(v / min) * extent / span), j == 1});
    }
  }
}

namespace {
// The smallest of the listed factors that is at least m; 10 when none is.
double NiceFactor(double m) {
  for (double f : {1.0, 2.0, 2.5, 4.0, 5.0, 8.0})
    if (f >= m) return f;
  return 10;
}

// Negative values always step one increment further out, even when exact. Example: lo −4 with inc
// 2 gives −6.
double RoundedMin(double lo, double inc) {
  return lo >= 0 ? inc * std::trunc(lo / inc) : -inc * std::trunc(std::abs(lo) / inc + 1);
}
}  // namespace

// Example: n 5, range 0…7. The step 1.4 scales to m ≈ 14, so the first increment is 1 and max
// reaches only 5. Because 7 > 5, m is raised, exceeds 10 and is brought back to about 1.4. The
// factor 2 then gives 0…10 in steps of 2.
void RoundVal(int n, double& max, double& min) {
  const double lo = std::min(min, max);
  const double hi = std::max(min, max);
  const double span = std::max(hi - lo, 0.001);
  const double step = span / n;
  int e = Trunc(std::log10(step));
  if (e < 1) --e;
  double m = step / std::pow(10.0, e);
  double inc = NiceFactor(m) * std::pow(10.0, e);
  min = RoundedMin(lo, inc);
  max = min + n * inc;
  if (hi > max) {
    m = (lo - min) / std::pow(10.0, e) / n + m;
    if (m > 10) {
      ++e;
      m /= 10;
    }
    inc = NiceFactor(m) * std::pow(10.0, e);
    min = RoundedMin(lo, inc);
    max = min + n * inc;
  }
}

// Non-positive amplitudes map to a −400 dB floor; 10 gives 20 dB.
double GetDBValue(double v) { return v <= 0 ? -400.0 : 20.0 * std::log10(v); }

// Log mode spans the six decades below the next power of ten above max. Example: 350 gives
// 1e-3…1000.
void AdjustWholeRange(AmpScaleKind scale, double& min, double& max) {
  switch (scale) {
    case AmpScaleKind::kLinear:
      min = 0;
      break;
    case AmpScaleKind::kLog:
      max = std::pow(10.0, Trunc(std::log10(std::max(max, 1e-6)) + 1));
      min = max / 1e6;
      break;
    case AmpScaleKind::kDB:
      max = 40;
      min = -120;
      break;
  }
}

// top is the power of ten at or just above visibleMax. The number of decades down to wholeMin is
// rounded to a multiple of divisions, with two decades as the minimum. Example: 350, 3 divisions,
// wholeMin 1e-3 gives 1e-3…1000.
void LogAutoScale(double visibleMax, int divisions, double wholeMin, double& min, double& max) {
  if (visibleMax <= 0) visibleMax = 0.1;
  const double lg = std::log10(visibleMax);
  const double top = std::pow(10.0, visibleMax >= 1 ? Trunc(lg + 1) : Trunc(lg));
  const int t = std::max(1, divisions);
  const int k = t * Trunc(std::log10(top / wholeMin) / t + 0.5);
  const double p = std::pow(10.0, k);
  min = p >= 100 ? top / p : top / 100;
  max = top;
}

bool VisibleLines(double min, double max, double sampleRate, int lines, int& first, int& last) {
  const double nyquist = sampleRate / 2;
  if (!(nyquist > 0) || lines <= 0) return false;
  first = std::max(0, Trunc(min / nyquist * lines + 0.99));
  last = std::min(lines - 1, Trunc(max / nyquist * lines) - 1);
  return last >= first;
}

// No values give −1…1, a flat curve gives 1e-7…50, and log mode lifts both limits to at least
// 1e-7.
void AutoScaleCurve(const float* values, int count, bool log, double& min, double& max) {
  min = 3.4e38;
  max = -3.4e38;
  for (int j = 0; j < count; ++j) {
    min = std::min(min, static_cast<double>(values[j]));
    max = std::max(max, static_cast<double>(values[j]));
  }
  if (count <= 0) {
    min = -1;
    max = 1;
  } else if (min == max) {
    min = 1e-7;
    max = 50;
  }
  if (log) {
    min = std::max(min, 1e-7);
    max = std::max(max, 1e-7);
  }
}

// Works in place on each run of consecutive points with equal x. A run keeps its first point, its
// lowest and highest y when these differ from both ends, and its last point. Example: x 5 with y
// 3, 9, 1, 4 becomes y 3, 1, 9, 4. Returns the new count.
int CompactPolyline(Point* points, int count) {
  int w = 0;
  int a = 0;
  while (a < count) {
    int b = a;
    int lo = a, hi = a;
    while (b + 1 < count && points[b + 1].x == points[a].x) {
      ++b;
      if (points[b].y < points[lo].y) lo = b;
      if (points[b].y > points[hi].y) hi = b;
    }
    // Copies are taken before writing, because w can catch up with the run being read.
    const Point first = points[a], last = points[b], low = points[lo], high = points[hi];
    points[w++] = first;
    if (b > a) {
      if (low.y != first.y && low.y != last.y) points[w++] = low;
      if (high.y != first.y && high.y != last.y) points[w++] = high;
      points[w++] = last;
    }
    a = b + 1;
  }
  return w;
}

// best is a squared distance passed in and updated in place. The result is −1 when no point beats
// the incoming best, so calls over several curves keep the overall nearest.
int NearestPoint(const Point* points, int count, int x, int y, double& best) {
  int found = -1;
  for (int j = 0; j < count; ++j) {
    const double dx = x - points[j].x;
    const double dy = y - points[j].y;
    const double d = dx * dx + dy * dy;
    if (d < best) {
      best = d;
      found = j;
    }
  }
  return found;
}

// A line that is visible is hit within tolerance. One parked below 0 is hit in 0…3, and one parked
// above 100 in 97…100.
bool LineHit(bool visible, float position, float tolerance, double x) {
  return (visible && std::abs(x - position) < tolerance) || (position < 0 && 0 <= x && x < 3) ||
         (position > 100 && 97 < x && x <= 100);
}

// Gives the fraction 0…1 of the pixel between low and high; an empty or reversed span gives 0.
float DragPosition(int pixel, int low, int high) {
  const int span = high - low;
  return static_cast<float>(std::clamp(pixel - low, 0, std::max(0, span))) /
         static_cast<float>(std::max(1, span));
}

std::optional<std::pair<double, double>> ZoomRange(int startX, int curX, int startLine, int endLine,
                                                   bool log, double df) {
  if (std::abs(startX - curX) <= 9) return std::nullopt;
  int a = std::min(startLine, endLine);
  const int b = std::max(startLine, endLine);
  if (log && a == 0) a = 1;
  return std::make_pair(a * df, b * df);
}

// A jump of more than 270 degrees counts as a wrap: +1 when the value jumps up, −1 when it jumps
// down.
int PhaseWrap(double previous, double current) {
  if (current - previous > 270) return 1;
  if (current - previous < -270) return -1;
  return 0;
}

// y is flipped so that larger values draw higher.
Point CircleMap::Map(double x, double y) const {
  return {Round(g * x) + ox, height - Round(g * y) - oy};
}

// The circle's bounding box is widened to include the origin and scaled to fill 80 % of the
// tighter dimension, then centred. Example: centre (1,0), radius 1, area 200 × 100 gives g 40 and
// offsets 60 and 50, so Map(1,0) lands at (100,50).
std::optional<CircleMap> MakeCircleMap(double xc, double yc, double r, int width, int height) {
  if (r == 0 || !std::isfinite(r) || !std::isfinite(xc) || !std::isfinite(yc)) return std::nullopt;
  const double xmin = std::min(xc - r, 0.0), xmax = std::max(xc + r, 0.0);
  const double ymin = std::min(yc - r, 0.0), ymax = std::max(yc + r, 0.0);
  CircleMap m;
  m.g = 0.8 * std::min(height / (ymax - ymin), width / (xmax - xmin));
  m.ox = Round((width - (xmax + xmin) * m.g) / 2);
  m.oy = Round((height - (ymax + ymin) * m.g) / 2);
  m.height = height;
  return m;
}

}  // namespace graphs
