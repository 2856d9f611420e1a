// Discovery, channel settings, unplugging and the control side of the simulated driver.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "rig.hpp"

namespace es400::testing {
namespace {

using Discovery = Rig;

// Exercises discovery, handle checks, channel settings and the ES4xxSim_ control calls that change
// the rig under the simulated driver. The Rig fixture provides one chain holding an ES411 with
// four channels at position 1 and an ES420 with eight at position 2. Tests add, unplug and replug
// hardware, rescan with ES4xx_FindHardware, and check which handles are still answered and which
// settings and lists survive. List queries follow a count pattern: a null array only reports how
// many items exist, and a non-null one is filled up to the passed count while the count comes back
// as the number available.
TEST_F(Discovery, CountPatternReportsAvailableAndFillsOnlyTheCapacity) {
  std::uint32_t count = 0;
  ASSERT_EQ(ES4xx_GetChains(&count, nullptr), ES4XX_OK);
  EXPECT_EQ(count, 1u);

  count = 0;
  ASSERT_EQ(ES4xx_GetDevices(&count, nullptr), ES4XX_OK);
  ASSERT_EQ(count, 2u);
  // The 0xAAAAAAAA sentinel shows which slots the call left untouched.
  std::vector<ES4xxHandle> devices(3, 0xAAAAAAAAu);
  count = 1;  // capacity smaller than available: truncated, not an error
  ASSERT_EQ(ES4xx_GetDevices(&count, devices.data()), ES4XX_OK);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(devices[0], es411);
  EXPECT_EQ(devices[1], 0xAAAAAAAAu);
  count = 3;
  ASSERT_EQ(ES4xx_GetDevices(&count, devices.data()), ES4XX_OK);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(devices[1], es420);
  EXPECT_EQ(devices[2], 0xAAAAAAAAu);

  // Channel handles come back in index order, 0 to count - 1.
  for (auto [device, channels] : {std::pair{es411, 4u}, std::pair{es420, 8u}}) {
    count = 0;
    ASSERT_EQ(ES4xx_GetDeviceChannels(device, &count, nullptr), ES4XX_OK);
    EXPECT_EQ(count, channels);
    std::vector<ES4xxHandle> handles(count);
    ASSERT_EQ(ES4xx_GetDeviceChannels(device, &count, handles.data()), ES4XX_OK);
    for (std::uint32_t i = 0; i < count; ++i) {
      std::uint32_t index = 99;
      ASSERT_EQ(ES4xx_GetChannelIndex(handles[i], &index), ES4XX_OK);
      EXPECT_EQ(index, i);
    }
  }

  // A null count pointer is refused even when the array is null too.
  ASSERT_EQ(ES4xx_GetDevices(nullptr, nullptr), ES4XX_ERR_NULL_POINTER);
}

// Periods are listed in 100 ns ticks, fastest first. last is the index of the last entry written,
// -1 when nothing was written.
TEST_F(Discovery, SamplePeriodsInTwoCallsWithLastIndex) {
  struct Case {
    ES4xxHandle device;
    std::vector<std::uint32_t> periods;
  };
  for (const Case& c :
       {Case{es411,
             {1000, 2000, 5000, 10000, 20000, 50000, 100000, 200000, 500000, 1000000, 10000000}},
        Case{es420, {200000, 1000000, 10000000}}}) {
    std::uint32_t count = 0;
    std::int32_t last = 77;
    ASSERT_EQ(ES4xx_GetDeviceSamplePeriods(c.device, &count, nullptr, &last), ES4XX_OK);
    EXPECT_EQ(count, c.periods.size());
    EXPECT_EQ(last, -1);
    std::vector<std::uint32_t> periods(count);
    ASSERT_EQ(ES4xx_GetDeviceSamplePeriods(c.device, &count, periods.data(), &last), ES4XX_OK);
    EXPECT_EQ(periods, c.periods);
    EXPECT_EQ(last, static_cast<std::int32_t>(count) - 1);

    // With room for two, only two entries are written and last is 1, while count still reports all
    // periods; the 0xFF slot shows nothing was written past them.
    count = 2;
    std::uint32_t two[3] = {0, 0, 0xFFu};
    ASSERT_EQ(ES4xx_GetDeviceSamplePeriods(c.device, &count, two, &last), ES4XX_OK);
    EXPECT_EQ(count, c.periods.size());
    EXPECT_EQ(last, 1);
    EXPECT_EQ(two[1], c.periods[1]);
    EXPECT_EQ(two[2], 0xFFu);
  }
}

TEST_F(Discovery, DeviceAndChainProperties) {
  char text[ES4XX_TEXT_LENGTH];
  ASSERT_EQ(ES4xx_GetChainIpAddress(chain, text), ES4XX_OK);
  EXPECT_STREQ(text, "10.0.0.7");
  struct Case {
    ES4xxHandle device;
    std::uint32_t type, serial, position;
    const char* name;
  };
  for (const Case& c : {Case{es411, ES4XX_TYPE_ES411, 411042, 1, "ES411"},
                        Case{es420, ES4XX_TYPE_ES420, 420042, 2, "ES420"}}) {
    std::uint32_t value = 0;
    ES4xxHandle owner = 0;
    ASSERT_EQ(ES4xx_GetDeviceType(c.device, &value), ES4XX_OK);
    EXPECT_EQ(value, c.type);
    ASSERT_EQ(ES4xx_GetDeviceSerialNum(c.device, &value), ES4XX_OK);
    EXPECT_EQ(value, c.serial);
    ASSERT_EQ(ES4xx_GetDevicePosition(c.device, &value), ES4XX_OK);
    EXPECT_EQ(value, c.position);
    ASSERT_EQ(ES4xx_GetDeviceChain(c.device, &owner), ES4XX_OK);
    EXPECT_EQ(owner, chain);
    ASSERT_EQ(ES4xx_GetDeviceName(c.device, text), ES4XX_OK);
    EXPECT_STREQ(text, c.name);
  }
  // Handles of one kind are not accepted for another.
  std::uint32_t value = 0;
  EXPECT_EQ(ES4xx_GetDeviceType(chain, &value), ES4XX_ERR_INVALID_HANDLE);
  EXPECT_EQ(ES4xx_GetChainIpAddress(es411, text), ES4XX_ERR_INVALID_HANDLE);
  EXPECT_EQ(ES4xx_GetChannelIndex(es411, &value), ES4XX_ERR_INVALID_HANDLE);
}

// A module added by the control side gets a handle at once, but the driver ignores it until a
// rescan.
TEST_F(Discovery, ModuleAddedLaterAppearsOnlyAfterRescan) {
  const ES4xxHandle late = ES4xxSim_AddModule(chain, ES4XX_TYPE_ES411, 7);
  std::uint32_t count = 0, serial = 0;
  ASSERT_EQ(ES4xx_GetDevices(&count, nullptr), ES4XX_OK);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(ES4xx_GetDeviceSerialNum(late, &serial), ES4XX_ERR_INVALID_HANDLE);
  ASSERT_EQ(ES4xx_FindHardware(), ES4XX_OK);
  ASSERT_EQ(ES4xx_GetDevices(&count, nullptr), ES4XX_OK);
  EXPECT_EQ(count, 3u);
  ASSERT_EQ(ES4xx_GetDeviceSerialNum(late, &serial), ES4XX_OK);
  EXPECT_EQ(serial, 7u);
}

TEST_F(Discovery, TextBuffersAreAlwaysTerminatedAndLongNamesRefused) {
  const ES4xxHandle ch = channel(es411, 0);
  // TEXT_LENGTH - 1 characters plus the terminator fill the buffer exactly; the extra 'x' byte
  // catches a write past it.
  const std::string longest(ES4XX_TEXT_LENGTH - 1, 'n');
  ASSERT_EQ(ES4xx_SetChannelName(ch, longest.c_str()), ES4XX_OK);
  char buffer[ES4XX_TEXT_LENGTH + 1];
  std::memset(buffer, 'x', sizeof buffer);
  ASSERT_EQ(ES4xx_GetChannelName(ch, buffer), ES4XX_OK);
  EXPECT_EQ(std::string(buffer), longest);
  EXPECT_EQ(buffer[ES4XX_TEXT_LENGTH], 'x') << "wrote past the 100-character buffer";

  // A name of TEXT_LENGTH characters leaves no room for the terminator, so it is refused and the
  // old name stays.
  const std::string tooLong(ES4XX_TEXT_LENGTH, 'z');
  EXPECT_EQ(ES4xx_SetChannelName(ch, tooLong.c_str()), ES4XX_ERR_INVALID_VALUE);
  EXPECT_EQ(ES4xx_SetDeviceName(es411, tooLong.c_str()), ES4XX_ERR_INVALID_VALUE);
  ASSERT_EQ(ES4xx_GetChannelName(ch, buffer), ES4XX_OK);
  EXPECT_EQ(std::string(buffer), longest);

  ASSERT_EQ(ES4xx_SetDeviceName(es411, "Front axle"), ES4XX_OK);
  ASSERT_EQ(ES4xx_GetDeviceName(es411, buffer), ES4XX_OK);
  EXPECT_STREQ(buffer, "Front axle");

  ASSERT_EQ(ES4xx_GetDriverVersion(buffer), ES4XX_OK);
  EXPECT_GT(std::strlen(buffer), 0u);
  // An over-long address is refused, and 0 is returned in place of a handle.
  EXPECT_EQ(ES4xxSim_AddChain(tooLong.c_str()), 0u);
}

// One row per channel setting: a value the module takes, one it refuses.
struct SettingCase {
  const char* name;
  // Chooses whether the setting belongs to ES411 or ES420 channels.
  bool es411;
  std::int32_t (*get)(ES4xxHandle, std::uint32_t*);
  std::int32_t (*set)(ES4xxHandle, std::uint32_t);
  // initial is what the getter reads on a fresh rig; accepted and refused straddle an edge of the
  // valid values.
  std::uint32_t initial, accepted, refused;
};

// Sensor supply is accepted from 3500 to 15000 mV, ES420 low-pass from 50 to 5000, and the ES411
// range at 100 and 60000 but not 5000 or 0.
const SettingCase kSettings[] = {
    {"range", true, ES411_GetMeasurementRange, ES411_SetMeasurementRange, 10000, 100, 5000},
    {"range 60 V", true, ES411_GetMeasurementRange, ES411_SetMeasurementRange, 10000, 60000, 0},
    {"ES411 low-pass", true, ES411_GetLPFrequency, ES411_SetLPFrequency, 0, 40000, 50000},
    {"sensor supply", true, ES411_GetSensorVoltage, ES411_SetSensorVoltage, 0, 3500, 3499},
    {"sensor supply top", true, ES411_GetSensorVoltage, ES411_SetSensorVoltage, 0, 15000, 15001},
    {"AA filter", true, ES411_GetEnableAAFilter, ES411_SetEnableAAFilter, 1, 0, 2},
    {"FIR filter", true, ES411_GetEnableFIRFilter, ES411_SetEnableFIRFilter, 0, 1, 2},
    {"ES420 low-pass", false, ES420_GetLPFrequency, ES420_SetLPFrequency, 0, 50, 49},
    {"ES420 low-pass top", false, ES420_GetLPFrequency, ES420_SetLPFrequency, 0, 5000, 5001},
    {"thermocouple B", false, ES420_GetThermocoupleType, ES420_SetThermocoupleType, 'K', 'K', 'B'},
    {"thermocouple E", false, ES420_GetThermocoupleType, ES420_SetThermocoupleType, 'K', 'K', 'E'},
    {"thermocouple J", false, ES420_GetThermocoupleType, ES420_SetThermocoupleType, 'K', 'K', 'J'},
    {"thermocouple N", false, ES420_GetThermocoupleType, ES420_SetThermocoupleType, 'K', 'K', 'N'},
    {"thermocouple R", false, ES420_GetThermocoupleType, ES420_SetThermocoupleType, 'K', 'K', 'R'},
    {"thermocouple S", false, ES420_GetThermocoupleType, ES420_SetThermocoupleType, 'K', 'K', 'S'},
    {"thermocouple T", false, ES420_GetThermocoupleType, ES420_SetThermocoupleType, 'K', 'K', 'T'},
    {"thermocouple k", false, ES420_GetThermocoupleType, ES420_SetThermocoupleType, 'K', 'K', 'k'},
};

TEST_F(Discovery, SettersStoreValidValuesAndKeepTheOldOneOtherwise) {
  for (const SettingCase& c : kSettings) {
    SCOPED_TRACE(c.name);
    const ES4xxHandle own = channel(c.es411 ? es411 : es420, 1);
    const ES4xxHandle other = channel(c.es411 ? es420 : es411, 1);
    std::uint32_t value = 12345;
    ASSERT_EQ(c.get(own, &value), ES4XX_OK);
    EXPECT_EQ(value, c.initial);
    ASSERT_EQ(c.set(own, c.accepted), ES4XX_OK);
    // A refused value must leave the earlier accepted one in place, which the next read checks.
    EXPECT_EQ(c.set(own, c.refused), ES4XX_ERR_INVALID_VALUE);
    ASSERT_EQ(c.get(own, &value), ES4XX_OK);
    EXPECT_EQ(value, c.accepted);
    // A channel of the other module type is refused for both get and set.
    EXPECT_EQ(c.set(other, c.accepted), ES4XX_ERR_WRONG_DEVICE_TYPE);
    EXPECT_EQ(c.get(other, &value), ES4XX_ERR_WRONG_DEVICE_TYPE);
    // Other channels of the module keep their own value.
    ASSERT_EQ(c.get(channel(c.es411 ? es411 : es420, 0), &value), ES4XX_OK);
    EXPECT_EQ(value, c.initial);
    // Each row resets the simulation and rebuilds the fixture, so the next row starts from the
    // initial values.
    ES4xxSim_Reset();
    SetUp();
  }
}

// While a module has a running list, every setter on it, its channels or its lists answers BUSY
// and changes nothing.
TEST_F(Discovery, SettersAreRefusedWhileTheModuleRuns) {
  const ES4xxHandle v0 = channel(es411, 0), t0 = channel(es420, 0);
  ASSERT_EQ(ES411_SetMeasurementRange(v0, 1000), ES4XX_OK);
  const ES4xxHandle list = makeList(es411, {v0}, 100000);
  ASSERT_EQ(ES4xx_StartDAQLists(0, nullptr), ES4XX_OK);

  const std::vector<std::function<std::int32_t()>> setters = {
      [&] { return ES411_SetMeasurementRange(v0, 100); },
      [&] { return ES411_SetLPFrequency(v0, 800); },
      [&] { return ES411_SetSensorVoltage(v0, 5000); },
      [&] { return ES411_SetEnableAAFilter(v0, 0); },
      [&] { return ES411_SetEnableFIRFilter(v0, 1); },
      [&] { return ES4xx_SetChannelName(v0, "busy"); },
      [&] { return ES4xx_SetDeviceName(es411, "busy"); },
      [&] { return ES4xx_DAQListAddChannel(list, channel(es411, 1)); },
      [&] { return ES4xx_DAQListRemoveChannel(list, v0); },
      [&] { return ES4xx_DAQListSetSamplePeriod(list, 200000); },
      [&] { return ES4xx_DAQListSetBuffer(list, 4000, 1, 2000, 0, 0); },
  };
  for (std::size_t i = 0; i < setters.size(); ++i)
    EXPECT_EQ(setters[i](), ES4XX_ERR_BUSY) << "setter " << i;

  std::uint32_t value = 0;
  ASSERT_EQ(ES411_GetMeasurementRange(v0, &value), ES4XX_OK);
  EXPECT_EQ(value, 1000u);
  ASSERT_EQ(ES4xx_DAQListGetSamplePeriod(list, &value), ES4XX_OK);
  EXPECT_EQ(value, 100000u);
  std::uint32_t count = 0;
  ASSERT_EQ(ES4xx_DAQListGetChannels(list, &count, nullptr), ES4XX_OK);
  EXPECT_EQ(count, 1u);
  // The ES420 has no running list, so it still takes settings.
  EXPECT_EQ(ES420_SetLPFrequency(t0, 100), ES4XX_OK);

  // Handle 0 is expected to stop the ES411's list here, after which the setters work again.
  ASSERT_EQ(ES4xx_StopChainDAQLists(0), ES4XX_OK);
  EXPECT_EQ(ES411_SetMeasurementRange(v0, 100), ES4XX_OK);
}

TEST_F(Discovery, UnpluggedModuleAnswersDisconnectedUntilReplugAndRescan) {
  const ES4xxHandle v0 = channel(es411, 0);
  ASSERT_EQ(ES411_SetMeasurementRange(v0, 60000), ES4XX_OK);
  ASSERT_EQ(ES4xxSim_UnplugModule(es411), ES4XX_OK);

  std::uint32_t value = 0;
  char text[ES4XX_TEXT_LENGTH];
  EXPECT_EQ(ES4xx_GetDeviceType(es411, &value), ES4XX_ERR_DISCONNECTED);
  EXPECT_EQ(ES411_GetMeasurementRange(v0, &value), ES4XX_ERR_DISCONNECTED);
  EXPECT_EQ(ES4xx_GetChannelName(v0, text), ES4XX_ERR_DISCONNECTED);
  // With the chain reachable but one module gone, applying the configuration fails as
  // CONFIG_FAILED rather than DISCONNECTED.
  EXPECT_EQ(ES4xx_ApplyChainConfig(chain), ES4XX_ERR_CONFIG_FAILED);
  ASSERT_EQ(ES4xx_GetDeviceType(es420, &value), ES4XX_OK);

  ASSERT_EQ(ES4xxSim_ReplugModule(es411), ES4XX_OK);
  EXPECT_EQ(ES4xx_GetDeviceType(es411, &value), ES4XX_ERR_DISCONNECTED)
      << "a replugged module needs a rescan";
  ASSERT_EQ(ES4xx_FindHardware(), ES4XX_OK);
  ASSERT_EQ(ES411_GetMeasurementRange(v0, &value), ES4XX_OK);
  EXPECT_EQ(value, 60000u) << "the module keeps its settings";
  EXPECT_EQ(ES4xx_ApplyChainConfig(chain), ES4XX_OK);
}

// A rescan while the module is unplugged drops its handle and its lists; after a replug and
// another rescan the same handle is answered again, but with no lists.
TEST_F(Discovery, RescanWhileUnpluggedForgetsTheModuleAndItsLists) {
  const ES4xxHandle list = makeList(es411, {channel(es411, 0)}, 100000);
  ASSERT_EQ(ES4xx_StartDAQLists(0, nullptr), ES4XX_OK);
  ES4xxSim_Advance(50000);
  ASSERT_EQ(ES4xxSim_UnplugModule(es411), ES4XX_OK);
  std::uint32_t buffer[64], bytes = 0;
  EXPECT_EQ(ES4xx_DAQListGetData(list, sizeof buffer, &bytes, buffer), ES4XX_ERR_DISCONNECTED);

  ASSERT_EQ(ES4xx_FindHardware(), ES4XX_OK);
  std::uint32_t count = 0, type = 0;
  ASSERT_EQ(ES4xx_GetDevices(&count, nullptr), ES4XX_OK);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(ES4xx_GetDeviceType(es411, &type), ES4XX_ERR_INVALID_HANDLE);
  EXPECT_EQ(ES4xx_DAQListGetData(list, sizeof buffer, &bytes, buffer), ES4XX_ERR_INVALID_HANDLE);

  ASSERT_EQ(ES4xxSim_ReplugModule(es411), ES4XX_OK);
  ASSERT_EQ(ES4xx_FindHardware(), ES4XX_OK);
  ASSERT_EQ(ES4xx_GetDeviceType(es411, &type), ES4XX_OK);
  EXPECT_EQ(type, ES4XX_TYPE_ES411);
  ASSERT_EQ(ES4xx_GetDeviceDAQLists(es411, &count, nullptr), ES4XX_OK);
  EXPECT_EQ(count, 0u);
}

// An unplugged chain makes its modules unreachable too, and applying its configuration reports
// DISCONNECTED; a rescan then lists no chains until the chain is replugged and scanned again.
TEST_F(Discovery, UnpluggedChainTakesItsModulesAlong) {
  ASSERT_EQ(ES4xxSim_UnplugChain(chain), ES4XX_OK);
  char text[ES4XX_TEXT_LENGTH];
  std::uint32_t value = 0;
  EXPECT_EQ(ES4xx_GetChainIpAddress(chain, text), ES4XX_ERR_DISCONNECTED);
  EXPECT_EQ(ES4xx_GetDeviceType(es420, &value), ES4XX_ERR_DISCONNECTED);
  EXPECT_EQ(ES4xx_ApplyChainConfig(chain), ES4XX_ERR_DISCONNECTED);
  ASSERT_EQ(ES4xx_FindHardware(), ES4XX_OK);
  ASSERT_EQ(ES4xx_GetChains(&value, nullptr), ES4XX_OK);
  EXPECT_EQ(value, 0u);
  ASSERT_EQ(ES4xxSim_ReplugChain(chain), ES4XX_OK);
  ASSERT_EQ(ES4xx_FindHardware(), ES4XX_OK);
  ASSERT_EQ(ES4xx_GetDevices(&value, nullptr), ES4XX_OK);
  EXPECT_EQ(value, 2u);
  ASSERT_EQ(ES4xx_GetChainIpAddress(chain, text), ES4XX_OK);
  EXPECT_STREQ(text, "10.0.0.7");
}

// Uninitialising drops every handle until the next scan, which brings the modules back without
// their lists.
TEST_F(Discovery, UninitialiseForgetsEverythingUntilTheNextScan) {
  makeList(es411, {channel(es411, 0)}, 100000);
  ASSERT_EQ(ES4xx_UninitialiseDriver(), ES4XX_OK);
  EXPECT_EQ(ES4xxSim_UninitialiseCount(), 1u);
  std::uint32_t count = 5, type = 0;
  ASSERT_EQ(ES4xx_GetDevices(&count, nullptr), ES4XX_OK);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(ES4xx_GetDeviceType(es411, &type), ES4XX_ERR_INVALID_HANDLE);
  ASSERT_EQ(ES4xx_FindHardware(), ES4XX_OK);
  ASSERT_EQ(ES4xx_GetDeviceDAQLists(es411, &count, nullptr), ES4XX_OK);
  EXPECT_EQ(count, 0u);
}

// An injected failure fails the named call before it acts, so the range stays 10000; a count of 0
// removes the injection.
TEST_F(Discovery, InjectedFailuresHitTheNamedCallOnly) {
  const ES4xxHandle v0 = channel(es411, 0);
  ASSERT_EQ(ES4xxSim_FailCalls("ES411_SetMeasurementRange", 1, ES4XX_ERR_DISCONNECTED), ES4XX_OK);
  EXPECT_EQ(ES411_SetMeasurementRange(v0, 100), ES4XX_ERR_DISCONNECTED);
  std::uint32_t value = 0;
  ASSERT_EQ(ES411_GetMeasurementRange(v0, &value), ES4XX_OK);
  EXPECT_EQ(value, 10000u);
  EXPECT_EQ(ES411_SetMeasurementRange(v0, 100), ES4XX_OK) << "only one failure was asked for";

  ASSERT_EQ(ES4xxSim_FailCalls("ES4xx_ApplyChainConfig", 2, ES4XX_ERR_CONFIG_FAILED), ES4XX_OK);
  EXPECT_EQ(ES4xx_ApplyChainConfig(chain), ES4XX_ERR_CONFIG_FAILED);
  ASSERT_EQ(ES4xxSim_FailCalls("ES4xx_ApplyChainConfig", 0, 0), ES4XX_OK);
  EXPECT_EQ(ES4xx_ApplyChainConfig(chain), ES4XX_OK);
  // Two calls were made but only the one that got through was applied, so the apply count is 1 and
  // the call count is 2.
  EXPECT_EQ(ES4xxSim_ApplyCount(chain), 1u);
  EXPECT_EQ(ES4xxSim_CallCount("ES4xx_ApplyChainConfig"), 2u);
}

TEST_F(Discovery, UnusedCallsAnswerNotSupported) {
  std::uint8_t reply[8];
  std::uint32_t replyBytes = sizeof reply;
  // Handle 1 is arbitrary here; each of these calls answers NOT_SUPPORTED whatever it is given.
  const std::int32_t results[] = {
      ES4xx_PauseDAQList(1),
      ES4xx_UnpauseDAQList(1),
      ES4xx_DAQListSetJumpPolicy(1, 0),
      ES4xx_SetErrorCallback(nullptr, nullptr),
      ES4xx_SetEventCallback(nullptr, nullptr),
      ES4xx_PointOutDevice(es411, 1),
      ES4xx_SendXcpCommand(es411, reply, 1, reply, &replyBytes),
  };
  for (std::int32_t r : results) EXPECT_EQ(r, ES4XX_ERR_NOT_SUPPORTED);

  std::uint32_t count = 0;
  // The count pattern again: the first call sizes the vector, the second fills it.
  ASSERT_EQ(ES4xx_GetSupportedDeviceTypes(&count, nullptr), ES4XX_OK);
  std::vector<std::uint32_t> types(count);
  ASSERT_EQ(ES4xx_GetSupportedDeviceTypes(&count, types.data()), ES4XX_OK);
  EXPECT_EQ(types, (std::vector<std::uint32_t>{ES4XX_TYPE_ES411, ES4XX_TYPE_ES420}));
}

}  // namespace
}  // namespace es400::testing
