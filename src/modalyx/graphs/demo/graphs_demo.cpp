// graphs-demo: every graph of the suite with generated data, laid out like the measurement
// and analysis pages, so the pictures can be looked at. `--screenshot file.png` renders the
// window into a PNG and exits.
#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QMainWindow>
#include <QSplitter>
#include <QTabWidget>
#include <cmath>
#include <complex>
#include <cstdio>
#include <mutex>
#include <random>

#include "common/error_report.hpp"
#include "modalyx/graphs/frf_graph.hpp"
#include "modalyx/graphs/graph_widget.hpp"
#include "modalyx/graphs/mod_circ_graph.hpp"
#include "modalyx/graphs/simple_graph.hpp"

namespace {

using graphs::Color;

// A structure with three modes (structural damping), the FRF of one response point.
std::complex<double> Receptance(double f, int point) {
  // Three modes at 62, 148 and 305 Hz with loss factors 0.03, 0.02 and 0.015; kShape[m][point] is
  // mode m's amplitude at the given response point.
  static const double kFreq[] = {62, 148, 305};
  static const double kLoss[] = {0.03, 0.02, 0.015};
  static const double kShape[3][3] = {{1.0, 0.8, 0.5}, {0.7, -0.6, 0.9}, {0.4, -0.9, -0.7}};
  std::complex<double> h;
  for (int m = 0; m < 3; ++m) {
    const double w2 = std::pow(2 * M_PI * kFreq[m], 2);
    const double w = 2 * M_PI * f;
    // Each mode adds shape·2e4/(ω_m² − ω² + iηω_m²). At f = 62 Hz the first mode's real part
    // vanishes, its term becomes purely imaginary and large, and that makes the peak.
    h += kShape[m][point] * 2.0e4 / std::complex<double>(w2 - w * w, kLoss[m] * w2);
  }
  return h;
}

class DemoProject : public graphs::FrfProjectView {
 public:
  // Builds three stored results from the same structure at response points 0..2. Real and
  // imaginary parts carry 1% noise, and coherence stays just under 1.
  DemoProject(int lines, float df) {
    for (int r = 0; r < 3; ++r) {
      project::TFRFResult& result = data.AddItem();
      result.SetSize(lines, true);
      result.FreqStep = df;
      // Each result has its own fixed seed, so every run draws the same pictures.
      std::mt19937 rng(7 + r);
      std::normal_distribution<float> noise(0, 1);
      for (int i = 0; i < lines; ++i) {
        const std::complex<double> h = Receptance(i * df, r);
        result.Re[i] = static_cast<float>(h.real() * (1 + 0.01 * noise(rng)));
        result.Im[i] = static_cast<float>(h.imag() * (1 + 0.01 * noise(rng)));
        // Coherence is clamped to 0..1.
        result.Coherence[i] = std::clamp(0.995f - 0.02f * std::abs(noise(rng)), 0.f, 1.f);
      }
      std::vector<modal::Complex> values(lines);
      for (int i = 0; i < lines; ++i) values[i] = {result.Re[i], result.Im[i]};
      modal::TModalCircle& circle = *result.Circle;
      circle.SetFitCount(7);
      // FindPeak starts from the line at 148 Hz, which is 148/0.5 = 296 at df = 0.5.
      const int peak =
          modal::TModalCircle::FindPeak(values, lines - 1, static_cast<int>(148 / df), 12);
      // The circle is calculated only when ExtractFitPoints succeeds.
      if (circle.ExtractFitPoints(values, lines - 1, peak, df)) circle.Calculate();
    }
    // The mode indicator is computed once, from all three results.
    mif = project::ComputeModeIndicator(data);
  }
  const project::TFRFData& Results() const override { return data; }
  const project::ModeIndicator& ModeIndicator() const override { return mif; }
  // This project view ignores zoom changes.
  void SetZoomRange(float, float) override {}

