// The page logic on the real module system over the simulated driver: what the dialog's "Ok"
// hands to the modules, a refused setter, the rates the modules offer, reconnecting.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/es400/es400_sim.h"
#include "plugins/zentap/pages/channel_setup_logic.hpp"
#include "plugins/zentap/pages/hardware_page_logic.hpp"
#include "plugins/zentap/pages/setup_page_logic.hpp"

namespace zentap::pages {
namespace {

// Runs the page logic against the simulated driver library with one chain holding a V4 module and
// a TH8 module. The fixture binds the real driver from the same directory and discovers 12
// channels: V4 channels 0 to 3, then TH8 channels 4 to 11. Tests act through ChannelSetupLogic,
// SetupPageLogic or HardwarePageLogic over a shared SystemModuleControl. They then read values
// back both from the channel model and from the driver's getters. The simulator's call, apply and
// failure counters show which driver calls each action made.
es4xx_sim::Api& Sim() {
  // The static locals open and resolve the library once per process. Every test shares that handle
  // and relies on Reset to clear the simulator state.
  static void* library = ::dlopen(ZENTAP_DRIVER_FILE, RTLD_NOW | RTLD_LOCAL);
  static es4xx_sim::Api api = es4xx_sim::Api::resolve(library);
  return api;
}

// Supplies a PageDialogs that opens nothing, for page logic built without a user interface.
class NoDialogs : public PageDialogs {
 public:
  std::optional<std::int32_t> ChooseColor(std::int32_t) override { return std::nullopt; }
  void ChannelSetup(TES4xxChannel&) override {}
};

class ZentapSimulatedModules : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Sim().ok());
    Sim().Reset();
    Sim().SetStepped(true);
    chain_ = Sim().AddChain("192.168.40.10");
    v4_ = Sim().AddModule(chain_, ES4XX_TYPE_ES411, 411001);
    th8_ = Sim().AddModule(chain_, ES4XX_TYPE_ES420, 420001);
    ASSERT_EQ(driver_.Bind(std::filesystem::path(ZENTAP_DRIVER_FILE).parent_path()),
              DriverBinding::State::kUsable);
    // The value 100000 shows up as fast selection 3 ("100"), and choosing "1000" later yields
    // 10000.
    system_.fastAcquisitionPeriod = 100000;
    system_.Discover();
    ASSERT_EQ(system_.Channels().size(), 12u);
  }
  void TearDown() override { system_.Stop(); }

  // Any return code other than ES4XX_OK fails the test, and the function then returns 0.
  std::uint32_t DriverValue(std::int32_t (*get)(ES4xxHandle, std::uint32_t*), ES4xxHandle channel) {
    std::uint32_t value = 0;
    EXPECT_EQ(get(channel, &value), ES4XX_OK);
    return value;
  }

  // Members are initialised in declaration order. driver_ must therefore come before system_, and
  // both must come before control_, which takes them together with the discovery counter.
  ES4xxHandle chain_ = 0, v4_ = 0, th8_ = 0;
  DriverBinding driver_;
  TESSystem system_{driver_};
  int discoveries_ = 0;
  SystemModuleControl control_{system_, driver_, [this] { ++discoveries_; }};
};

TEST_F(ZentapSimulatedModules, OkHandsTheSensorValuesToTheModulesAndRestartsThePreview) {
  system_.StartPreview();
  // Channels()[1] is the V4 module's channel 1, read below through ChannelHandle(v4_, 1).
  auto& v = dynamic_cast<TES411Channel&>(*system_.Channels()[1]);
  ChannelSetupLogic dialog(control_, v);
  ChannelSetupFields f = dialog.Load();
  EXPECT_EQ(f.lowPassItems.front(), "Default (40)");
  // The comma decimal "12,5" is read as 12.5 V and stored as 12500 mV.
  f.supplyVoltage = "12,5";
  f.rangeIndex = 2;
  // The model holds the low-pass in millihertz, so 20 Hz is checked as 20000.
  f.lowPassIndex = 2;  // 20 Hz
  f.firFilter = true;
  f.name = "Force";
  const std::uint32_t applied = Sim().ApplyCount(chain_);
  const std::uint32_t stops = Sim().CallCount("ES4xx_StopChainDAQLists");
  dialog.Accept(f);
  EXPECT_EQ(Sim().CallCount("ES4xx_StopChainDAQLists"), stops + 1);
  // Stop applies twice, the dialog once, the preview start once.
  EXPECT_EQ(Sim().ApplyCount(chain_), applied + 4);
  EXPECT_EQ(system_.Mode(), RunMode::kPreviewing);

  const ES4xxHandle h = Sim().ChannelHandle(v4_, 1);
  EXPECT_EQ(DriverValue(driver_.Api().ES411_GetSensorVoltage, h), 12500u);
  EXPECT_EQ(DriverValue(driver_.Api().ES411_GetMeasurementRange, h), 1000u);
  EXPECT_EQ(v.sensorMv, 12500u);
  EXPECT_EQ(v.rangeMv, 1000u);
  EXPECT_EQ(v.name, "Force");
  char name[ES4XX_TEXT_LENGTH] = {};
  driver_.Api().ES4xx_GetChannelName(h, name);
  EXPECT_STREQ(name, "Force");
  // The user's low-pass and FIR reach every channel of the module (the preview runs the
  // modules unfiltered, so the model holds them).
  for (int i = 0; i < 4; ++i) {
    const auto& c = dynamic_cast<const TES411Channel&>(*system_.Channels()[i]);
    EXPECT_EQ(c.lowPassMHz, 20000u) << i;
    EXPECT_TRUE(c.firFilter) << i;
  }
}

