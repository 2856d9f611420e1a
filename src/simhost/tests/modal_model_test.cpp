/*
 * Tests the simulated modal structure at three levels. Each mode's discrete filter is compared
 * with its continuous response. The whole model's simulated FRF is compared with the continuous
 * FRF. Measured hammer and shaker runs must give back the transfer function from their spectra.
 * DftLine computes one windowed Fourier line of a block. QuietStructure builds a setup without
 * noise, clipping or repeated hits, so spectral ratios come out exact. The last tests check
 * clipping with double hits, and that a seed fixes every signal.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

#include "host/host_error.hpp"
#include "simhost/app.hpp"
#include "simhost/mode_filter.hpp"
#include "test_support.hpp"

namespace simhost {
namespace {

using Complex = std::complex<double>;
using testing::ChannelNamed;
using testing::MakeApp;
using testing::MakeChannel;

// Unnormalised sum over n samples starting at first. cycles counts periods in the block, so the
// line lies at cycles × rate / n Hz. Only ratios of lines are compared, so no scale factor is
// applied.
Complex DftLine(const std::vector<float>& x, std::size_t first, std::size_t n, double cycles,
                const std::vector<double>& window) {
  Complex sum = 0;
  for (std::size_t i = 0; i < n; ++i) {
    sum += window[i] * static_cast<double>(x[first + i]) *
           std::polar(1.0, -2 * std::numbers::pi * cycles * static_cast<double>(i) / n);
  }
  return sum;
}

// The default structure with the given excitation, no noise and ranges nothing reaches.
Setup QuietStructure(const std::string& excitation, double rate = 2560) {
  simhost::Setup s = DefaultSetup();
  s.sampleRate = rate;
  s.lab.modal.excitation = excitation;
  s.lab.modal.forceNoise = 0;
  s.lab.modal.responseNoise = 0;
  // First hit at 0.1 s and the next one 1000 s later, so a block holds a single hit. Zero jitter
  // keeps that timing fixed.
  s.lab.modal.hammer.firstHitS = 0.1;
  s.lab.modal.hammer.intervalS = 1000;
  s.lab.modal.hammer.jitter = 0;
  for (auto& c : s.channels) {
    c.rangeMin = -1e7;
    c.rangeMax = 1e7;
    c.used = c.source == "force" || c.source == "accel";
  }
  return s;
}

struct FilterCase {
  double frequency;
  double damping;
  double rate;
};

class ModeFilterFit : public ::testing::TestWithParam<FilterCase> {};

// Compares the discrete filter with the continuous response at 2000 frequencies up to 0.4 × rate.
// At 2560 samples/s that is every 0.512 Hz up to 1024 Hz. FitError must report that worst relative
// error.
TEST_P(ModeFilterFit, SimulatedResponseStaysWithinATenthPercentUpTo04Fs) {
  const FilterCase c = GetParam();
  ModeFilter filter(c.frequency, c.damping, c.rate);
  double worst = 0;
  for (int i = 1; i <= 2000; ++i) {
    const double f = 0.4 * c.rate * i / 2000;
    worst = std::max(worst, std::abs(filter.Discrete(f) - filter.Continuous(f)) /
                                std::abs(filter.Continuous(f)));
  }
  EXPECT_LT(worst, 1e-3);
  EXPECT_NEAR(filter.FitError(), worst, 1e-3);
}

// Even the edge cases, a mode above Nyquist, one beyond 0.45 fs and the 0.3 damping case, must
// meet the 0.1 % bound over 0..0.4 fs.
INSTANTIATE_TEST_SUITE_P(Cases, ModeFilterFit,
                         ::testing::Values(FilterCase{38, 0.02, 2560}, FilterCase{505, 0.01, 2560},
                                           FilterCase{1000, 0.001, 2560},  // near 0.4 fs
                                           FilterCase{5, 0.05, 51200},     // far below
                                           FilterCase{300, 0.02, 256},     // above Nyquist
                                           FilterCase{1170, 0.01, 2560},   // just above 0.45 fs
                                           FilterCase{100, 0.3, 1000}));

TEST(ModeFilterFit, RefusesNonsense) {
  // A zero frequency, zero damping and damping above 1 are each refused.
  EXPECT_THROW(ModeFilter(0, 0.01, 1000), host::HostError);
  EXPECT_THROW(ModeFilter(100, 0, 1000), host::HostError);
  EXPECT_THROW(ModeFilter(100, 1.5, 1000), host::HostError);
}

TEST(ModalModel, WholeStructureFollowsTheContinuousFrfUpTo04Fs) {
  simhost::Setup s = DefaultSetup();
  for (double rate : {1280.0, 2560.0, 12800.0}) {
    ModalModel model(s.lab.modal, rate);
    const PointLabel exc{1, 'Z', 1};
    for (const PointLabel resp :
         {PointLabel{1, 'Z', 1}, PointLabel{4, 'Z', -1}, PointLabel{7, 'Y', 1}}) {
      for (int i = 1; i <= 1000; ++i) {
        const double f = 0.4 * rate * i / 1000;
        double scale = 0;  // the size of the modal sum, so antiresonances do not divide by ~0
        for (std::size_t r = 0; r < model.ModeCount(); ++r) {
          scale +=
              std::abs(model.Shape(r, resp) * model.Shape(r, exc) * model.Filter(r).Continuous(f));
        }
        // ASSERT stops at the first failing frequency, rather than reporting up to 1000 failures
        // per point pair.
        ASSERT_LT(std::abs(model.SimulatedFrf(resp, exc, f) - model.ContinuousFrf(resp, exc, f)),
                  1e-3 * scale)
            << "rate " << rate << " f " << f << " resp " << resp.ToString();
      }
    }
  }
}

struct HitCase {
  std::string hammerName;
  std::string hammerDescription;
  PointLabel excitation;
  std::string responseName = "4Z+";
  PointLabel response = {4, 'Z', 1};
};

class HammerHit : public ::testing::TestWithParam<HitCase> {};

// One hit that dies away inside the block: the ratio of the response and force spectra is the
// transfer function of the simulation itself, line by line.
TEST_P(HammerHit, ResponseOverForceIsTheSimulatedTransferFunction) {
  const HitCase c = GetParam();
  auto app = MakeApp(QuietStructure("hammer"));
  // The hammer channel is renamed and described per case; the excitation point the lab reports
  // must follow that name or description.
  auto hammer = ChannelNamed(*app, "1Z+");
  hammer->SetName(c.hammerName);
  hammer->SetDescription(c.hammerDescription);
  auto accelerometer = ChannelNamed(*app, "4Z+");
  accelerometer->SetName(c.responseName);
  auto force = hammer->CreateConnection();
  auto response = accelerometer->CreateConnection();
  const std::int32_t n = 16384;  // 6.4 s: the slowest mode has decayed by 1e-8
  for (auto& conn : {force, response}) conn->SetPumpCount(n);
  app->SetRunMode(host::kRunModeModalyx);
  force->StartPumpFromZero();
  response->StartPumpFromZero();
  app->AdvanceSamples(n);
  std::vector<float> x, y;
  force->GetBlocks(1, x);
  response->GetBlocks(1, y);
  EXPECT_EQ(app->Lab().ExcitationPoint(), c.excitation);
  const std::vector<double> rectangular(n, 1.0);
  for (int line : {100, 243, 700, 1650, 2600, 4000, 6500}) {
    const double f = 2560.0 * line / n;
    const Complex measured =
        DftLine(y, 0, n, line, rectangular) / DftLine(x, 0, n, line, rectangular);
    const Complex truth = app->Lab().Modal().SimulatedFrf(c.response, c.excitation, f);
    EXPECT_LT(std::abs(measured - truth), 2e-4 * std::abs(truth)) << c.hammerName << " f " << f;
  }
}

// The last case also renames the accelerometer to 7Y-, so the response point is taken from the
// channel name too.
INSTANTIATE_TEST_SUITE_P(Points, HammerHit,
                         ::testing::Values(HitCase{"1Z+", "", {1, 'Z', 1}},
                                           HitCase{"5Z+", "", {5, 'Z', 1}},  // roving hammer
                                           HitCase{"3Z-", "", {3, 'Z', -1}},
                                           HitCase{"Hammer", "6_(-3)", {6, 'Z', -1}},
                                           HitCase{"1Z+", "", {1, 'Z', 1}, "7Y-", {7, 'Y', -1}}));

// A long shaker measurement averaged with the H1 estimator approaches the structure's FRF.
TEST(Shaker, AveragedH1ApproachesTheExactFrequencyResponse) {
  simhost::Setup s = QuietStructure("shaker");
  // With noise on force and response, single blocks scatter; only the average over many blocks
  // brings H1 near the FRF.
  s.lab.modal.forceNoise = 0.05;
  s.lab.modal.responseNoise = 0.01;
  auto app = MakeApp(s);
  auto force = ChannelNamed(*app, "1Z+")->CreateConnection();
  auto response = ChannelNamed(*app, "6Z+")->CreateConnection();
  const std::int32_t n = 4096;
  for (auto& conn : {force, response}) {
    conn->SetPumpCount(n);
    // With 50 % overlap, each advance of n/2 samples after the first full block completes one more
    // block.
    conn->SetOverlap(50);
  }
  app->SetRunMode(host::kRunModeModalyx);
  force->StartPumpFromZero();
  response->StartPumpFromZero();
  std::vector<double> hann(n);
  for (std::int32_t i = 0; i < n; ++i) hann[i] = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / n);
  const PointLabel exc{1, 'Z', 1};
  const PointLabel resp{6, 'Z', 1};
  std::vector<int> lines;
  // Takes every 37th line from 20 to below 1600 (12.5 Hz up to about 1000 Hz). Lines within 12 Hz
  // of a mode are skipped. So are lines whose magnitude is under a fifth of the smaller neighbour
  // 8 Hz away, a dip that marks an antiresonance.
  for (int line = 20; line < 1600; line += 37) {
    const double f = 2560.0 * line / n;
    bool nearPole = false;
    for (const auto& mode : s.lab.modal.modes) nearPole |= std::abs(f - mode.frequency) < 12;
    const double size = std::abs(app->Lab().Modal().ContinuousFrf(resp, exc, f));
    const double before = std::abs(app->Lab().Modal().ContinuousFrf(resp, exc, f - 8));
    const double after = std::abs(app->Lab().Modal().ContinuousFrf(resp, exc, f + 8));
    if (!nearPole && size > 0.2 * std::min(before, after))
      lines.push_back(line);  // no antiresonance
  }
  ASSERT_GT(lines.size(), 20u);
  std::vector<Complex> gxx(lines.size()), gxy(lines.size());
  std::vector<float> x, y;
  int blocks = 0;
  while (blocks < 200) {
    app->AdvanceSamples(n / 2);
    // The first half-block advance leaves no block yet, so it is skipped without counting. From
    // then on, force and response must each hold exactly one block.
    if (force->BlocksAvailable() == 0) continue;
    ASSERT_EQ(response->BlocksAvailable(), 1);
    ++blocks;
    force->GetBlocks(1, x);
    response->GetBlocks(1, y);
    for (std::size_t k = 0; k < lines.size(); ++k) {
      const Complex fx = DftLine(x, 0, n, lines[k], hann);
      const Complex fy = DftLine(y, 0, n, lines[k], hann);
      // Accumulates the force auto spectrum and the cross spectrum; their ratio at the end is the
      // H1 estimate.
      gxx[k] += std::norm(fx);
      gxy[k] += std::conj(fx) * fy;
    }
  }
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const double f = 2560.0 * lines[k] / n;
    const Complex h1 = gxy[k] / gxx[k];
    const Complex truth = app->Lab().Modal().ContinuousFrf(resp, exc, f);
    EXPECT_LT(std::abs(h1 - truth), 0.03 * std::abs(truth)) << "f " << f;
  }
}

TEST(Hammer, OverloadClipsAtTheChannelRangeAndDoubleHitsHappen) {
  simhost::Setup s = QuietStructure("hammer");
  // A hit of height 3000 on a first channel ranged ±1000 must clip at exactly 1000. A double-hit
  // probability of 1 makes the hit a double one.
  s.lab.modal.hammer.height = 3000;
  s.lab.modal.hammer.heightSpread = 0;
  s.lab.modal.hammer.doubleHitProbability = 1;
  s.channels[0].rangeMin = -1000;
  s.channels[0].rangeMax = 1000;
  auto app = MakeApp(s);
  auto force = ChannelNamed(*app, "1Z+")->CreateConnection();
  force->SetPumpCount(1280);
  app->SetRunMode(host::kRunModeModalyx);
  force->StartPumpFromZero();
  app->AdvanceSamples(1280);
  std::vector<float> x;
  force->GetBlocks(1, x);
  EXPECT_EQ(*std::max_element(x.begin(), x.end()), 1000.0f);
  int pulses = 0;
  // A pulse is counted at each step from zero or below to above zero, so the one hit in 1280
  // samples must show two such edges.
  for (std::size_t i = 1; i < x.size(); ++i) pulses += x[i - 1] <= 0 && x[i] > 0;
  EXPECT_EQ(pulses, 2);
}

TEST(Lab, SameSeedSameSignalsAndAnotherSeedOthers) {
  auto record = [](std::uint64_t seed) {
    simhost::Setup s = DefaultSetup();
    s.lab.seed = seed;
    // The hit at 0.05 s falls inside the 1000 recorded samples, so the compared blocks carry a hit
    // and not only noise.
    s.lab.modal.hammer.firstHitS = 0.05;
    auto app = MakeApp(s);
    auto conn = ChannelNamed(*app, "3Z+")->CreateConnection();
    conn->SetPumpCount(1000);
    app->SetRunMode(host::kRunModeModalyx);
    conn->StartPumpFromZero();
    app->AdvanceSamples(1000);
    std::vector<float> block;
    conn->GetBlocks(1, block);
    return block;
  };
  EXPECT_EQ(record(7), record(7));
  EXPECT_NE(record(7), record(8));
}

}  // namespace
}  // namespace simhost
