// The clock model: the regression on its own (seeded slope, invalid reference samples, a
// stalled module clock), the sample-count requests, and one hour of stepped time with
// drifting module clocks that cross the stamp wrap, supplying and following the host clock.
#include <cmath>
#include <random>

#include "zentap_fixture.hpp"

namespace zentap::testing {
namespace {

// --- TSoftSync on a stepped counter --------------------------------------------------------

class SoftSync : public ::testing::Test {
 protected:
  static constexpr std::int64_t kStart = 1'000'000;
  // 1e6 ticks are 0.1 s at 1e7 ticks per second.
  static constexpr std::int64_t kInterval = 1'000'000;  // ticks between requests
  std::int64_t now_ = kStart;
  // The sync reads now_ as its performance counter, so every reference tick is set by the test.
  TSoftSync sync_{PerformanceCounter([this] { return now_; })};

  // Request i starts i intervals after the start, takes `delay` ticks and counts x.
  void Request(int i, double x, std::int64_t delay = 200) {
    // Start ran at kStart, so request i reads before_ = i × 1e6, which is positive from i = 1.
    now_ = kStart + i * kInterval;
    sync_.Sample();
    now_ += delay;
    sync_.Update(x);
  }
};

TEST_F(SoftSync, KeepsTheSeededSlopeForTwentyUpdatesAndMovesOnlyTheIntercept) {
  sync_.SetNominalRate(1000.0);
  sync_.Start();
  // The seed is 1e7 ticks per second over 1000 samples per second.
  EXPECT_DOUBLE_EQ(sync_.Slope(), 1e4);
  // No Sample has been taken yet, so both calls answer -1.
  EXPECT_EQ(sync_.Convert(5.0), -1);
  EXPECT_EQ(sync_.EstimateNow(), -1);
  for (int i = 1; i <= 20; ++i) {
    // 100.2 samples per 0.1 s is 1002 S/s; while the count is at most kWindow only the intercept
    // follows it.
    Request(i, 100.2 * i);  // the module runs 0.2 % fast
    EXPECT_DOUBLE_EQ(sync_.Slope(), 1e4) << i;
  }
  EXPECT_NE(sync_.Intercept(), 0.0);
  Request(21, 100.2 * 21);
  // On the 21st update the fitted slope, 1e6 ticks per 100.2 samples (about 9980), is within 1 %
  // of 1e4 and so is accepted.
  EXPECT_NEAR(sync_.Slope(), 1e6 / 100.2, 1e-6);
}

TEST_F(SoftSync, AReferenceSampleBeforeTheStartOnlyMovesTheDelayExtremes) {
  sync_.Start();
  // Nothing has elapsed since the start: before = 0 is no valid reference.
  sync_.Sample();
  now_ += 50;
  // before_ is 0, so this update only moves the minimum and maximum delay; the count, mean and
  // intercept stay.
  sync_.Update(1.0);
  EXPECT_EQ(sync_.SampleCount(), 0);
  EXPECT_EQ(sync_.MinimumDelay(), 50);
  EXPECT_EQ(sync_.MaximumDelayPlusOne(), 51);
  EXPECT_EQ(sync_.Intercept(), 0.0);
  EXPECT_DOUBLE_EQ(sync_.MeanDelay(), 0.0);
}

TEST_F(SoftSync, AStalledModuleClockKeepsASlopeNearTheSeededOne) {
  sync_.SetNominalRate(1000.0);
  sync_.Start();
  // Thirty regular requests at 1000 S/s come first.
  for (int i = 1; i <= 30; ++i) Request(i, 100.0 * i);
  const double seeded = sync_.SeededSlope();
  const double x = 3000.0;
  for (int i = 31; i <= 230; ++i) {
    // With x fixed, the decayed variance of x shrinks toward zero, so the candidate slope leaves
    // the 1 % band or stops being finite and is refused.
    Request(i, x);  // the module count stands still
    ASSERT_TRUE(std::isfinite(sync_.Slope())) << i;
    ASSERT_NEAR(sync_.Slope() / seeded, 1.0, 0.01) << i;
    // Never behind the count where it stopped, never ahead of the time that passed.
    const auto estimate = static_cast<double>(sync_.EstimateNow());
    ASSERT_GE(estimate, x - 1) << i;
    ASSERT_LE(estimate, 100.0 * i + 1) << i;
  }
}

TEST_F(SoftSync, LongRequestsWeighLess) {
  sync_.SetNominalRate(1000.0);
  sync_.Start();
  for (int i = 1; i <= 41; ++i) {
    // Every fifth request takes long and its count is 30 samples old.
    const bool slow = i % 5 == 0;
    // Slow requests take 300000 ticks instead of 200, so the spread is about 299800 and the mean
    // delay about 60000: a slow request weighs about 0.2, a quick one about 0.8.
    Request(i, slow ? 100.0 * i - 30.0 : 100.0 * i, slow ? 300'000 : 200);
  }
  // The reference now stands 41 intervals after the start, where 100 samples per interval gives a
  // true count of 4100.
  now_ = kStart + 41 * kInterval;
  // The estimate follows the quick requests; counting the slow ones alike would put it six
  // samples late.
  EXPECT_NEAR(static_cast<double>(sync_.EstimateNow()), 4100.0, 3.0);
}

TEST_F(ZentapTest, AClockValueBeforeAnySynchronisationIsMinusOne) {
  Sim().LoadDefaultRig();
  app_->settings->other = false;
  Initiate();
  engine_->NewSetup();
  ASSERT_TRUE(engine_->ProvidesClock());
  engine_->StartAcq();
  std::int32_t low = 0, high = 0;
  engine_->ClockValue(low, high);
  // Before any clock sample, both halves of the answer are -1.
  EXPECT_EQ(low, -1);
  EXPECT_EQ(high, -1);
}

// --- One hour of stepped time ------------------------------------------------------------

constexpr std::uint64_t kNearWrap = (1ull << 32) - 1800ull * 1000000;  // 30 min before

// Full-width value of an unwrapped stamp, given the module's full-width time now.
long double FullWidth(std::int64_t unwrapped, std::uint64_t moduleNow) {
  // Picks the multiple of 2^32 that puts the stamp nearest moduleNow: unwrapped 200 with moduleNow
  // 2^32 + 500 gives shift 1 and a result of 2^32 + 200.
  const long double shift =
      std::round((static_cast<long double>(moduleNow) - unwrapped) / 4294967296.0L);
  return unwrapped + shift * 4294967296.0L;
}

class OneHour : public ZentapTest, public ::testing::WithParamInterface<double> {
 protected:
  void SetUp() override {
    ZentapTest::SetUp();
    Sim().SetCallDelay(20, 3000, 0.02, 20261213);
  }
  void SwitchOffHostChannels() {
    for (const auto& c : app_->testData->group->channels) c->SetUsed(false);
  }
};

TEST_P(OneHour, SupplyingTheEstimateStaysWithinOneSampleAndModulesStayInStep) {
  const double ppm = GetParam();
  const ES4xxHandle chain = Sim().AddChain("10.0.0.1");
  const ES4xxHandle d0 = AddModule(chain, ES4XX_TYPE_ES411, 411001);
  const ES4xxHandle d1 = AddModule(chain, ES4XX_TYPE_ES411, 411002);
  for (ES4xxHandle d : {d0, d1}) {
    ASSERT_EQ(Sim().SetClockDrift(d, ppm), ES4XX_OK);
    ASSERT_EQ(Sim().SetModuleTime(d, kNearWrap), ES4XX_OK);
  }
  // d1 starts 2300 µs after d0, so the two modules must be aligned.
  ASSERT_EQ(Sim().SetStartLatency(d1, 2300), ES4XX_OK);
  app_->settings->other = false;
  Initiate();
  engine_->System().fastAcquisitionPeriod = 10000;  // 1 kS/s
  engine_->NewSetup();
  ASSERT_TRUE(engine_->ProvidesClock());
  SwitchOffHostChannels();
  engine_->StartAcq();
  const TESSystem& s = engine_->System();
  const TES4xxDevice& m0 = *s.Devices()[0];
  const TES4xxDevice& m1 = *s.Devices()[1];

  long double alignFull = -1;
  double worst = 0;
  int checks = 0;
  // 36000 ticks of about 0.1 s (50 to 56 ms, then 43 ms) span one hour and cross the stamp wrap 30
  // minutes in.
  for (int tick = 0; tick < 36000; ++tick) {
    // tick % 7 adds up to 6 ms, so the requests do not always fall at the same phase of the
    // samples.
    Step(50000 + static_cast<std::uint64_t>(tick % 7) * 1000);
    std::int32_t low = -1, high = 0;
    // The first request of each tick is made with low = -1; only the second, made with low = 0, is
    // checked against module time.
    engine_->ClockValue(low, high);
    ASSERT_GE(high, 0);
    if (!s.Started()) continue;
    if (alignFull < 0) {
      // The full-width module time of the alignment stamp is taken once and serves as aligned
      // sample 0.
      alignFull = FullWidth(s.AlignmentStamp(), Sim().ModuleTime(d0));
    }
    // Both modules hold the same instants at the same aligned index.
    const std::int64_t k = std::min(m0.AlignedCount(), m1.AlignedCount()) - 1;
    if (k >= 0) {
      ASSERT_NEAR(m0.channels[0]->ValueAt(k + m0.dropped), m1.channels[0]->ValueAt(k + m1.dropped),
                  1.5e-6)
          << tick;
    }
    Step(43000);
    low = 0;
    engine_->ClockValue(low, high);
    // The same 30-tick skip also leaves out the ticks before the start, which continue above.
    if (tick < 30) continue;  // the regression learns the slope first
    ASSERT_EQ(high, 0);
    // True count: module microseconds since the aligned start, over 1000 µs per sample at 1 kS/s.
    const long double truth = (Sim().ModuleTime(d0) - alignFull) / 1000.0L;
    const double error = static_cast<double>(low - truth);
    worst = std::max(worst, std::fabs(error));
    ASSERT_LE(std::fabs(error), 1.0) << "tick " << tick;
    ++checks;
  }
  // More than 35000 checks shows the bound held on nearly every tick after the first 30.
  EXPECT_GT(checks, 35000);
  EXPECT_EQ(s.PendingLost(), 0);
  RecordProperty("worst_estimate_error_samples", std::to_string(worst));
}

TEST_P(OneHour, FollowingEveryES420TimeIsWithinOneHostSample) {
  const double ppm = GetParam();
  constexpr double kHostRate = 100.0;
  const ES4xxHandle chain = Sim().AddChain("10.0.0.1");
  const ES4xxHandle th = AddModule(chain, ES4XX_TYPE_ES420, 420001, 0.0, 100.0);
  ASSERT_EQ(Sim().SetClockDrift(th, ppm), ES4XX_OK);
  const std::uint64_t w0 = Sim().WorldTime();
  ASSERT_EQ(Sim().SetModuleTime(th, kNearWrap), ES4XX_OK);
  app_->settings->other = true;
  app_->testData->sampleRate = kHostRate;
  std::uint64_t hostStart = 0;
  // Host time is world time in seconds since hostStart, which stays 0 until it is set just before
  // StartAcq.
  app_->clock->now = [&] { return (static_cast<double>(Sim().WorldTime()) - hostStart) * 1e-6; };
  Initiate();
  engine_->NewSetup();
  ASSERT_FALSE(engine_->ProvidesClock());
  const TES4xxDevice& device = *engine_->System().Devices()[0];
  // Only the first channel goes to the host.
  for (std::size_t i = 1; i < device.channels.size(); ++i) Host(*device.channels[i]).SetUsed(false);
  hostStart = Sim().WorldTime();
  engine_->StartAcq();
  const auto& delivered = Host(*device.channels[0]).asyncValues_;
  // Module microseconds per world microsecond, for example 1.0001 at +100 ppm.
  const long double rate = 1.0L + ppm * 1e-6L;

  std::mt19937 jitter(4711);
  // Host reads come every 80 to 120 ms, out of step with the module's samples.
  std::uniform_int_distribution<std::uint64_t> interval(80000, 120000);
  std::size_t seen = 0;
  double worst = 0;
  for (int tick = 0; tick < 36000; ++tick) {
    Step(interval(jitter));  // host ticks are not in step with the module
    engine_->GetData();
    const std::size_t fresh = delivered.size() - seen;
    const std::uint64_t moduleNow = Sim().ModuleTime(th);

    for (std::size_t j = 0; j < fresh; ++j) {
      // The fresh values are the last `fresh` samples the device counted, oldest first.
      const std::int64_t index = device.counter - static_cast<std::int64_t>(fresh - j);
      const long double stamp =
          FullWidth(static_cast<std::int64_t>(device.channels[0]->TimeAt(index)), moduleNow);
      // The module's time was set to kNearWrap at w0 and then runs at `rate`, which maps its stamp
      // back to world time.
      const long double world = w0 + (stamp - kNearWrap) / rate;
      const double truth = static_cast<double>((world - hostStart) * 1e-6L);
      const double error = delivered[seen + j].second - truth;
      worst = std::max(worst, std::fabs(error));
      // The bound is one host sample period, 10 ms.
      ASSERT_LE(std::fabs(error), 1.0 / kHostRate) << "tick " << tick;
    }
    seen = delivered.size();
  }
  EXPECT_GT(seen, 170000u);
  RecordProperty("worst_time_error_s", std::to_string(worst));
}

TEST_F(OneHour, SupplyingTimedValuesShareTheTimeBaseOfTheSynchronousSamples) {
  // The ES411 that defines the host's samples runs fast, the ES420 slow.
  const ES4xxHandle chain = Sim().AddChain("10.0.0.1");
  const ES4xxHandle v4 = AddModule(chain, ES4XX_TYPE_ES411, 411001);
  const ES4xxHandle th = AddModule(chain, ES4XX_TYPE_ES420, 420001, 0.0, 100.0);
  const std::uint64_t w0 = Sim().WorldTime();
  ASSERT_EQ(Sim().SetClockDrift(v4, 100.0), ES4XX_OK);
  ASSERT_EQ(Sim().SetClockDrift(th, -100.0), ES4XX_OK);
  ASSERT_EQ(Sim().SetModuleTime(v4, kNearWrap), ES4XX_OK);
  ASSERT_EQ(Sim().SetModuleTime(th, kNearWrap), ES4XX_OK);
  app_->settings->other = false;
  Initiate();
  engine_->System().fastAcquisitionPeriod = 10000;  // 1 kS/s
  engine_->NewSetup();
  ASSERT_TRUE(engine_->ProvidesClock());
  const TESSystem& s = engine_->System();
  const TES4xxDevice& thermo = *s.Devices()[1];
  SwitchOffHostChannels();
  // Only the ES420's first channel goes to the host.
  Host(*thermo.channels[0]).SetUsed(true);
  engine_->StartAcq();
  const auto& delivered = Host(*thermo.channels[0]).asyncValues_;

  std::mt19937 jitter(815);
  std::uniform_int_distribution<std::uint64_t> interval(80000, 120000);
  long double alignFull = -1;
  std::size_t seen = 0;
  for (int tick = 0; tick < 1200; ++tick) {
    Step(interval(jitter));
    std::int32_t low = -1, high = 0;
    engine_->ClockValue(low, high);
    engine_->GetData();
    if (s.Started() && alignFull < 0) {
      alignFull = FullWidth(s.AlignmentStamp(), Sim().ModuleTime(v4));
    }
    const std::size_t fresh = delivered.size() - seen;
    const std::uint64_t moduleNow = Sim().ModuleTime(th);
    for (std::size_t j = 0; j < fresh; ++j) {
      const std::int64_t index = thermo.counter - static_cast<std::int64_t>(fresh - j);
      const long double stamp =
          FullWidth(static_cast<std::int64_t>(thermo.channels[0]->TimeAt(index)), moduleNow);
      // Maps the ES420 stamp to world time at -100 ppm, then to ES411 time at +100 ppm, since the
      // ES411's aligned samples define the host's time base.
      const long double world = w0 + (stamp - kNearWrap) / (1.0L - 100e-6L);
      const long double v4Time = kNearWrap + (world - w0) * (1.0L + 100e-6L);
      // Counted in seconds from the alignment stamp, and it must hold within 1 ms.
      const double truth = static_cast<double>((v4Time - alignFull) * 1e-6L);
      ASSERT_NEAR(delivered[seen + j].second, truth, 1e-3) << "tick " << tick;
    }
    seen = delivered.size();
  }
  EXPECT_GT(seen, 5000u);
}

// Each parameterized OneHour test runs once at +100 ppm, named Fast, and once at -100 ppm, named
// Slow.
INSTANTIATE_TEST_SUITE_P(Drift, OneHour, ::testing::Values(100.0, -100.0),
                         [](const auto& info) { return info.param > 0 ? "Fast" : "Slow"; });

TEST_F(ZentapTest, AModuleThatStopsDeliveringLeavesTheEstimateOnItsLearnedRate) {
  const ES4xxHandle chain = Sim().AddChain("10.0.0.1");
  const ES4xxHandle d0 = AddModule(chain, ES4XX_TYPE_ES411, 411001);
  app_->settings->other = false;
  Initiate();
  engine_->System().fastAcquisitionPeriod = 10000;
  engine_->NewSetup();
  ASSERT_TRUE(engine_->ProvidesClock());
  engine_->StartAcq();
  std::int32_t low = -1, high = 0;
  // 100 requests over 10 s of simulated time come before the module is unplugged.
  for (int tick = 0; tick < 100; ++tick) {
    Step(100000);
    low = -1;
    engine_->ClockValue(low, high);
  }
  const double seeded = engine_->Sync()->SeededSlope();
  ASSERT_EQ(Sim().UnplugModule(d0), ES4XX_OK);
  // The synchronous count at the moment the module stops delivering.
  const std::int64_t stalled = engine_->System().TotalSynchronous();
  std::int32_t last = 0;
  for (int tick = 0; tick < 100; ++tick) {
    Step(100000);
    low = -1;
    engine_->ClockValue(low, high);
    EXPECT_EQ(low, stalled);  // the host is never asked to go on
    low = 0;
    engine_->ClockValue(low, high);
    last = low;
    ASSERT_TRUE(std::isfinite(engine_->Sync()->Slope()));
    ASSERT_NEAR(engine_->Sync()->Slope() / seeded, 1.0, 0.01);
    // Between the count where the module stopped and the count of the elapsed time.
    ASSERT_GE(last, stalled - 1);
    // 20000 samples are the 20 s of simulated time since the start, at 1 kS/s.
    ASSERT_LE(last, 20000);
  }
}

}  // namespace
}  // namespace zentap::testing
