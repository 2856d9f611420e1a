/*
 * Tests TFRFGraph by painting into a RecordingPainter and checking the recorded calls, with fakes
 * for a stored project and a live measurement. The stored fixture builds two 100-line results at 1
 * Hz steps: the first has unit magnitude with phase stepping -0.2 rad per line, the second is all
 * zeros. The tests cover phase wrapping, the dB floor, cursor redraws, drag zoom, auto-scaling,
 * the stream round trip, the mode-indicator view, the axis buttons and live peak markers.
 */
#include "modalyx/graphs/frf_graph.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "common/error_report.hpp"
#include "modalyx/graphs/recording_painter.hpp"
#include "test_host.hpp"

namespace graphs {
namespace {

// One line more than the graph allows, used to check that SetLines refuses.
constexpr int kTooMany = TFRFGraph::kMaxLines + 1;

// Records the last zoom range the graph sends back to the project.
class FakeProject : public FrfProjectView {
 public:
  const project::TFRFData& Results() const override { return data; }
  const project::ModeIndicator& ModeIndicator() const override { return mif; }
  void SetZoomRange(float min, float max) override { zoom = {min, max}; }

  project::TFRFData data;
  project::ModeIndicator mif;
  std::pair<float, float> zoom{0, 0};
};

class FakeLive : public FrfLiveSource {
 public:
  std::recursive_mutex& EstimatorLock() override { return lock; }
  bool WaitingForResult() const override { return waiting; }
  std::int32_t Lines() const override { return lines; }
  std::int32_t ChannelCount() const override { return 3; }
  std::int32_t ExcitationCount() const override { return 1; }
  void ReadChannel(std::int32_t index, std::int32_t, std::uint8_t, float* amp, float* sec,
                   std::int32_t n) override {
    for (int i = 0; i < n; ++i) {
      amp[i] = (index + 1) * (i == 40 ? 5.0f : 0.5f);
      sec[i] = 0.9f;
    }
  }
  Color ChannelColor(std::int32_t) const override { return kLime; }
  std::string ChannelName(std::int32_t i) const override { return "acc" + std::to_string(i); }
  std::string ResponseUnits(std::int32_t) const override { return "g"; }
  std::string ExcitationUnits(std::int32_t) const override { return "N"; }
  double RangeRatio(std::int32_t) const override { return 250; }

  std::recursive_mutex lock;
  bool waiting = false;
  int lines = 128;
};

// A stored display of `count` results of 100 lines at 1 Hz whose phase turns through ±180°.
class StoredFrfTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int r = 0; r < 2; ++r) {
      project::TFRFResult& result = project.data.AddItem();
      result.SetSize(100, false);
      result.FreqStep = 1;
      for (int i = 0; i < 100; ++i) {
        // With -0.2 rad per line, the phase passes ±180° about every 31 lines (2π / 0.2 ≈ 31.4),
        // so it wraps three times in 100 lines; the second result has magnitude 0.
        const std::complex<double> h = std::polar(r == 0 ? 1.0 : 0.0, -i * 0.2);
        result.Re[i] = static_cast<float>(h.real());
        result.Im[i] = static_cast<float>(h.imag());
      }
    }
    graph.AttachHost(&host);
    graph.StoredMode = true;
    graph.Project = &project;
    graph.SetLines(100);
    graph.SampleRate = 200;
    graph.FirstIndex = 0;
    graph.LastIndex = 1;
    graph.SelCount = 2;
    graph.XAxis.Max = 100;
    graph.Activated = true;
    graph.Initiate();
  }
  void Paint() {
    canvas.calls.clear();
    graph.DrawData(canvas, client, kModeScreen);
  }
  // Polylines of one pen colour whose points lie within [top, bottom].
  std::vector<DrawCall> CurvePieces(Color color, int top, int bottom) const {
    std::vector<DrawCall> out;
    for (const DrawCall& c : canvas.Of(CallKind::kPolyline))
      if (c.color == color && c.points[0].y >= top && c.points[0].y <= bottom) out.push_back(c);
    return out;
  }

  FakeProject project;
  testing::TestHost host;
  RecordingPainter canvas;
  TFRFGraph graph;
  Rect client{0, 0, 600, 400};
};

