// The acquisition data path with the simulated modules: gaps, stamp wraps, overruns,
// alignment of modules that start at different times, samples read inside a clock request,
// the preview settings and statistics, and asynchronous ES411 channels while following.
#include <algorithm>

#include "zentap_fixture.hpp"

namespace zentap::testing {
namespace {

constexpr double kSampleStep = 1e-6;  // V per 1 ms sample of the ramp (1 mV/s)

class Acquisition : public ZentapTest {
 protected:
  // Supplying the clock at 1 kS/s with the given ES411 modules on one chain.
  std::vector<ES4xxHandle> Supplying(int modules) {
    const ES4xxHandle chain = Sim().AddChain("10.0.0.1");
    std::vector<ES4xxHandle> devices;
    for (int i = 0; i < modules; ++i) {
      devices.push_back(AddModule(chain, ES4XX_TYPE_ES411, 411001 + i));
    }
    // With settings->other false the engine supplies the clock, as the ProvidesClock check below
    // confirms.
    app_->settings->other = false;
    Initiate();
    engine_->System().fastAcquisitionPeriod = 10000;
    engine_->NewSetup();
    EXPECT_TRUE(engine_->ProvidesClock());
    return devices;
  }
  std::vector<TES4xxChannel*> ChannelsOf(std::size_t device) {
    return engine_->System().Devices().at(device)->channels;
  }
  // Counts only events that match both the data-lost code and its text.
  std::size_t LostEvents() const {
    return static_cast<std::size_t>(
        std::count(app_->acquisition->events.begin(), app_->acquisition->events.end(),
                   std::make_pair(kDataLostEvent, std::string(kDataLostText))));
  }
  // Counts exact zeros, the value these tests expect in place of lost samples.
  static std::size_t Zeros(const std::vector<float>& v) {
    return static_cast<std::size_t>(std::count(v.begin(), v.end(), 0.0f));
  }
  // Every step between neighbours is one sample of the ramp.
  static void ExpectContinuous(const std::vector<float>& v) {
    for (std::size_t i = 1; i < v.size(); ++i) {
      // The tolerance is 20 % of one step, so a missing or repeated sample (a step of 2 or 0)
      // fails.
      ASSERT_NEAR(v[i] - v[i - 1], kSampleStep, 0.2 * kSampleStep) << "at " << i;
    }
  }
};

TEST_F(Acquisition, AThreePeriodJumpGivesTwoZerosPerChannelAndOneLostEvent) {
  const auto devices = Supplying(1);
  engine_->StartAcq();
  // At 1 kS/s each Step(100000) brings about 100 samples.
  Step(100000);
  engine_->GetData();
  EXPECT_EQ(LostEvents(), 0u);
  // Two missing records; the expectations below want one lost event and two zeros in each channel,
  // with the channel still as long as the synchronous total.
  Sim().DropRecords(devices[0], 2);
  Step(100000);
  engine_->GetData();
  EXPECT_EQ(LostEvents(), 1u);
  const std::int64_t total = engine_->System().TotalSynchronous();
  // At least 195 leaves room for a few samples fewer than two full reads of 100.
  EXPECT_GE(total, 195);
  for (TES4xxChannel* c : ChannelsOf(0)) {
    const auto& written = Host(*c).written;
    EXPECT_EQ(static_cast<std::int64_t>(written.size()), total);
    EXPECT_EQ(Zeros(written), 2u) << c->name;
  }
}

TEST_F(Acquisition, AStampWrapWithoutAGapLosesNothing) {
  const auto devices = Supplying(1);
  // The 32-bit microsecond stamp wraps 150000 µs after the start, inside the second of the three
  // reads.
  constexpr std::uint64_t kStart = (1ull << 32) - 150000;
  ASSERT_EQ(Sim().SetModuleTime(devices[0], kStart), ES4XX_OK);
  // The ramp starts near 1 V again, where a single holds a 1 µV step.
  ES4xxSimSignal ramp{};
  ramp.offset = 1e6 - 1000.0 * (kStart * 1e-6);
  ramp.slopePerSecond = 1000.0;
  Sim().SetSignal(Sim().ChannelHandle(devices[0], 0), &ramp);
  engine_->StartAcq();
  for (int i = 0; i < 3; ++i) {
    Step(100000);
    engine_->GetData();
  }
  // Across the wrap there is no event, no zero and no broken step, so the wrap is not taken for a
  // gap.
  EXPECT_EQ(LostEvents(), 0u);
  const auto& written = Host(*ChannelsOf(0)[0]).written;
  EXPECT_GE(written.size(), 295u);
  EXPECT_EQ(Zeros(written), 0u);
  ExpectContinuous(written);
}

TEST_F(Acquisition, AnOverrunLongerThanTheRingArrivesAsZerosCountedLost) {
  const ES4xxHandle chain = Sim().AddChain("10.0.0.1");
  AddModule(chain, ES4XX_TYPE_ES411, 411001);
  app_->settings->other = false;
  Initiate();
  engine_->System().fastAcquisitionPeriod = 10000;
  // A ring of only 100 samples, so the one-second read below overruns it.
  engine_->System().fastBufferLength = 100;
  engine_->NewSetup();
  ASSERT_TRUE(engine_->ProvidesClock());
  engine_->StartAcq();
  Step(50000);
  engine_->GetData();
  Step(1000000);
  engine_->GetData();
  const TES4xxDevice& device = *engine_->System().Devices()[0];
  const std::uint64_t overrun = Sim().OverrunCount(device.daqList);
  // About 1000 samples fall due while the ring holds 100, so more than 800 are overrun.
  EXPECT_GT(overrun, 800u);
  EXPECT_EQ(LostEvents(), 1u);
  const auto& written = Host(*device.channels[0]).written;
  EXPECT_EQ(static_cast<std::int64_t>(written.size()), engine_->System().TotalSynchronous());
  // Each overrun sample becomes exactly one zero, yet the whole overrun is reported as a single
  // lost event.
  EXPECT_EQ(Zeros(written), overrun);
  // The samples after the overrun continue the ramp.
  ExpectContinuous(std::vector<float>(written.end() - 100, written.end()));
}

TEST_F(Acquisition, ModulesStartingAtDifferentTimesAreAligned) {
  const auto devices = Supplying(2);
  // The second module starts 7300 µs late, about 7.3 samples at 1 kS/s.
  ASSERT_EQ(Sim().SetStartLatency(devices[1], 7300), ES4XX_OK);
  engine_->StartAcq();
  for (int i = 0; i < 5; ++i) {
    Step(40000);
    engine_->GetData();
  }
  const auto& a = Host(*ChannelsOf(0)[0]).written;
  const auto& b = Host(*ChannelsOf(1)[0]).written;
  ASSERT_EQ(a.size(), b.size());
  ASSERT_GT(a.size(), 150u);
  for (std::size_t i = 0; i < a.size(); ++i) {
    ASSERT_NEAR(a[i], b[i], kSampleStep) << "at " << i;
  }
  // The early module drops its first 7 samples, so index i on both channels holds the same instant
  // to within one ramp step.
  EXPECT_EQ(engine_->System().Devices()[0]->dropped, 7);
}

TEST_F(Acquisition, ASampleCountRequestBetweenTwoReadsLosesNothing) {
  Supplying(1);
  engine_->StartAcq();
  Step(50000);
  engine_->GetData();
  Step(50000);
  std::int32_t low = -1, high = 0;
  // Asked between two reads, the clock answers the samples counted so far; the read after it must
  // still continue without a gap or repeat.
  engine_->ClockValue(low, high);
  const std::int64_t counted = engine_->System().TotalSynchronous();
  EXPECT_EQ(low, counted);
  EXPECT_EQ(high, 0);
  Step(50000);
  engine_->GetData();
  const auto& written = Host(*ChannelsOf(0)[0]).written;
  EXPECT_EQ(static_cast<std::int64_t>(written.size()), engine_->System().TotalSynchronous());
  EXPECT_GT(engine_->System().TotalSynchronous(), counted);
  ExpectContinuous(written);
}

TEST_F(Acquisition, PreviewRunsTheModulesUnfilteredAndKeepsTheUsersValues) {
  Supplying(1);
  TESSystem& s = engine_->System();
  auto& v = static_cast<TES411Channel&>(*s.Channels()[0]);
  s.fastAcquisitionPeriod = 100000;
  ASSERT_TRUE(s.SetLowPass(v, 20000));
  ASSERT_TRUE(s.SetFIRFilter(v, true));
  auto onModule = [&](auto get) {
    // Starts at 99, so a getter that writes nothing cannot pass as 0.
    std::uint32_t value = 99;
    get(v.handle, &value);
    return value;
  };
  // During preview the module runs with no low pass and no FIR, while the channel keeps the user's
  // 20000 and true; StartAcq puts them back on the module.
  engine_->StartSetup();
  EXPECT_EQ(onModule(engine_->Driver().Api().ES411_GetLPFrequency), 0u);
  EXPECT_EQ(onModule(engine_->Driver().Api().ES411_GetEnableFIRFilter), 0u);
  EXPECT_EQ(v.lowPassMHz, 20000u);
  EXPECT_TRUE(v.firFilter);
  engine_->StopSetup();
  engine_->StartAcq();
  EXPECT_EQ(onModule(engine_->Driver().Api().ES411_GetLPFrequency), 20000u);
  EXPECT_EQ(onModule(engine_->Driver().Api().ES411_GetEnableFIRFilter), 1u);
}

TEST_F(ZentapTest, PreviewStatisticsReadEveryModule) {
  Sim().LoadDefaultRig();
  Initiate();
  engine_->NewSetup();
  engine_->StartSetup();
  Step(500000);
  // 500 ms of preview data, read once into the per-channel statistics.
  engine_->GetSetupData();
  ASSERT_EQ(engine_->System().Channels().size(), 12u);
  for (const auto& c : engine_->System().Channels()) {
    EXPECT_TRUE(c->previewHasValue) << c->name;
    EXPECT_LE(c->previewMinimum, c->previewMaximum);
    EXPECT_GE(c->previewMinimum, c->RangeMinimum());
    EXPECT_LE(c->previewMaximum, c->RangeMaximum());
  }
  // Nothing new since: no values.
  engine_->GetSetupData();
  // The second read, with no time stepped, finds no new samples.
  EXPECT_FALSE(engine_->System().Channels()[0]->previewHasValue);
}

TEST_F(ZentapTest, WhileFollowingES411ValuesArriveAsTimedValues) {
  const ES4xxHandle chain = Sim().AddChain("10.0.0.1");
  AddModule(chain, ES4XX_TYPE_ES411, 411001);
  // With settings->other true the engine follows the host clock, whose time here is the simulated
  // world time in seconds.
  app_->settings->other = true;
  app_->testData->sampleRate = 1000;
  app_->clock->now = [] { return static_cast<double>(Sim().WorldTime()) * 1e-6; };
  Initiate();
  engine_->NewSetup();
  ASSERT_FALSE(engine_->ProvidesClock());
  engine_->StartAcq();
  const auto& values = Host(*engine_->System().Channels()[0]).asyncValues_;
  for (int i = 0; i < 30; ++i) {
    Step(50000);
    engine_->GetData();
    // Held back until the module's clock has been seen in enough reads.
    if (i < kClockWarmUpReads - 1) {
      EXPECT_TRUE(values.empty());
    }
  }
  // 30 reads of 50 ms are 1.5 s, about 150 values at 100 Hz less those held back during warm-up.
  ASSERT_GT(values.size(), 140u);
  for (std::size_t i = 1; i < values.size(); ++i) {
    // Host times must strictly increase.
    EXPECT_GT(values[i].second, values[i - 1].second);
  }
  // At 100 Hz the samples are 10 ms apart in the host's time too.
  EXPECT_NEAR(values[10].second - values[0].second, 0.1, 0.002);
}

}  // namespace
}  // namespace zentap::testing
