// The live FRF display over the real estimator, fed with filtered noise whose FRF is known.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>

#include "modalyx/engine/tests/engine_fakes.hpp"
#include "modalyx/graphs/frf_calc.hpp"
#include "modalyx/graphs/frf_graph.hpp"
#include "modalyx/graphs/recording_painter.hpp"
#include "test_host.hpp"

namespace graphs {
namespace {

using Block = std::vector<float>;

// Circular convolution: y[t] = Σ h[m]·x[t−m], with the index wrapped modulo the block length.
// Adding x.size() before subtracting m keeps the unsigned index from underflowing. For example,
// with t = 0, m = 2 and 128 samples the index is 126. Because the wrap makes every block periodic,
// the block's DFT is the input DFT times the filter response at each line.
Block Filter(const Block& x, const std::vector<float>& h) {
  Block y(x.size(), 0.0f);
  for (std::size_t t = 0; t < x.size(); ++t)
    for (std::size_t m = 0; m < h.size(); ++m) y[t] += h[m] * x[(t + x.size() - m) % x.size()];
  return y;
}

// Expected FRF at line k of a len-point DFT: H(k) = Σ h[m]·e^(−2πikm/len). For {0.3, −0.6} at k =
// 0 this gives −0.3.
std::complex<double> Truth(const std::vector<float>& h, int k, int len) {
  std::complex<double> sum = 0;
  for (std::size_t m = 0; m < h.size(); ++m)
    sum += double(h[m]) * std::polar(1.0, -2 * M_PI * k * m / len);
  return sum;
}

class LiveRig : public ::testing::Test {
 protected:
  static constexpr int kLines = 64;
  // filters[0] produces the Acc 1 response (signal 1) and filters[1] produces Acc 2 (signal 2).
  const std::vector<std::vector<float>> filters{{1.0f, 0.5f, 0.25f}, {0.3f, -0.6f}};

  void SetUp() override {
    // Resets the shared estimator options so settings from a previous test do not carry over.
    engine::FRFOptions() = engine::TFRFOptions{};
    std::int16_t key = 1;
    signals.emplace_back("Hammer", key++);
    signals.emplace_back("Acc 1", key++);
    signals.emplace_back("Acc 2", key++);
    signals[0].channel->unit_ = "N";
    // The excitation range ±500 N and response range ±50 g feed the amplitude-axis maximum checked
    // in the first test.
    signals[0].channel->SetRange(-500, 500);
    for (int r = 1; r <= 2; ++r) {
      signals[r].channel->unit_ = "g";
      signals[r].channel->SetRange(-50, 50);
      signals[r].channel->color_ = r == 1 ? 0x0000FF : 0x00FFFF;
    }
    // Signal 0 becomes the only excitation entry. Signals 1 and 2 become response entries, in the
    // same order as data->channels.
    for (std::size_t i = 0; i < signals.size(); ++i) {
      data->channels.push_back(signals[i].channel);
      auto entry = std::make_unique<engine::TChListEntry>();
      entry->Key = signals[i].channel->Key();
      (i == 0 ? calc.ExcEntries : calc.RespEntries).push_back(std::move(entry));
    }
    calc.EstablishConnections(data);
    calc.SetLines(kLines);
    calc.Reset(true);

    graph.AttachHost(&host);
    graph.Estimator = &calc;
    graph.SetFRFCalc();
    // A sample rate of 2·kLines matches the block length Feed pushes, which is 128 samples.
    graph.SampleRate = 2 * kLines;
    graph.RangeMax = kLines;
    graph.ChangeTimeScale();
    graph.AddChannelByIndex(0);
    graph.AddChannelByIndex(1);
    graph.Initiate();
  }

  void Feed(int blocks) {
    // The fixed seed makes the noise, and so every estimate, identical on each run.
    std::mt19937 gen(3);
    std::normal_distribution<float> noise(0, 1);
    for (int b = 0; b < blocks; ++b) {
      Block x(2 * kLines);
      for (float& v : x) v = noise(gen);
      // Each block pushes the excitation and both filtered responses before Calculate runs one
      // averaging step.
      signals[0].connection->blocks.push_back(x);
      for (int r = 1; r <= 2; ++r)
        signals[r].connection->blocks.push_back(Filter(x, filters[r - 1]));
      calc.Calculate();
    }
  }