// Between neighbouring lines, no segment may jump more than half the plot height.
TEST_F(StoredFrfTest, PhaseWrapLeavesOneEdgeAndReentersAtTheOther) {
  graph.DisplayMode = kShowPhase;
  Paint();
  const int top = graph.PlotTop, bottom = graph.PlotTop + graph.UpperHeight;
  const auto pieces = CurvePieces(common::CurveColor(0), top, bottom);
  ASSERT_GT(pieces.size(), 2u);  // the phase wraps several times over 100 lines
  for (const DrawCall& piece : pieces) {
    for (std::size_t k = 1; k < piece.points.size(); ++k) {
      const Point a = piece.points[k - 1], b = piece.points[k];
      // no segment runs across the whole plot between two neighbouring lines
      if (a.x != b.x) {
        EXPECT_LT(std::abs(a.y - b.y), (bottom - top) / 2) << a.x;
      }
    }
  }
  // a wrap ends at the bottom edge and the next piece starts at the top edge
  EXPECT_EQ(pieces[0].points.back().y, bottom);
  EXPECT_EQ(pieces[1].points.front().y, top);
}

TEST_F(StoredFrfTest, ZeroAmplitudeInDbIsDrawnAtTheBottomEdge) {
  graph.AmpScale = 2;
  graph.Initiate();
  graph.AutoScaleY();
  // With AmpScale 2, the zero result sits on the bottom edge less one pixel. A magnitude of 1 (0
  // dB) lies (0 - (-120)) / 160 = 0.75 of the lower plot height above its bottom.
  EXPECT_EQ(graph.AmpAxis.MaxVal[1], 40);
  EXPECT_EQ(graph.AmpAxis.MinVal[1], -120);
  Paint();
  const auto pieces =
      CurvePieces(common::CurveColor(1), graph.PlotTop + graph.UpperHeight, graph.PlotBottom);
  ASSERT_EQ(pieces.size(), 1u);
  for (const Point& p : pieces[0].points) EXPECT_EQ(p.y, graph.PlotBottom - 1);
  // 0 dB (|H| = 1) of the first result: 40 dB below the top of a 160 dB range
  const auto first =
      CurvePieces(common::CurveColor(0), graph.PlotTop + graph.UpperHeight, graph.PlotBottom);
  const int lowerTop = graph.PlotTop + graph.UpperHeight;
  EXPECT_EQ(first[0].points[5].y, Round(graph.PlotBottom - (graph.PlotBottom - lowerTop) * 0.75));
}

// With no channels selected, nothing is drawn and the cursor finds no curve.
TEST_F(StoredFrfTest, CursorFindsNothingWithoutChannels) {
  graph.SelCount = 0;
  Paint();
  RecordingPainter overlay;
  graph.MouseMove({}, 300, 300, overlay);
  EXPECT_EQ(graph.LowerPos.CurCurve, -1);
  EXPECT_TRUE(canvas.Of(CallKind::kPolyline).empty());
}

TEST_F(StoredFrfTest, CursorMovesWithoutFullRepaintOnceShown) {
  Paint();
  RecordingPainter overlay;
  graph.MouseMove({}, 300, 150, overlay);
  // Only the first cursor causes a repaint; later moves restore and redraw on the overlay, and the
  // readout starts with "f = ".
  EXPECT_EQ(host.invalidations, 1);  // the first cursor comes with a repaint
  ASSERT_EQ(graph.LowerPos.CurCurve, 1);
  graph.AfterDrawData(overlay);
  overlay.calls.clear();
  graph.MouseMove({}, 350, 150, overlay);
  EXPECT_EQ(host.invalidations, 1);
  ASSERT_EQ(overlay.Of(CallKind::kRestoreArea).size(), 2u);
  ASSERT_EQ(overlay.Of(CallKind::kPicture).size(), 2u);
  const std::string text = overlay.Of(CallKind::kText).back().text;
  EXPECT_EQ(text.rfind("f = ", 0), 0u);
  EXPECT_NE(text.find("Fi: "), std::string::npos);
}

TEST_F(StoredFrfTest, DragZoomNeedsTenPixelsAndStartsAtLineOneOnALogAxis) {
  Paint();
  graph.ZoomClicked(1);
  EXPECT_TRUE(graph.ZoomIcon->Pressed);
  EXPECT_FALSE(graph.EditIcon->Pressed);
  RecordingPainter overlay;
  auto drag = [&](int x0, int x1) {
    graph.MouseMove({}, x0, 300, overlay);
    graph.MouseDown(MouseButton::kLeft, {}, x0, 300, overlay);
    graph.MouseMove({}, x1, 300, overlay);
    graph.MouseUp(MouseButton::kLeft, {}, x1, 300, overlay);
  };
  const int x0 = graph.PlotLeft + 1;
  drag(x0, x0 + 9);
  EXPECT_EQ(graph.XAxis.Min, 0);
  EXPECT_EQ(graph.XAxis.Max, 100);
  drag(x0, x0 + 100);
  EXPECT_EQ(graph.XAxis.Min, 0);
  EXPECT_GT(graph.XAxis.Max, 0);
  EXPECT_LT(graph.XAxis.Max, 100);
  EXPECT_EQ(project.zoom.second, static_cast<float>(graph.XAxis.Max));

  graph.XAxis.Min = 0;
  graph.XAxis.Max = 100;
  graph.XAxis.LogScale = true;
  Paint();
  drag(graph.PlotLeft + 1, graph.PlotLeft + 200);
  EXPECT_EQ(graph.XAxis.Min, 1.0);  // line 1 × df

  graph.MouseDown(MouseButton::kRight, {}, 300, 300, overlay);
  EXPECT_EQ(project.zoom, std::make_pair(-1.0f, -1.0f));
}

