/*
 * Pins the pure geometry and scaling helpers of the graphs. These cover panel sizes derived from a
 * font height, rectangle layouts for an ordinary graph and an FRF graph, and linear and log
 * value-to-pixel transforms with their clamps and range repairs. They also cover tick and label
 * placement, dotted and log grid lines, range rounding and auto-scaling, hit testing, zoom and
 * circle-plot mapping. Each test calls the free functions directly with small inputs and compares
 * the results against hand-derived numbers. A change to a rounding rule or a floor value therefore
 * fails a specific case.
 */
#include "modalyx/graphs/graph_math.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace graphs {
namespace {

TEST(PanelSizes, FollowTheFontHeight) {
  // Font heights are passed as negative numbers. A false visibility flag makes the panel take no
  // space. TickUnit grows with the font: 2 at size 11 and 4 at size 16.
  EXPECT_EQ(XAxisHeightFor(-11, true), 18);  // trunc(18.7)
  EXPECT_EQ(XAxisHeightFor(-11, false), 0);
  EXPECT_EQ(YAxisWidthFor(-11, 1, true), 60);  // trunc(60.5)
  EXPECT_EQ(YAxisWidthFor(-11, 5, true), 74);  // trunc(|5·−11·1.15 − 11|) = trunc(74.25)
  EXPECT_EQ(YAxisWidthFor(-11, 1, false), 55);
  EXPECT_EQ(TitleHeightFor(-11, true), 22);
  EXPECT_EQ(RightWidthFor(-11, true), 22);
  EXPECT_EQ(TickUnit(-11), 2);
  EXPECT_EQ(TickUnit(-16), 4);
}

TEST(Layout, GraphRectanglesForAClientSize) {
  // The expected rectangles show the margin order: y-axis width 60, x-axis height 18, title height
  // 22, right-panel width 22. The plot gets whatever remains, here 60..378 × 22..182.
  const GraphLayout g = LayoutGraph({0, 0, 400, 200}, {60, 18, 22, 22});
  EXPECT_EQ(g.xAxes, (Rect{60, 182, 378, 200}));
  EXPECT_EQ(g.yAxes, (Rect{0, 22, 60, 182}));
  EXPECT_EQ(g.title, (Rect{60, 0, 378, 22}));
  EXPECT_EQ(g.right, (Rect{378, 22, 400, 200}));
  EXPECT_EQ(g.plot, (Rect{60, 22, 378, 182}));
}

TEST(Layout, FrfDisplaySplitsOneThirdAbove) {
  const FrfLayout g = LayoutFrfGraph({0, 0, 600, 400}, {60, 18, 22, 22});
  EXPECT_EQ(g.upperHeight, 119);                       // (400 − 22 − 18 − 2) div 3
  // The FRF layout keeps 10 px free on the right (the right panel ends at 590) and 2 px at the
  // bottom (the x axis ends at 398).
  EXPECT_EQ(g.xAxis, (Rect{60, 380, 60 + 508, 398}));  // width 590 − 22 − 60
  EXPECT_EQ(g.secAxis, (Rect{0, 22, 60, 141}));
  EXPECT_EQ(g.ampAxis, (Rect{0, 141, 60, 379}));
  EXPECT_EQ(g.right, (Rect{568, 22, 590, 398}));
  EXPECT_EQ(g.plot, (Rect{60, 22, 568, 380}));
  // The lower grid starts just under the upper part (22 + 119 = 141) and stops one pixel above the
  // x axis at 380.
  EXPECT_EQ(g.lowerGrid, (Rect{60, 141, 568, 379}));
}

TEST(Transforms, LinearAndLogWithRoundingRules) {
  // The range 0..100 maps onto pixels 10..110 at 1 px per unit, so 49.99 gives 59.99. Trunc yields
  // 59 and Round yields 60.
  const Transform x = XTransform(0, 100, false, 10, 110);
  EXPECT_EQ(Trunc(x.Raw(49.99)), 59);
  EXPECT_EQ(Round(x.Raw(49.99)), 60);
  // The log range 1..1000 over 300 px gives 100 px per decade, so 10 lands at pixel 100.
  const Transform lx = XTransform(1, 1000, true, 0, 300);
  EXPECT_EQ(Trunc(lx.Raw(10)), 100);
  EXPECT_EQ(Trunc(lx.Raw(0)), Trunc(lx.Raw(1e-9)));  // the 1e-9 floor, no NaN
  // Y is inverted: the maximum maps to pixel 0 and the minimum to pixel 100. The value 0.005 lands
  // at 50 − 0.25.
  const Transform y = YTransform(-1, 1, false, 0, 100);
  EXPECT_EQ(Round(y.Raw(1)), 0);
  EXPECT_EQ(Round(y.Raw(-1)), 100);
  EXPECT_EQ(Round(y.Raw(0.005)), 100 / 2);  // 49.75 → 50
  // Degenerate inputs: equal limits give the identity scale 1 and offset 0, and a log Y range
  // starting at 0 gives scale 0.
  const Transform equal = XTransform(5, 5, false, 10, 110);
  EXPECT_EQ(equal.scale, 1);
  EXPECT_EQ(equal.offset, 0);
  const Transform zeroMin = YTransform(0, 10, true, 0, 100);
  EXPECT_EQ(zeroMin.scale, 0);
}

TEST(Transforms, LogRangeRepairs) {
  struct Case {
    double min, max, wantMin, wantMax;
  };
  // The X log repair lifts a zero minimum to 1e-6. A minimum above the maximum sets the maximum to
  // ten times the minimum, so 50 gives 500.
  for (const Case& c : {Case{0, 1000, 1e-6, 1000}, Case{50, 10, 50, 500}}) {
    double min = c.min, max = c.max;
    RepairXLogRange(min, max);
    EXPECT_DOUBLE_EQ(min, c.wantMin);
    EXPECT_DOUBLE_EQ(max, c.wantMax);
  }
  // A non-positive Y maximum becomes 1e-7..1e-5, and a zero minimum becomes 1e-7. A minimum less
  // than a decade below the maximum drops to max/10 (2 gives 0.2). The range 0.01..2 is kept as it
  // is.
  for (const Case& c : {Case{-3, 0, 1e-7, 1e-5}, Case{0, 1, 1e-7, 1}, Case{0.5, 2, 0.2, 2},
                        Case{0.01, 2, 0.01, 2}}) {
    double min = c.min, max = c.max;
    RepairYLogRange(min, max);
    EXPECT_DOUBLE_EQ(min, c.wantMin) << c.min << " " << c.max;
    EXPECT_DOUBLE_EQ(max, c.wantMax);
  }
}

TEST(Transforms, Clamps) {
  // FilterX clamps into the range including both ends. FilterY keeps the result one pixel inside
  // each edge.
  EXPECT_EQ(FilterX(5, 10, 100), 10);
  EXPECT_EQ(FilterX(105, 10, 100), 100);
  EXPECT_EQ(FilterY(10, 10, 100), 11);
  EXPECT_EQ(FilterY(100, 10, 100), 99);
  EXPECT_EQ(FilterY(50, 10, 100), 50);
}

TEST(Ticks, MajorMinorAndLogPositions) {
  // The second argument acts as the width: 301·3/4 = 225.75, which is added to the start 10.
  EXPECT_EQ(XMajorTick(10, 301, 4, 3), 10 + 225);  // trunc(225.75)
  int m[9];
  // Linear minor ticks split one 100 px division (400/4) into tenths. Log minor ticks sit log10(j)
  // of a division past its major tick, so j = 2 lands about 30 px after 100.
  XMinorTicks(0, 400, 4, 0, false, m);
  EXPECT_EQ(m[0], 10);
  EXPECT_EQ(m[8], 90);
  XMinorTicks(0, 400, 4, 1, true, m);
  EXPECT_EQ(m[0], 100 + Trunc(std::log10(2.0) * 100));
  EXPECT_EQ(m[8], 200);  // j = 10 lands on the next major
  // Y major ticks are counted upward from the bottom: 20 + 100 − 100/4 = 95.
  EXPECT_EQ(YMajorTick(20, 100, 4, 1), 95);
  // A log Y division has 8 minor ticks, j = 2..9, measured up from the bottom edge at 100.
  EXPECT_EQ(YMinorTicks(0, 100, 2, 0, true, m), 8);
  EXPECT_EQ(m[0], 100 - Trunc(std::log10(2.0) * 50));
}

TEST(Ticks, LabelValues) {
  // The linear case gives 1000/4·1 = 250. The log range 1..1000 in 3 divisions steps one decade
  // per division, so label 2 is 100. A log axis with a zero minimum gives no label.
  EXPECT_DOUBLE_EQ(*XLabelValue(0, 1000, 4, 1, false), 250);
  EXPECT_NEAR(*XLabelValue(1, 1000, 3, 2, true), 100, 1e-9);
  EXPECT_FALSE(XLabelValue(0, 1000, 3, 2, true).has_value());
  EXPECT_DOUBLE_EQ(*YLabelValue(-1, 1, 2, 1, false), 0);
  // within 1e-4 of the range around zero and below 0.01 → 0
  EXPECT_DOUBLE_EQ(*YLabelValue(-1.00001, 0.99999, 2, 1, false), 0);
  // Division 1 of 2 over −0.1..0.3 is the midpoint, 0.1.
  EXPECT_DOUBLE_EQ(*YLabelValue(-0.1, 0.3, 2, 1, false), 0.1);
  EXPECT_FALSE(YLabelValue(0, 1, 2, 1, true).has_value());
}

TEST(Ticks, YLabelCount) {
  struct Case {
    int divisions;
    double fit;
    int count, want;
  };
  // In these cases the label count falls as fewer labels fit (a fit of 2.5 gives 1) and as more
  // channels share the axis (count 3 gives 1).
  for (const Case& c : {Case{4, 10, 1, 4}, Case{4, 2.5, 1, 1}, Case{4, 4, 1, 2}, Case{8, 6, 1, 4},
                        Case{4, 10, 3, 1}})
    EXPECT_EQ(YLabelCount(c.divisions, c.fit, c.count), c.want) << c.divisions << " " << c.fit;
}

TEST(Grid, DottedLineDashes) {
  std::vector<Segment> s;
  DottedSegments({0, 0}, {0, 50}, 1, s);
  // n = trunc(50/11 − 1) = 3: dashes at 0, 11, 22, 33 (0.7 of a period each), rest from 44
  ASSERT_EQ(s.size(), 5u);
  EXPECT_EQ(s[1].from, (Point{0, 11}));
  EXPECT_EQ(s[1].to, (Point{0, 19}));  // 11 + 7.7
  EXPECT_EQ(s[4].from, (Point{0, 44}));
  EXPECT_EQ(s[4].to, (Point{0, 50}));
}

TEST(Grid, LogLinesPerDecade) {
  std::vector<LogGridLine> lines;
  LogGridLines(1, 100, 200, lines);
  // 2..9 of the first decade, 10 (a decade line), 20..90
  ASSERT_EQ(lines.size(), 17u);
  EXPECT_FALSE(lines[0].decade);
  EXPECT_EQ(lines[0].offset, Trunc(std::log10(2.0) * 100));
  EXPECT_TRUE(lines[8].decade);
  EXPECT_EQ(lines[8].offset, 100);
}

TEST(Scaling, RoundValTable) {
  struct Case {
    int n;
    double max, min, wantMin, wantMax;
  };
  // Cases: 20 stays 0..20, 6 rounds up to 8, 0.1..0.9 widens to 0..1, and −1.2..3.7 with n = 2
  // becomes symmetric −4..4. Equal limits have their maximum widened to 1.001.
  for (const Case& c : {Case{4, 20, 0, 0, 20}, Case{4, 6, 0, 0, 8}, Case{4, 0.9, 0.1, 0, 1},
                        Case{2, 3.7, -1.2, -4, 4}, Case{4, 1, 1, 1, 1.001}}) {
    double max = c.max, min = c.min;
    RoundVal(c.n, max, min);
    EXPECT_NEAR(min, c.wantMin, 1e-9) << c.max << " " << c.min;
    EXPECT_NEAR(max, c.wantMax, 1e-9) << c.max << " " << c.min;
  }
}

TEST(Scaling, DbAndWholeRange) {
  // dB is 20·log10, so 10 gives 20. Zero returns the floor −400 instead of −infinity.
  EXPECT_DOUBLE_EQ(GetDBValue(10), 20);
  EXPECT_DOUBLE_EQ(GetDBValue(0), -400);
  double min = 0.3, max = 37;
  AdjustWholeRange(AmpScaleKind::kLog, min, max);
  EXPECT_DOUBLE_EQ(max, 100);
  EXPECT_DOUBLE_EQ(min, 1e-4);
  // dB conversion of the log range maps the maximum 100 to 40 dB.
  AdjustWholeRange(AmpScaleKind::kDB, min, max);
  EXPECT_EQ(max, 40);
  EXPECT_EQ(min, -120);
}

TEST(Scaling, LogAutoScale) {
  double min, max;
  // The minimum is the top divided by 10^k: 10/10^6 = 1e-5.
  LogAutoScale(3.5, 2, 1e-4, min, max);  // top 10, k = 2·trunc(5/2 + .5) = 6
  EXPECT_DOUBLE_EQ(max, 10);
  EXPECT_DOUBLE_EQ(min, 1e-5);
  LogAutoScale(0, 2, 1, min, max);  // zero maximum → 0.1; k = 0 → top/100
  EXPECT_DOUBLE_EQ(max, 0.1);
  EXPECT_DOUBLE_EQ(min, 0.001);
}

TEST(Scaling, AutoScaleCurve) {
  double min, max;
  const float constant[] = {3, 3, 3};
  // A constant curve gives 1e-7..50 and an empty one gives −1..1. With the log flag, the ramp
  // −2..5 keeps 5 as its maximum and has its minimum floored to 1e-7.
  AutoScaleCurve(constant, 3, false, min, max);
  EXPECT_DOUBLE_EQ(min, 1e-7);
  EXPECT_DOUBLE_EQ(max, 50);
  AutoScaleCurve(nullptr, 0, false, min, max);
  EXPECT_EQ(min, -1);
  EXPECT_EQ(max, 1);
  const float ramp[] = {-2, 0, 5};
  AutoScaleCurve(ramp, 3, true, min, max);
  EXPECT_DOUBLE_EQ(min, 1e-7);
  EXPECT_DOUBLE_EQ(max, 5);
}

TEST(Interaction, NearestPointFirstOfEqualsWins) {
  const Point pts[] = {{10, 10}, {12, 10}, {8, 10}};
  double best = 1e38;
  // The index of the closest point is returned and best is tightened. On a tie the earlier point
  // is kept, and zero points give −1.
  EXPECT_EQ(NearestPoint(pts, 3, 10, 10, best), 0);
  best = 1e38;
  EXPECT_EQ(NearestPoint(pts, 3, 11, 10, best), 0);  // equal distance to 0 and 1
  best = 1e38;
  EXPECT_EQ(NearestPoint(pts, 0, 11, 10, best), -1);
}

TEST(Interaction, ZoomNeedsTenPixels) {
  // A drag of 9 px in either direction is too short to zoom. Results come out in ascending order
  // and multiplied by the factor, so 40 and 5 become 10 and 80.
  EXPECT_FALSE(ZoomRange(100, 109, 5, 40, false, 2.0).has_value());
  EXPECT_FALSE(ZoomRange(100, 91, 5, 40, false, 2.0).has_value());
  const auto r = ZoomRange(100, 110, 40, 5, false, 2.0);
  ASSERT_TRUE(r.has_value());
  EXPECT_DOUBLE_EQ(r->first, 10);
  EXPECT_DOUBLE_EQ(r->second, 80);
  EXPECT_DOUBLE_EQ(ZoomRange(0, 50, 0, 30, true, 2.0)->first, 2);  // log: line 0 → 1
  EXPECT_DOUBLE_EQ(ZoomRange(0, 50, 0, 30, false, 2.0)->first, 0);
}

TEST(Interaction, MarkerLineHitAndDrag) {
  // The hit band is the position ± tolerance (0.48..0.52), and a hidden line never hits.
  // DragPosition is the clamped fraction of 10..110, so 35 gives 25/100.
  EXPECT_TRUE(LineHit(true, 0.5f, 0.02f, 0.51));
  EXPECT_FALSE(LineHit(true, 0.5f, 0.02f, 0.53));
  EXPECT_FALSE(LineHit(false, 0.5f, 0.02f, 0.5));
  EXPECT_FLOAT_EQ(DragPosition(-20, 10, 110), 0);
  EXPECT_FLOAT_EQ(DragPosition(500, 10, 110), 1);
  EXPECT_FLOAT_EQ(DragPosition(35, 10, 110), 0.25f);
}

TEST(CirclePlot, MapsCircleAndOriginIntoTheArea) {
  const auto m = MakeCircleMap(1, -1, 1, 200, 100);
  ASSERT_TRUE(m.has_value());
  // x range 0..2, y range −2..0: g = 0.8·min(100/2, 200/2) = 40
  EXPECT_DOUBLE_EQ(m->g, 40);
  EXPECT_EQ(m->ox, 60);  // (200 − 2·40)/2
  EXPECT_EQ(m->oy, 90);  // (100 + 2·40)/2
  EXPECT_EQ(m->Map(0, 0), (Point{60, 10}));
  EXPECT_EQ(m->Map(2, -2), (Point{140, 90}));
  // A zero radius yields no map.
  EXPECT_FALSE(MakeCircleMap(1, 1, 0, 200, 100).has_value());
}

}  // namespace
}  // namespace graphs