  project::TFRFData data;
  project::ModeIndicator mif;
};

// A running estimator stand-in: two response channels with a little averaging noise.
class DemoLive : public graphs::FrfLiveSource {
 public:
  std::recursive_mutex& EstimatorLock() override { return lock_; }
  // A result is always reported, so the live graph paints straight away.
  bool WaitingForResult() const override { return false; }
  // 1600 lines at 0.25 Hz each cover 0..400 Hz, which matches liveFrf's RangeMax.
  std::int32_t Lines() const override { return 1600; }
  std::int32_t ChannelCount() const override { return 2; }
  std::int32_t ExcitationCount() const override { return 1; }
  void ReadChannel(std::int32_t index, std::int32_t, std::uint8_t mode, float* amp, float* sec,
                   std::int32_t n) override {
    // Seeding with the channel index gives a channel the same noise on every read, so repeated
    // paints show the same curve.
    std::mt19937 rng(index);
    std::normal_distribution<double> noise(0, 0.02);
    for (int i = 0; i < n; ++i) {
      // The channel index also serves as Receptance's response point.
      const std::complex<double> h = Receptance(i * 0.25, index) * (1 + noise(rng));
      amp[i] = static_cast<float>(std::abs(h));
      // Coherence dips over the first 40 lines, where the noise is multiplied by 20.
      const double coh = std::clamp(0.99 - std::abs(noise(rng)) * (i < 40 ? 20 : 1), 0.0, 1.0);
      // Mode 0 gives coherence, 1 phase in degrees, 2 the real part, and any other value the
      // imaginary part.
      sec[i] = static_cast<float>(mode == 0   ? coh
                                  : mode == 1 ? std::arg(h) * 57.29577951308232
                                  : mode == 2 ? h.real()
                                              : h.imag());
    }
  }
  Color ChannelColor(std::int32_t index) const override { return index == 0 ? 0x00FFFF : 0xFFFF00; }
  std::string ChannelName(std::int32_t index) const override {
    return index == 0 ? "Acc 2Y+" : "Acc 5Z-";
  }
  std::string ResponseUnits(std::int32_t) const override { return "g"; }
  std::string ExcitationUnits(std::int32_t) const override { return "N"; }
  // Both channels report a full-scale ratio of 5, which the live graph uses to auto-scale.
  double RangeRatio(std::int32_t) const override { return 5; }

