// gyrobal paint_ms=<t> frozen_read_us=<t> ring=512000
//   paint_ms: building and drawing the dual-plane correction page (10 runs, full trace) on a
//             700 × 500 image, mean of many paints;
//   frozen_read_us: one frozen read (display time search with the buffer held) over a ring of
//             512 000 samples that has wrapped, mean of many reads.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "gyrobal_control.hpp"
#include "host_channels.hpp"
#include "qt_renderer.hpp"
#include "setup_stream.hpp"
#include "simhost/app.hpp"
#include "simhost/vc/control_views.hpp"
#include "simhost/vc/vc_display.hpp"

using namespace gyrobal;
using namespace gyrobal::vc;
using Clock = std::chrono::steady_clock;

namespace {

// Five channels whose values swing with tick. Each paint in PaintMs bumps tick, so successive
// frames show moving values and a growing trace.
class MovingChannels : public ControlChannels {
 public:
  int Count() const override { return 5; }
  double Value(int i) const override {
    const double wobble = std::sin(tick * 0.1);
    // Indexed without a check, so i must be 0..4 as Count reports.
    const double values[] = {40 + 5 * wobble, 30 + 20 * wobble, 25 - 4 * wobble, 200 + 15 * wobble, 1500};
    return values[i];
  }
  std::string Unit(int i) const override { return i == 1 || i == 3 ? "deg" : i == 4 ? "rpm" : "um"; }
  std::string Name(int i) const override { return "Channel " + std::to_string(i); }
  // Sample time advances 0.1 per tick.
  double NewestSampleTime() const override { return tick * 0.1; }
  bool Acquiring() const override { return true; }
  int tick = 0;
};

// A dual-plane procedure with four influence coefficients, valid characteristics and ten filled
// run rows, opened at the step after the tenth row.
ControlSetup DualCorrectionWithTenRuns() {
  ControlSetup setup;
  StoredProcedure& p = setup.procedure;
  p.DualPlane = true;
  p.TrialMass1 = "20";
  p.TrialMass2 = "15";
  p.InfluenceMagnitude = {0.8, 0.25, 0.3, 0.7};
  p.InfluenceAngle = {320, 240, 260, 335};
  p.CharacteristicsValid = true;
  p.DivideEnabled = {true, true};
  p.Step = 19;  // correction page after the tenth run row
  p.Table = RunTable(kDualColumns);
  // Eleven rows, of which the loop fills rows 1..10.
  p.Table.SetRows(11);
  for (int r = 1; r <= 10; ++r) {
    // e.g. run 2 stores 20, 44, 12.5, 182 and 1500.
    const double v[] = {40.0 / r, 30.0 + 7 * r, 25.0 / r, 200.0 - 9 * r, 1500};
    for (int c = 1; c <= 5; ++c) p.Table.Set(r, c, std::to_string(v[c - 1]), v[c - 1]);
  }
  setup.traceCurrent = true;
  setup.showNames = true;
  return setup;
}

// The mean of 300 paints, timed after 150 warm-up paints filled the trace. A trace that is not
// full is only reported, and the timing still runs.
double PaintMs() {
  MovingChannels channels;
  GyrobalControl control({}, /*useLink=*/false);
  control.SetChannels(&channels);
  control.LoadSetup(WriteSetupStream(DualCorrectionWithTenRuns()));
  QImage image(700, 500, QImage::Format_RGB32);
  auto paint = [&] {
    ++channels.tick;
    image.fill(Qt::black);
    QPainter painter(&image);
    Render(painter, control.Paint({0, 0, 700, 500}, 1.0, false));
  };
  for (int i = 0; i < 150; ++i) paint();  // fills the trace (two points a paint)
  if (!control.Trace().Full()) std::fprintf(stderr, "trace not full\n");
  const int n = 300;
  const auto start = Clock::now();
  for (int i = 0; i < n; ++i) paint();
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count() / n;
}

// A first app is built only to learn the sample rate. The second gets just enough history for a
// ring of 512 000 samples.
double FrozenReadUs() {
  simhost::Options options;
  simhost::Setup setup = simhost::DefaultSetup();
  options.defaultSetup = setup;
  auto probe = simhost::CreateApp(options);
  const double rate = probe->Data()->SampleRate();
  options.historySeconds = 512000 / rate;
  auto app = simhost::CreateApp(options);
  app->SetRunMode(host::kRunModeModalyx);
  auto vib = app->Data()->ChannelByName("Vib 1");
  if (vib->BufferSize() != 512000) std::fprintf(stderr, "ring of %d\n", vib->BufferSize());
  // Advancing a full ring's time plus 3.3 s makes the write position pass the ring's start.
  app->Advance(vib->BufferSize() / rate + 3.3);  // wrapped
  auto clock = std::make_shared<simhost::vc::DisplayClock>();
  clock->SetFrozen(true);
  auto view = std::make_shared<simhost::vc::ControlAppView>(app, clock);
  auto context = std::make_shared<simhost::vc::DisplayContext>();
  context->SetChannels({vib});
  HostChannels channels;
  channels.SetHost(view, context);
  const std::int32_t block = app->Data()->BlockSize();
  const std::int64_t newest = simhost::vc::SampleOf(app->Data()->LastPosition(), block);
  const int n = 2000;
  double sink = 0;
  const auto start = Clock::now();
  for (int i = 0; i < n; ++i) {
    // Pinned samples run from newest − 3000 back to newest − 502 999, inside the ring and across
    // its wrap point. Successive reads jump by about 5 000 samples, e.g. i = 101 pins newest − 7
    // 899.
    clock->Pin(newest - 3000 - (static_cast<std::int64_t>(i) * 4999) % 500000);
    sink += channels.Value(0);
  }
  const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count() / n;
  // The summed reads are used here, so the loop's reads have an observable effect.
  if (sink == 12345.678) std::puts("");
  return us;
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication application(argc, argv);
  // Paint timing runs first. The read benchmark then builds its own apps.
  const double paint = PaintMs();
  const double read = FrozenReadUs();
  std::printf("gyrobal paint_ms=%.3f frozen_read_us=%.3f ring=512000\n", paint, read);
  return 0;
}