  std::vector<engine::testing::FakeSignal> signals;
  std::shared_ptr<engine::testing::FakeData> data = std::make_shared<engine::testing::FakeData>();
  engine::TAveFRFCalc calc;
  testing::TestHost host;
  TFRFGraph graph;
  RecordingPainter canvas;
};

// Nothing has been averaged yet, so no drawing calls are expected. The amplitude axis already
// carries the response/excitation unit and a maximum scaled from the channel ranges.
TEST_F(LiveRig, DrawsNothingBeforeTheFirstAverage) {
  graph.DrawData(canvas, {0, 0, 600, 400}, kModeScreen);
  EXPECT_TRUE(canvas.calls.empty());
  EXPECT_EQ(graph.AmpAxis.ChannelUnits[1], "g/N");
  EXPECT_DOUBLE_EQ(graph.AmpAxis.MaxVal[1], 100);  // 100·50/500 = 10 → next decade
}

// The responses are noiseless filtered copies of the excitation, so after 8 averages the estimate
// should match Truth within 1e-3 in magnitude and 0.05° in phase, and coherence should be about 1.
TEST_F(LiveRig, CopiesMagnitudePhaseAndCoherenceOfTheEstimator) {
  Feed(8);
  graph.DisplayMode = kShowPhase;
  graph.DrawData(canvas, {0, 0, 600, 400}, kModeScreen);
  EXPECT_EQ(graph.Lines, kLines);
  for (int r = 1; r <= 2; ++r)
    for (int k : {3, 17, 40}) {
      const std::complex<double> h = Truth(filters[r - 1], k, 2 * kLines);
      EXPECT_NEAR(graph.AmpData(r)[k], std::abs(h), 1e-3) << r << " " << k;
      EXPECT_NEAR(graph.SecData(r)[k], std::arg(h) * 180 / M_PI, 0.05) << r << " " << k;
    }
  const auto curves = canvas.Of(CallKind::kPolyline);
  ASSERT_FALSE(curves.empty());
  // Acc 2 is drawn last, and SetUp gave it the colour 0x00FFFF.
  EXPECT_EQ(curves.back().color, 0x00FFFFu);  // the channel's own colour

  graph.DisplayMode = kShowCoherence;
  graph.DrawData(canvas, {0, 0, 600, 400}, kModeScreen);
  EXPECT_NEAR(graph.SecData(1)[10], 1.0, 1e-3);
  EXPECT_EQ(graph.SecAxis.ChannelName[1], "Coherence");
  graph.DisplayMode = kShowImaginary;
  graph.DrawData(canvas, {0, 0, 600, 400}, kModeScreen);
  // For {0.3, −0.6}, Im H(k) = 0.6·sin(2πk/128). At k = 5 that is about 0.146.
  EXPECT_NEAR(graph.SecData(2)[5], Truth(filters[1], 5, 2 * kLines).imag(), 1e-3);
}

TEST_F(LiveRig, CursorTextNamesTheChannel) {
  Feed(4);
  graph.Activated = true;
  graph.DrawData(canvas, {0, 0, 600, 400}, kModeScreen);
  RecordingPainter overlay;
  // In a 600×400 client the lower amplitude grid spans y 141..379, so y = 300 places the cursor on
  // the amplitude curves.
  graph.MouseMove({}, 300, 300, overlay);
  graph.AfterDrawData(overlay);
  graph.DrawCursorValue(overlay);
  const std::string text = graph.LowerPos.CursorText;
  EXPECT_EQ(text.rfind("f= ", 0), 0u) << text;
  EXPECT_NE(text.find(" Hz; Amp: Acc "), std::string::npos) << text;
  EXPECT_NE(text.find(" g/N ;  Fi: "), std::string::npos) << text;
  EXPECT_NE(text.find(" deg.     "), std::string::npos) << text;
  // A click on the plot marks the peak under the cursor
  graph.MouseDown(MouseButton::kLeft, {}, 300, 300, overlay);
  // A left click adds exactly one entry to Analyses.
  EXPECT_EQ(graph.Analyses.Count(), 1);
}

}  // namespace
}  // namespace graphs