 private:
  std::recursive_mutex lock_;
};

// Sets up a 250 ms scope with one curve of 1024 samples in slot 1: either a Gaussian force pulse
// or a response of two decaying modes, both starting at 25 ms.
void FillScope(graphs::TSimpleGraph& g, bool excitation) {
  g.Focusable = true;
  g.TopPanel.Title = excitation ? "Excitation scope" : "Response scope";
  g.XAxis.Name = "t";
  g.XAxis.Units = "ms";
  g.XAxis.Max = 250;
  g.XAxis.Decimals = 0;
  g.RightPanel.Caption = "t [ms]";
  g.YAxis.ChannelName[1] = "Amplitude";
  g.YAxis.ChannelUnits[1] = excitation ? "N" : "g";
  g.YAxis.ChannelDecimals[1] = 4;
  g.YAxis.ChannelColor[1] = excitation ? 0x00FF00 : 0x00FFFF;
  g.CurveCount = 1;
  graphs::TGraphData& d = *g.Data[1];
  d.Color = g.YAxis.ChannelColor[1];
  d.SetDataLength(1024);
  for (int i = 0; i < 1024; ++i) {
    // t runs over 0..250 ms in 1024 steps, and s is the time in seconds after 25 ms.
    const double t = i * 250.0 / 1024;
    d.XValues[i] = static_cast<float>(t);
    const double s = (t - 25) / 1000;
    // The pulse peaks at 120 with a 0.9 ms width. The response adds decaying sines at 148 and 62
    // Hz, matching two of Receptance's modes.
    d.YValues[i] = static_cast<float>(
        excitation ? (s >= 0 ? 120 * std::exp(-std::pow(s / 0.0009, 2)) : 0)
                   : (s >= 0 ? 3.2 * std::exp(-s * 18) * std::sin(2 * M_PI * 148 * s) +
                                   1.1 * std::exp(-s * 9) * std::sin(2 * M_PI * 62 * s)
                             : 0));
  }
  // The Y range is fitted to the generated samples.
  g.AutoScaleYAxisD();
  auto& pre = g.AddVerLine();
  pre.Position = 0.1f;
  pre.Tolerance = 0.02f;
  // Both scopes get a vertical line; only the excitation scope gets a horizontal level line.
  if (excitation) {
    auto& level = g.AddHorLine();
    level.Position = 0.35f;
    level.Tolerance = 0.02f;
  }
}

// Sets up a log-scaled spectrum of 800 lines at 0.5 Hz: a Gaussian roll-off multiplied by
// log-normal noise.
void FillSpectrum(graphs::TSimpleGraph& g, bool averaged) {
  g.Focusable = true;
  g.TopPanel.Title = averaged ? "Excitation AVERAGED FFT" : "Excitation INST FFT";
  g.XAxis.Name = "f";
  g.XAxis.Units = "Hz";
  g.XAxis.Max = 400;
  g.RightPanel.Caption = "f [Hz]";
  g.YAxis.ChannelName[1] = "Amplitude";
  g.YAxis.ChannelUnits[1] = "N";
  g.YAxis.ChannelDecimals[1] = 4;
  g.YAxis.LogScale = true;
  g.YAxis.Divisions = 1;
  g.YAxis.MinVal[1] = 1e-3;
  g.YAxis.MaxVal[1] = 10;
  g.CurveCount = 1;
  graphs::TGraphData& d = *g.Data[1];
  d.Color = 0x00FF00;
  d.SetDataLength(800);
  std::mt19937 rng(averaged ? 3 : 4);
  // A spread of 0.05 instead of 0.3 makes the averaged spectrum visibly smoother than the
  // instantaneous one.
  std::lognormal_distribution<double> noise(0, averaged ? 0.05 : 0.3);
  for (int i = 0; i < 800; ++i) {
    const double f = i * 0.5;
    d.XValues[i] = static_cast<float>(f);
    d.YValues[i] = static_cast<float>(0.8 * std::exp(-std::pow(f / 300, 2)) * noise(rng));
  }
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // Exceptions reported by the graphs are printed to stderr.
  common::SetApplicationExceptionHandler(
      [](const std::exception& e) { std::fprintf(stderr, "%s\n", e.what()); });
  QString shot;
  // The option needs a following argument, so the loop stops one before the end.
  for (int i = 1; i + 1 < argc; ++i)
    if (QString(argv[i]) == "--screenshot") shot = argv[i + 1];

  graphs::TSimpleGraph excScope, respScope, instFft, aveFft;
  FillScope(excScope, true);
  FillScope(respScope, false);
  FillSpectrum(instFft, false);
  FillSpectrum(aveFft, true);
  excScope.Active = true;

  DemoLive live;
  // The live graph reads DemoLive instead of an estimator, and everything is configured before
  // Initiate.
  graphs::TFRFGraph liveFrf;
  liveFrf.LiveSource = &live;
  // An 800 Hz sample rate gives a 400 Hz Nyquist frequency, equal to RangeMax.
  liveFrf.SampleRate = 800;
  liveFrf.RangeMax = 400;
  liveFrf.SetLines(1600);
  liveFrf.AddChannelByIndex(0);
  liveFrf.AddChannelByIndex(1);
  liveFrf.DisplayMode = graphs::kShowCoherence;
  liveFrf.ChangeTimeScale();
  liveFrf.Initiate();
  liveFrf.Analyses.Add(1, 592);
  liveFrf.Analyses.Add(2, 248);

  const int lines = 1024;
  const float df = 0.5f;
  DemoProject project(lines, df);
  graphs::TFRFGraph analysis;
  analysis.StoredMode = true;
  analysis.Project = &project;
  analysis.TopPanel.ShowIcons = true;
  analysis.SetLines(lines);
  // A sample rate of 2·1024·0.5 = 1024 Hz puts line j at j·0.5 Hz, as in the generated results.
  analysis.SampleRate = 2 * lines * df;
  analysis.RangeMax = 400;
  analysis.FirstIndex = 0;
  // Results 0..2 are shown as three curves.
  analysis.LastIndex = 2;
  analysis.SelCount = 3;
  analysis.DisplayMode = graphs::kShowPhase;
  analysis.ChangeTimeScale();
  analysis.Initiate();
  analysis.AutoScaleY();
  analysis.SelectedLine = 296;

  graphs::TModCircGraph circle;
  // The circle graph shows result 0's fitted circle.
  circle.Project = &project.data;
  circle.Index = 0;

  QMainWindow window;
  window.setWindowTitle("Modalyx graphs");
  auto* tabs = new QTabWidget;
  auto* measure = new QWidget;
  auto* grid = new QGridLayout(measure);
  grid->setSpacing(2);
  grid->setContentsMargins(2, 2, 2, 2);
  grid->addWidget(new graphs::GraphWidget(excScope), 0, 0);
  grid->addWidget(new graphs::GraphWidget(respScope), 0, 1);
  grid->addWidget(new graphs::GraphWidget(instFft), 1, 0);
  grid->addWidget(new graphs::GraphWidget(aveFft), 1, 1);
  grid->addWidget(new graphs::GraphWidget(liveFrf), 2, 0, 1, 2);
  grid->setRowStretch(0, 2);
  grid->setRowStretch(1, 2);
  grid->setRowStretch(2, 5);
  tabs->addTab(measure, "Measure");
  auto* analyse = new QSplitter;
  analyse->addWidget(new graphs::GraphWidget(analysis));
  analyse->addWidget(new graphs::GraphWidget(circle));
  analyse->setSizes({800, 400});
  tabs->addTab(analyse, "Analyse");
  window.setCentralWidget(tabs);
  window.resize(1200, 860);
  // In screenshot mode the window is shown and pending events are processed so it lays out and
  // paints. The measure tab is saved, then the analyse tab is saved under a -analyse name, and the
  // program exits without entering the event loop.
  if (!shot.isEmpty()) {
    window.show();
    app.processEvents();
    window.grab().save(shot);
    tabs->setCurrentIndex(1);
    app.processEvents();
    window.grab().save(QString(shot).replace(".png", "-analyse.png"));
    return 0;
  }
  window.show();
  return app.exec();
}