TEST_F(StoredFrfTest, ClickPicksTheCircleFitLine) {
  Paint();
  RecordingPainter overlay;
  graph.MouseMove({}, 300, 300, overlay);
  graph.MouseDown(MouseButton::kLeft, {}, 300, 300, overlay);
  // The click selects the line under the cursor, and the next paint adds the marker triangle.
  EXPECT_EQ(graph.SelectedLine, graph.LowerPos.CurPoint);
  Paint();
  ASSERT_EQ(canvas.Of(CallKind::kPolygon).size(), 3u);  // two axis bars and the triangle
}

TEST_F(StoredFrfTest, AutoScaleAxisOverTheVisibleLines) {
  graph.AmpScale = 0;
  graph.Initiate();
  graph.XAxis.Max = 50;                     // lines 0..49
  project.data.GetFRFResult(0).Re[70] = 9;  // outside the visible lines
  Paint();
  graph.AutoScaleAxis();
  EXPECT_EQ(graph.AmpAxis.MinVal[1], 0);
  EXPECT_EQ(graph.AmpAxis.MaxVal[1], 1);  // RoundVal(4, 1, 0); line 70 is not visible
  graph.AmpScale = 1;
  graph.Initiate();
  Paint();
  graph.AutoScaleAxis();
  EXPECT_DOUBLE_EQ(graph.AmpAxis.MaxVal[1], 10);
}

TEST_F(StoredFrfTest, StreamRoundTripMarksTheAmplitudeAxisForAutoScale) {
  graph.DisplayMode = kShowReal;
  graph.AmpScale = 0;
  graph.XAxis.LogScale = true;
  common::MemoryStream stream;
  graph.WriteToStream(stream);
  TFRFGraph other;
  other.StoredMode = true;
  other.Project = &project;
  other.SetLines(100);
  other.FirstIndex = 0;
  other.LastIndex = 1;
  stream.Seek(0);
  other.ReadFromStream(stream);
  EXPECT_EQ(other.DisplayMode, kShowReal);
  EXPECT_EQ(other.AmpScale, 0);
  EXPECT_TRUE(other.XAxis.LogScale);
  EXPECT_EQ(other.SelCount, 2);
  // After reading, the amplitude range is -9999 until Initiate computes it from the data. The
  // damaged display-mode byte must throw and leave the earlier state as it was.
  EXPECT_EQ(other.AmpAxis.MinVal[1], -9999);
  other.Initiate();
  EXPECT_EQ(other.AmpAxis.MinVal[1], 0);
  EXPECT_EQ(other.AmpAxis.MaxVal[1], 1);  // largest |H| is 1 (float rounding aside)

  std::vector<std::uint8_t> bad = stream.Data();
  bad[bad.size() - 3] = 9;  // display mode
  common::MemoryStream damaged(bad);
  EXPECT_THROW(other.ReadFromStream(damaged), common::StreamError);
  EXPECT_EQ(other.DisplayMode, kShowReal);
  EXPECT_EQ(other.AmpAxis.MinVal[1], 0);
}

TEST_F(StoredFrfTest, ModeIndicatorView) {
  project.mif = project::ComputeModeIndicator(project.data);
  graph.DisplayMode = kShowMIF;
  Paint();
  // In mode-indicator mode both axes are relabelled, the data comes from the project's indicator,
  // and the readout drops the "Fi: " prefix.
  EXPECT_EQ(graph.SecAxis.ChannelName[1], "Mode indicator function");
  EXPECT_EQ(graph.AmpAxis.ChannelName[1], "Significance function");
  EXPECT_EQ(graph.SecAxis.MaxVal[1], 1);
  for (int i : {0, 33, 99}) {
    EXPECT_FLOAT_EQ(graph.AmpData(1)[i], project.mif.Significance[i]);
    EXPECT_FLOAT_EQ(graph.SecData(2)[i], project.mif.MIF[i]);
  }
  RecordingPainter overlay;
  graph.MouseMove({}, 300, 150, overlay);
  Paint();
  const std::string text = graph.LowerPos.CursorText;
  EXPECT_EQ(text.find("Fi: "), std::string::npos) << text;  // no prefix in MIF mode
  EXPECT_NE(text.find("; Amp: "), std::string::npos) << text;
}