TEST_F(ZentapSimulatedModules, ARefusedSetterKeepsTheStoredValue) {
  auto& v = dynamic_cast<TES411Channel&>(*system_.Channels()[0]);
  auto& t = dynamic_cast<TES420Channel&>(*system_.Channels()[4]);
  // Only the next call to this setter fails. The model must then keep its 10000 mV range rather
  // than the value chosen in the dialog.
  Sim().FailCalls("ES411_SetMeasurementRange", 1, ES4XX_ERR_INVALID_HANDLE);
  ChannelSetupLogic dialog(control_, v);
  ChannelSetupFields f = dialog.Load();
  f.rangeIndex = 0;
  dialog.Accept(f);
  EXPECT_EQ(v.rangeMv, 10000u);
  EXPECT_EQ(DriverValue(driver_.Api().ES411_GetMeasurementRange, Sim().ChannelHandle(v4_, 0)),
            10000u);

  // The simulated modules take only K thermocouples.
  ChannelSetupLogic thermo(control_, t);
  ChannelSetupFields g = thermo.Load();
  // The simulator refuses every type but K, so the model keeps 'K' after Accept.
  g.thermocoupleIndex = 7;
  g.lowPassMilliHertz = "20";
  thermo.Accept(g);
  EXPECT_EQ(t.thermocoupleType, static_cast<std::uint32_t>('K'));
  // None of the eight TH8 channels takes the entered low-pass; all of them keep 0.
  for (std::size_t i = 4; i < 12; ++i) {
    EXPECT_EQ(dynamic_cast<const TES420Channel&>(*system_.Channels()[i]).lowPassMHz, 0u);
  }
}

TEST_F(ZentapSimulatedModules, RatesAndTabsComeFromTheModules) {
  NoDialogs dialogs;
  SetupPageLogic page(control_, dialogs);
  EXPECT_EQ(page.FastRateTexts(), (std::vector<std::string>{"10", "20", "50", "100", "200", "500",
                                                            "1000", "2000", "5000", "10000"}));
  EXPECT_EQ(page.SlowRateTexts(), (std::vector<std::string>{"1", "10", "50"}));
  EXPECT_EQ(page.FastSelection(), 3);
  EXPECT_EQ(page.ChainTabs(), (std::vector<std::string>{"Chain 0 (IP:192.168.40.10)"}));
  // 1 kHz: a stored 2 Hz low-pass is no longer allowed and goes back to default.
  auto& v = dynamic_cast<TES411Channel&>(*system_.Channels()[0]);
  // 2000 mHz is 2 Hz, which is accepted at the starting rate.
  ASSERT_TRUE(system_.SetLowPass(v, 2000));
  // Index 6 is "1000" in the fast list.
  page.FastRateSelected(6);
  EXPECT_EQ(system_.fastAcquisitionPeriod, 10000u);
  EXPECT_EQ(v.lowPassMHz, 0u);
}

TEST_F(ZentapSimulatedModules, ReconnectFindsModulesAddedSince) {
  HardwarePageLogic hw(control_);
  ASSERT_EQ(hw.Tree().size(), 1u);
  EXPECT_EQ(hw.Tree()[0].children.size(), 2u);
  Sim().AddModule(Sim().AddChain("192.168.40.11"), ES4XX_TYPE_ES411, 411777);
  // Reconnect runs discovery again and calls the afterDiscovery callback once, which increments
  // discoveries_.
  hw.Reconnect();
  EXPECT_EQ(discoveries_, 1);
  const auto tree = hw.Tree();
  ASSERT_EQ(tree.size(), 2u);
  EXPECT_EQ(tree[1].text, "IP: 192.168.40.11");
  EXPECT_EQ(tree[1].children.at(0).text, "ZENTAP-V4 (SN:411777)");
  // Children of a module node are its channels, so at(3) is the new V4 module's channel 3.
  EXPECT_EQ(tree[1].children.at(0).children.at(3).text, "Channel 3  (-10V ... 10V)");
}

}  // namespace
}  // namespace zentap::pages
