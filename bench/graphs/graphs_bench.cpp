// Prints
//   graph paint_us=<t> curves=8 lines=8192
//   graph cursor_move_us=<t>
// for the live FRF display on a 1200 × 600 picture (offscreen platform), each the median of
// many runs.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "modalyx/graphs/frf_graph.hpp"
#include "modalyx/graphs/qt_painter.hpp"

namespace {

constexpr int kCurves = 8;
constexpr int kLines = 8192;

// Averaged FRFs of a three-mode structure, one per response channel, computed once.
class BenchSource : public graphs::FrfLiveSource {
 public:
  // phase_ is copied from amp_ only for its shape, 8 × 8192. This works because amp_ is declared
  // before phase_ and so is built first.
  BenchSource() : amp_(kCurves, std::vector<float>(kLines)), phase_(amp_) {
    for (int c = 0; c < kCurves; ++c)
      for (int i = 0; i < kLines; ++i) {
        std::complex<double> h;
        const double f = i * 0.05;
        for (int m = 0; m < 3; ++m) {
          // Modes sit at 40, 130 and 220 Hz shifted by 5 per curve, e.g. curve 2 resonates at 50,
          // 140 and 230. f runs from 0 to 8191 × 0.05 = 409.55.
          const double fm = 40.0 + 90 * m + 5 * c;
          h += (1.0 + 0.1 * c) / std::complex<double>(fm * fm - f * f, 0.02 * fm * fm);
        }
        amp_[c][i] = static_cast<float>(std::abs(h) * 1e3);
        // Radians to degrees (180/π).
        phase_[c][i] = static_cast<float>(std::arg(h) * 57.29577951308232);
      }
  }
  std::recursive_mutex& EstimatorLock() override { return lock_; }
  // Reporting no pending result lets every paint draw the stored curves at once.
  bool WaitingForResult() const override { return false; }
  std::int32_t Lines() const override { return kLines; }
  std::int32_t ChannelCount() const override { return kCurves; }
  std::int32_t ExcitationCount() const override { return 1; }
  // Ignores the second and third arguments. n must not exceed kLines, as copy_n reads n values
  // from the stored row.
  void ReadChannel(std::int32_t index, std::int32_t, std::uint8_t, float* amp, float* sec,
                   std::int32_t n) override {
    std::copy_n(amp_[index].begin(), n, amp);
    std::copy_n(phase_[index].begin(), n, sec);
  }
  graphs::Color ChannelColor(std::int32_t index) const override {
    return common::CurveColor(index);
  }
  std::string ChannelName(std::int32_t) const override { return "acc"; }
  std::string ResponseUnits(std::int32_t) const override { return "g"; }
  std::string ExcitationUnits(std::int32_t) const override { return "N"; }
  double RangeRatio(std::int32_t) const override { return 10; }

 private:
  std::vector<std::vector<float>> amp_, phase_;
  std::recursive_mutex lock_;
};

// Sorts the caller's vector in place. With an even count it takes the upper middle, e.g. index 30
// of 60 paints.
double MedianMicros(std::vector<double>& samples) {
  std::sort(samples.begin(), samples.end());
  return samples[samples.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  // Set before QGuiApplication is built, since the platform is chosen at construction. A platform
  // the caller already set is kept.
  qputenv("QT_QPA_PLATFORM",
          qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QGuiApplication app(argc, argv);
  BenchSource source;
  graphs::TFRFGraph graph;
  graph.LiveSource = &source;
  // 2 × 8192 × 0.05 = 819.2, so RangeMax is 409.6 and the line spacing 409.6 / 8192 = 0.05 matches
  // the source's f = i × 0.05.
  graph.SampleRate = 2 * kLines * 0.05f;
  graph.RangeMax = graph.SampleRate / 2;
  graph.SetLines(kLines);
  for (int c = 0; c < kCurves; ++c) graph.AddChannelByIndex(c);
  graph.ChangeTimeScale();
  graph.Initiate();
  graph.Activated = true;

  QImage image(1200, 600, QImage::Format_RGB32);
  const graphs::Rect client{0, 0, 1200, 600};
  auto paint = [&] {
    QPainter p(&image);
    graphs::QtPainter canvas(p, &image);
    graph.PaintControl(canvas, client);
  };
  // One untimed paint first, so setup work on the first draw stays out of the median.
  paint();
  std::vector<double> paints;
  for (int i = 0; i < 60; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    paint();
    paints.push_back(
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
  }

  // Show the cursor once (that move asks for the repaint), then move it along the plot.
  {
    QPainter p(&image);
    graphs::QtPainter overlay(p, &image);
    graph.MouseMove({}, 400, 400, overlay);
  }
  paint();
  std::vector<double> moves;
  for (int i = 0; i < 400; ++i) {
    // x walks the plot in 7-pixel steps and stays 20 pixels inside each edge, since the modulus is
    // the plot width less 40.
    const int x = graph.PlotLeft + 20 + (i * 7) % (graph.PlotRight - graph.PlotLeft - 40);
    const auto t0 = std::chrono::steady_clock::now();
    QPainter p(&image);
    graphs::QtPainter overlay(p, &image);
    graph.MouseMove({}, x, 420, overlay);
    // Ending the painter inside the timed span counts the flush of the overlay as part of the
    // move.
    p.end();
    moves.push_back(
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
  }
  // Prints the amplitude axis state and the counts, to check what the timed paints drew.
  if (std::getenv("GRAPHS_BENCH_DEBUG")) {
    std::printf("amp min %g max %g log %d lines %d curves %d\n", graph.AmpAxis.MinVal[1],
                graph.AmpAxis.MaxVal[1], graph.AmpAxis.LogScale, graph.Lines, graph.CurveCount());
  }
  std::printf("graph paint_us=%.0f curves=%d lines=%d\n", MedianMicros(paints), kCurves, kLines);
  std::printf("graph cursor_move_us=%.1f\n", MedianMicros(moves));
  return 0;
}