TEST_F(StoredFrfTest, FrequencyAxisButtonsAndLogSwitch) {
  int changes = 0;
  graph.XAxis.OnAxisChange = [&](TXAxis&) { ++changes; };
  graph.RangeMax = 500;
  graph.ChangeTimeScale();  // more than half the sample rate
  // RangeMax is clamped to half of the 200 Hz sample rate. IconClicked(0.5) halves the maximum and
  // keeps the minimum, IconClicked(2.0) returns to 0..100, and each counts as one axis change.
  EXPECT_EQ(graph.RangeMax, 100);
  graph.SetXAxisLog(true);
  EXPECT_EQ(graph.XAxis.Max, 100);
  EXPECT_EQ(graph.XAxis.Min, 1);  // 100 / 10^trunc(log10 100 lines)
  graph.XAxis.Min = 10;
  graph.IconClicked(0.5f);
  EXPECT_EQ(graph.XAxis.Min, 10);
  EXPECT_EQ(graph.XAxis.Max, 50);
  graph.IconClicked(2.0f);
  EXPECT_EQ(graph.XAxis.Min, 0);
  EXPECT_EQ(graph.XAxis.Max, 100);
  EXPECT_EQ(changes, 2);
  graph.SetXAxisLog(false);
  EXPECT_EQ(graph.XAxis.Min, 0);
  std::vector<std::string> reports;
  common::SetApplicationExceptionHandler(
      [&](const std::exception& e) { reports.push_back(e.what()); });
  graph.SetLines(kTooMany);
  common::ClearApplicationExceptionHandler();
  // An oversized line count is reported through the application handler and Lines stays at 100.
  EXPECT_EQ(graph.Lines, 100);  // refused and reported
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].find("TFRFGraph.SetLines"), std::string::npos) << reports[0];
}

TEST_F(StoredFrfTest, ZoomLineFollowsThePointer) {
  Paint();
  graph.ZoomClicked(1);
  RecordingPainter overlay;
  graph.MouseMove({}, 250, 300, overlay);
  EXPECT_EQ(host.cursor, kCursorZoom);
  Paint();
  std::vector<int> yellow;
  for (const DrawCall& l : canvas.Of(CallKind::kLine))
    if (l.color == kYellow) yellow.push_back(l.points[0].x);
  // In zoom mode the pointer shows the zoom cursor, and the paint draws exactly one yellow line at
  // the pointer's x.
  EXPECT_EQ(yellow, std::vector<int>{250});
}

TEST(LiveFrf, PeakMarkersToggleWithinTheTolerance) {
  FakeLive live;
  testing::TestHost host;
  TFRFGraph graph;
  graph.AttachHost(&host);
  graph.LiveSource = &live;
  graph.SampleRate = 256;
  graph.XAxis.Max = 128;
  graph.Initiate();
  graph.AddChannelByIndex(1);
  EXPECT_EQ(graph.AmpAxis.ChannelUnits[1], "g/N");
  // The units combine as response over excitation, and the range 1000 follows from RangeRatio 250.
  EXPECT_DOUBLE_EQ(graph.AmpAxis.MaxVal[1], 1000);  // 10^trunc(log10 250 + 1)
  graph.Activated = true;
  RecordingPainter canvas;
  graph.DrawData(canvas, {0, 0, 600, 400}, kModeScreen);
  EXPECT_EQ(graph.Lines, 128);
  graph.Analyses.Add(1, 41);
  EXPECT_EQ(graph.Analyses.Count(), 1);
  canvas.calls.clear();
  graph.DrawData(canvas, {0, 0, 600, 400}, kModeScreen);
  EXPECT_NE(canvas.FindText("40.0"), nullptr);  // the marker moved to the peak at line 40
  graph.Analyses.Add(1, 43);                    // within 2 lines: removed
  EXPECT_EQ(graph.Analyses.Count(), 0);
  graph.Analyses.Add(1, 44);
  graph.Analyses.Add(2, 44);  // another curve: a marker of its own
  EXPECT_EQ(graph.Analyses.Count(), 2);
  live.waiting = true;
  canvas.calls.clear();
  graph.DrawData(canvas, {0, 0, 600, 400}, kModeScreen);
  // While the source waits for a result, the paint draws nothing at all.
  EXPECT_TRUE(canvas.calls.empty());
}

}  // namespace
}  // namespace graphs
