// Discovery: order, names, colours and the host channels it makes, in both clock modes;
// what survives a re-discovery; setters the driver refuses; the low-pass check; the rates
// offered to and chosen by the host.
#include "common/curve_colors.hpp"
#include "zentap_fixture.hpp"

namespace zentap::testing {
namespace {

class Discovery : public ZentapTest {
 protected:
  // Chains added out of address order, modules out of type order.
  void BuildRig() {
    // b is created first but has the higher address, so the expected chain order in Chains()
    // cannot come from the order of creation.
    const ES4xxHandle b = Sim().AddChain("192.168.40.20");
    const ES4xxHandle a = Sim().AddChain("192.168.40.10");
    // On chain b the ES420 is added before the ES411, and the test expects it to stay first, so
    // devices within a chain keep their position rather than being sorted by type.
    AddModule(b, ES4XX_TYPE_ES420, 420007);
    AddModule(b, ES4XX_TYPE_ES411, 411003);
    AddModule(a, ES4XX_TYPE_ES411, 411001);
  }
};

// The rig gives 4 + 8 + 4 = 16 channels. The expected device order is chain .10's single ES411,
// then chain .20's modules in the order they were added.
TEST_F(Discovery, SortsChainsByAddressDevicesByPositionChannelsByIndex) {
  BuildRig();
  Initiate();
  engine_->NewSetup();
  const TESSystem& s = engine_->System();
  ASSERT_EQ(s.Chains().size(), 2u);
  EXPECT_EQ(s.Chains()[0]->ipAddress, "192.168.40.10");
  EXPECT_EQ(s.Chains()[1]->ipAddress, "192.168.40.20");
  ASSERT_EQ(s.Devices().size(), 3u);
  const std::vector<std::pair<std::string, std::uint32_t>> devices = {
      {"ZENTAP-V4", 411001}, {"ZENTAP-TH8", 420007}, {"ZENTAP-V4", 411003}};
  for (std::size_t i = 0; i < devices.size(); ++i) {
    EXPECT_EQ(s.Devices()[i]->name, devices[i].first);
    EXPECT_EQ(s.Devices()[i]->serial, devices[i].second);
  }
  ASSERT_EQ(s.Channels().size(), 16u);
  // Names restart for every module: the ES420 at index 4 is Channel10 again. The last ES411
  // channel, index 15, is expected to be Channel23.
  const std::vector<std::string> names = {"Channel10", "Channel11", "Channel12",
                                          "Channel13", "Channel10", "Channel11"};
  for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(s.Channels()[i]->name, names[i]);
  EXPECT_EQ(s.Channels()[15]->name, "Channel23");
  // Colours are taken from the overall channel index, so they run on across modules instead of
  // restarting at each one.
  for (std::size_t i = 0; i < s.Channels().size(); ++i) {
    EXPECT_EQ(s.Channels()[i]->color,
              static_cast<std::int32_t>(common::CurveColor(static_cast<int>(i))));
  }
  EXPECT_EQ(s.Channels()[0]->unit, "V");
  EXPECT_EQ(s.Channels()[4]->unit,
            "\xB0"
            "C");
  // Fast periods: the ES411's, not above 1 s, slowest first.
  EXPECT_EQ(s.FastPeriods(), (std::vector<std::uint32_t>{1000000, 500000, 200000, 100000, 50000,
                                                         20000, 10000, 5000, 2000, 1000}));
  // The slow periods are listed slowest first, like the fast ones.
  EXPECT_EQ(s.SlowPeriods(), (std::vector<std::uint32_t>{10000000, 1000000, 200000}));
}

class ClockModes : public Discovery, public ::testing::WithParamInterface<bool> {};

TEST_P(ClockModes, ES411ChannelsAreSynchronousOnlyWhileSupplyingTheClock) {
  const bool supplying = GetParam();
  BuildRig();
  // other is what OtherMasterClockConfigured() returns, so the Following case tells the engine
  // that another master clock exists.
  app_->settings->other = !supplying;
  Initiate();
  engine_->NewSetup();
  EXPECT_EQ(engine_->ProvidesClock(), supplying);
  const auto& group = app_->testData->group;
  ASSERT_EQ(group->Count(), 16);  // the channels of the earlier setup are gone
  for (const auto& c : engine_->System().Channels()) {
    RecordingChannel& h = Host(*c);
    // ES420 channels are always asynchronous. ES411 channels are synchronous only in the Supplying
    // case.
    EXPECT_EQ(h.IsAsync(), !(supplying && c->IsES411())) << c->name;
    EXPECT_EQ(h.Name(), c->name);
    EXPECT_EQ(h.Color(), c->color);
    EXPECT_EQ(h.Unit(), c->unit);
    EXPECT_TRUE(h.Used());
    EXPECT_FLOAT_EQ(h.DisplayMax(), static_cast<float>(c->ShownMaximum()));
  }
}

// The name generator turns the bool parameter into readable test names.
INSTANTIATE_TEST_SUITE_P(Modes, ClockModes, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Supplying" : "Following"; });

TEST_F(Discovery, SettingsOfModulesStillPresentSurviveARediscovery) {
  const ES4xxHandle chain = Sim().AddChain("10.0.0.1");
  AddModule(chain, ES4XX_TYPE_ES411, 411001);
  Initiate();
  engine_->NewSetup();
  auto& first = *engine_->System().Channels()[1];
  first.k = 2.5;
  first.used = false;
  first.description = "pressure";
  static_cast<TES411Channel&>(first).lowPassMHz = 20000;
  // The ES420 is appended after the existing ES411, so the ES411 keeps indices 0 to 3. Only its
  // channels can carry the settings over.
  AddModule(chain, ES4XX_TYPE_ES420, 420001);
  engine_->NewSetup();
  const auto& channels = engine_->System().Channels();
  ASSERT_EQ(channels.size(), 12u);
  EXPECT_EQ(channels[1]->k, 2.5);
  EXPECT_FALSE(channels[1]->used);
  EXPECT_EQ(channels[1]->description, "pressure");
  EXPECT_EQ(static_cast<const TES411Channel&>(*channels[1]).lowPassMHz, 20000u);
  // Indices 4 to 11 are the new ES420's channels, and each must come up used.
  for (std::size_t i = 4; i < channels.size(); ++i) EXPECT_TRUE(channels[i]->used);
  // New host channels, each paired with its module channel.
  ASSERT_EQ(app_->testData->group->Count(), 12);
  EXPECT_FALSE(Host(*channels[1]).Used());
  EXPECT_EQ(Host(*channels[11]).Name(), channels[11]->name);
}

TEST_F(Discovery, ASetterTheDriverRefusesKeepsTheOldValue) {
  Sim().LoadDefaultRig();
  Initiate();
  engine_->NewSetup();
  auto& v = static_cast<TES411Channel&>(*engine_->System().Channels()[0]);
  const std::uint32_t before = v.rangeMv;
  // Only one failure is queued, so the first SetRange is refused and the retry reaches the driver
  // normally.
  Sim().FailCalls("ES411_SetMeasurementRange", 1, ES4XX_ERR_INVALID_VALUE);
  EXPECT_FALSE(engine_->System().SetRange(v, 1000));
  EXPECT_EQ(v.rangeMv, before);
  EXPECT_TRUE(engine_->System().SetRange(v, 1000));
  EXPECT_EQ(v.rangeMv, 1000u);
  // A 1000 mV range is expected to give a physical maximum of 1.0.
  EXPECT_DOUBLE_EQ(v.PhysicalMaximum(), 1.0);
  auto& t = static_cast<TES420Channel&>(*engine_->System().Channels()[4]);
  EXPECT_FALSE(engine_->System().SetThermocoupleType(t, 'J'));  // the modules know only K
  EXPECT_EQ(t.thermocoupleType, static_cast<std::uint32_t>('K'));
}

TEST_F(Discovery, LowPassOutsideTheFastRateIsSetToDefault) {
  Sim().LoadDefaultRig();
  Initiate();
  engine_->NewSetup();
  TESSystem& s = engine_->System();
  // The default rig starts at fast period 100000.
  EXPECT_EQ(s.fastAcquisitionPeriod, 100000u);
  EXPECT_EQ(ES411LowPassChoices(s.FastRate()),
            (std::vector<std::uint32_t>{40000, 20000, 8000, 4000, 2000}));
  EXPECT_EQ(ES411DefaultLowPassText(s.FastRate()), "Default (40)");
  auto& a = static_cast<TES411Channel&>(*s.Channels()[0]);
  auto& b = static_cast<TES411Channel&>(*s.Channels()[1]);
  // 400000 is not among the choices at this rate, but SetLowPass still accepts it. Only
  // CheckLowPass rejects it.
  ASSERT_TRUE(s.SetLowPass(a, 400000));
  ASSERT_TRUE(s.SetLowPass(b, 20000));
  s.CheckLowPass();
  EXPECT_EQ(a.lowPassMHz, 0u);
  EXPECT_EQ(b.lowPassMHz, 20000u);
  // onModule starts non-zero, so reading 0 afterwards shows the getter wrote the reset value back
  // from the module.
  std::uint32_t onModule = 1;
  engine_->Driver().Api().ES411_GetLPFrequency(a.handle, &onModule);
  EXPECT_EQ(onModule, 0u);
}

TEST_F(Discovery, RatesOfferedAndChosenThroughEvents) {
  Sim().LoadDefaultRig();
  Initiate();
  engine_->NewSetup();
  host::Variant result;
  // The rates are 1e7 divided by each fast period: 1e7/1000000 = 10 and 1e7/1000 = 10000.
  engine_->Event(kEventRates, host::Variant(), result);
  const auto& rates = result.AsArray();
  ASSERT_EQ(rates.size(), 10u);
  EXPECT_DOUBLE_EQ(rates.front().AsDouble(), 10.0);
  EXPECT_DOUBLE_EQ(rates.back().AsDouble(), 10000.0);

  // 33 Hz: 50 Hz is 1.52 away, 20 Hz 1.65, 100 Hz 3.0.
  engine_->Event(kEventChooseRate, host::Variant(33.0), result);
  EXPECT_DOUBLE_EQ(result.AsDouble(), 50.0);
  // 1e7 / 50 Hz = 200000, the period the engine now uses.
  EXPECT_EQ(engine_->System().fastAcquisitionPeriod, 200000u);
  // A rate of 0 ranks every period alike: the first listed wins.
  engine_->Event(kEventChooseRate, host::Variant(0.0), result);
  EXPECT_DOUBLE_EQ(result.AsDouble(), 10.0);
  // An event number other than the rate events gets no answer, and result is left null.
  engine_->Event(7, host::Variant(1.0), result);
  EXPECT_TRUE(result.IsNull());
}

TEST_F(ZentapTest, NoES411MeansNoRatesAndFollowing) {
  const ES4xxHandle chain = Sim().AddChain("10.0.0.1");
  AddModule(chain, ES4XX_TYPE_ES420, 420001);
  Initiate();
  engine_->NewSetup();
  // result starts non-null, so IsNull below shows the engine cleared it when no ES411 offers
  // rates.
  host::Variant result(1.0);
  engine_->Event(kEventChooseRate, host::Variant(33.0), result);
  EXPECT_TRUE(result.IsNull());
  // Even with no other master clock configured, a rig without an ES411 cannot provide the clock.
  app_->settings->other = false;
  EXPECT_FALSE(engine_->ProvidesClock());
}

}  // namespace
}  // namespace zentap::testing
