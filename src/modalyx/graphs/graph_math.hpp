// The pixel arithmetic of the graphs, free of any drawing: panel sizes and layout, value to
// pixel transforms with their log-range repairs and clamps, tick positions and label values,
// grid dashes, axis rounding and auto-scaling, the nearest-point search, marker-line hits,
// the drag-zoom rule, the phase-wrap rule and the circle-plot mapping.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "modalyx/graphs/painter.hpp"

namespace graphs {

// Towards zero / to nearest with ties to even; both saturate to ±1e9 and give 0 for NaN.
int Trunc(double x);
// Cuts the segment (x0, y0)–(x1, y1) to the rectangle [left, right] × [top, bottom]
// (Liang–Barsky, in floating point, so that no coordinate overflows before it is cut);
// false when nothing of it lies inside or a coordinate is not finite.
bool ClipSegment(double& x0, double& y0, double& x1, double& y1, double left, double top,
                 double right, double bottom);
int Round(double x);

// ---- Panel sizes from the canvas font height h ----
int XAxisHeightFor(int fontHeight, bool visible);
int YAxisWidthFor(int fontHeight, int channelCount, bool visible);
int TitleHeightFor(int fontHeight, bool visible);
int RightWidthFor(int fontHeight, bool visible);
// Tick unit r = trunc(|h/4| + 0.1).
int TickUnit(int fontHeight);

struct PanelSizes {
  int yAxisWidth = 0;
  int xAxisHeight = 0;
  int titleHeight = 0;
  int rightWidth = 0;
};

struct GraphLayout {
  Rect xAxes, yAxes, title, right, plot;
};
GraphLayout LayoutGraph(const Rect& client, const PanelSizes& sizes);

struct FrfLayout {
  int upperHeight = 0;
  Rect xAxis, ampAxis, secAxis, title, right, upperGrid, lowerGrid, plot;
};
FrfLayout LayoutFrfGraph(const Rect& client, const PanelSizes& sizes);

// ---- Transforms ----
struct Transform {
  double scale = 1;
  double offset = 0;
  double logMin = 0;  // reference value of a log transform
  bool log = false;
  // offset + scale·x, or offset + scale·log10(max(x/logMin, 1e-9)).
  double Raw(double x) const;
};

Transform XTransform(double min, double max, bool log, int plotLeft, int plotRight);
Transform YTransform(double min, double max, bool log, int plotTop, int plotBottom);

// The FRF display's transforms (its own equal-limit and failure rules).
Transform FrfXTransform(double min, double max, bool log, int plotLeft, int plotRight);
Transform FrfYTransform(double min, double max, bool log, int plotTop, int plotBottom);

// Log-range repairs made before each draw.
void RepairXLogRange(double& min, double& max);
void RepairYLogRange(double& min, double& max);

int FilterX(int px, int plotLeft, int plotRight);
int FilterY(int py, int plotTop, int plotBottom);

// ---- Axis ticks and labels ----
int XMajorTick(int left, int width, int divisions, int i);
// The nine minor ticks between major i and i + 1.
void XMinorTicks(int left, int width, int divisions, int i, bool log, int out[9]);
int YMajorTick(int top, int height, int divisions, int i);
// Nine linear minor ticks at tenths, or eight log ticks at log10(2..9); returns the count.
int YMinorTicks(int top, int height, int divisions, int i, bool log, int out[9]);
// Label value i of an X axis; nullopt for a log axis with a limit ≤ 0 (labelled "0").
std::optional<double> XLabelValue(double min, double max, int divisions, int i, bool log);
// Label value k of n of a Y channel; nullopt for a log channel with a limit ≤ 0 ("NA").
std::optional<double> YLabelValue(double min, double max, int n, int k, bool log);
// Number of Y label intervals for the room `fit` (height / widest label).
int YLabelCount(int divisions, double fit, int channelCount);
// Horizontal extent of Y-axis channel j's label column.
std::pair<int, int> YColumn(int left, int width, int j, int columnWidth, int tickUnit);

// ---- Grid ----
struct Segment {
  Point from, to;
};
// The dashes of a dotted line of pen width w: period 11w, dashes over 0 … 0.7 of each
// period, and a last piece to the end point.
void DottedSegments(Point from, Point to, int penWidth, std::vector<Segment>& out);
// Flattens segments into line ends for Painter::Lines.
void SegmentEnds(const std::vector<Segment>& segments, std::vector<Point>& ends);
// Positions of the lines of a linear grid (1..divisions) over `extent` pixels.
int LinearGridLine(int origin, int extent, int divisions, int d);
struct LogGridLine {
  int offset;  // pixels from the low end of the axis
  bool decade;
};
// Lines of a log grid between min and max over `extent` pixels.
void LogGridLines(double min, double max, int extent, std::vector<LogGridLine>& out);

// ---- Scaling ----
// Round limits for n divisions around the two values.
void RoundVal(int n, double& max, double& min);
// 20·log10(v), −400 for v ≤ 0.
double GetDBValue(double v);
enum class AmpScaleKind : std::uint8_t { kLinear = 0, kLog = 1, kDB = 2 };
// The scale-dependent step of the whole-range search.
void AdjustWholeRange(AmpScaleKind scale, double& min, double& max);
// Log limits of AutoScaleAxis from the visible maximum, the division count and the
// whole-range minimum.
void LogAutoScale(double visibleMax, int divisions, double wholeMin, double& min, double& max);
// Visible line span [first, last] of a frequency range; false when it is empty.
bool VisibleLines(double min, double max, double sampleRate, int lines, int& first, int& last);
// Y range of AutoScaleYAxisD for one curve.
void AutoScaleCurve(const float* values, int count, bool log, double& min, double& max);

// Shortens a polyline of one-pixel lines without changing its pixels: the points of one
// pixel column are reduced to the first, the lowest, the highest and the last of them.
// Returns the new count.
int CompactPolyline(Point* points, int count);

// ---- Interaction ----
// Index of the nearest point, first of equals; −1 when none is nearer than `best`.
int NearestPoint(const Point* points, int count, int x, int y, double& best);
// Marker-line hit in plot fractions.
bool LineHit(bool visible, float position, float tolerance, double x);
// Plot fraction of a dragged line, kept within 0 … 1.
float DragPosition(int pixel, int low, int high);
// Drag zoom: nullopt for a drag of 9 pixels or less; lines a ≤ b (a := 1 when 0 on a log
// axis) times df.
std::optional<std::pair<double, double>> ZoomRange(int startX, int curX, int startLine, int endLine,
                                                   bool log, double df);
// Phase wrap of the upper plot: +1 when the value jumped up by more than 270, −1 down, 0.
int PhaseWrap(double previous, double current);

// ---- Circle plot ----
struct CircleMap {
  double g = 0;
  int ox = 0;
  int oy = 0;
  int height = 0;
  Point Map(double x, double y) const;
};
std::optional<CircleMap> MakeCircleMap(double xc, double yc, double r, int width, int height);

}  // namespace graphs
