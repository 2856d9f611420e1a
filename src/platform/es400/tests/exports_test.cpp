// The built library as a caller that loads it at run time sees it: file name, every driver
// name exported, and the control functions reaching the same simulation.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "es400_driver.h"
#include "es400_sim.h"

namespace es400::testing {
namespace {

// Every symbol a run-time caller looks up by name. EveryDriverNameIsExported also pins the count
// at 57, so adding a name here means changing that number too.
const char* const kDriverNames[] = {
    "ES4xx_FindHardware",
    "ES4xx_GetChains",
    "ES4xx_GetDevices",
    "ES4xx_GetDeviceChain",
    "ES4xx_GetDevicePosition",
    "ES4xx_GetDeviceChannels",
    "ES4xx_GetChainIpAddress",
    "ES4xx_GetChainStatus",
    "ES4xx_GetDeviceSerialNum",
    "ES4xx_GetDeviceName",
    "ES4xx_SetDeviceName",
    "ES4xx_GetDeviceType",
    "ES4xx_GetDeviceVersions",
    "ES4xx_SetChannelName",
    "ES4xx_GetChannelName",
    "ES4xx_GetChannelIndex",
    "ES411_GetMeasurementRange",
    "ES411_SetMeasurementRange",
    "ES411_GetLPFrequency",
    "ES411_SetLPFrequency",
    "ES411_GetSensorVoltage",
    "ES411_SetSensorVoltage",
    "ES411_GetEnableAAFilter",
    "ES411_SetEnableAAFilter",
    "ES411_GetEnableFIRFilter",
    "ES411_SetEnableFIRFilter",
    "ES420_GetLPFrequency",
    "ES420_SetLPFrequency",
    "ES420_GetThermocoupleType",
    "ES420_SetThermocoupleType",
    "ES4xx_ApplyChainConfig",
    "ES4xx_GetDeviceMaxDAQLists",
    "ES4xx_GetDeviceSamplePeriods",
    "ES4xx_CreateDAQList",
    "ES4xx_GetDeviceDAQLists",
    "ES4xx_DAQListAddChannel",
    "ES4xx_DAQListSetSamplePeriod",
    "ES4xx_DeleteDAQList",
    "ES4xx_DAQListRemoveChannel",
    "ES4xx_DAQListGetChannels",
    "ES4xx_DAQListGetSamplePeriod",
    "ES4xx_StartDAQLists",
    "ES4xx_StopChainDAQLists",
    "ES4xx_PauseDAQList",
    "ES4xx_UnpauseDAQList",
    "ES4xx_GetClock",
    "ES4xx_DAQListSetBuffer",
    "ES4xx_DAQListGetData",
    "ES4xx_DAQListSetJumpPolicy",
    "ES4xx_DAQListGetStatus",
    "ES4xx_SetErrorCallback",
    "ES4xx_SetEventCallback",
    "ES4xx_GetSupportedDeviceTypes",
    "ES4xx_PointOutDevice",
    "ES4xx_SendXcpCommand",
    "ES4xx_GetDriverVersion",
    "ES4xx_UninitialiseDriver",
};

// Opens the built library fresh for each test. Afterwards it puts the process-wide simulation back
// to its default rig, so the next test starts from the same hardware.
class Loaded : public ::testing::Test {
 protected:
  void SetUp() override {
    // RTLD_NOW makes an unresolved symbol fail here at load rather than at its first call.
    // RTLD_LOCAL keeps the library's symbols out of the global lookup.
    library = dlopen(ES400_DRIVER_FILE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
  }
  void TearDown() override {
    // Guarded because a failed assertion in SetUp leaves library null.
    if (library != nullptr) dlclose(library);
    ES4xxSim_LoadDefaultRig();
  }
  void* library = nullptr;
};

TEST_F(Loaded, FileKeepsTheDriverName) {
  // Only the file name is checked, so the build may put the library in any folder.
  EXPECT_EQ(std::filesystem::path(ES400_DRIVER_FILE).filename(), "ES400Driver_cdecl.dll");
}

TEST_F(Loaded, EveryDriverNameIsExported) {
  EXPECT_EQ(std::size(kDriverNames), 57u);
  // Each missing symbol is reported by name without stopping the loop.
  for (const char* name : kDriverNames) EXPECT_NE(dlsym(library, name), nullptr) << name;
}

TEST_F(Loaded, ControlFunctionsDriveTheSameSimulation) {
  // The control functions come from the loaded handle, while the driver calls below go through the
  // library linked into the test. The one chain and one module set up here must therefore be the
  // single device those calls report.
  const es4xx_sim::Api sim = es4xx_sim::Api::resolve(library);
  ASSERT_TRUE(sim.ok());
  sim.Reset();
  const ES4xxHandle chain = sim.AddChain("172.16.0.2");
  ASSERT_NE(sim.AddModule(chain, ES4XX_TYPE_ES420, 5), 0u);
  // Looked up by name through dlsym, as a plugin would, so the scan runs through the loaded handle
  // before the count is read through the linked entry point.
  auto find = reinterpret_cast<decltype(&ES4xx_FindHardware)>(dlsym(library, "ES4xx_FindHardware"));
  ASSERT_NE(find, nullptr);
  ASSERT_EQ(find(), ES4XX_OK);
  // Seen through the linked entry points: one simulation per process.
  std::uint32_t count = 0;
  ASSERT_EQ(ES4xx_GetDevices(&count, nullptr), ES4XX_OK);
  EXPECT_EQ(count, 1u);
}

TEST_F(Loaded, LinkInAnotherFolderLoadsTheSameSimulation) {
  // How a plugin finds the driver: by file name in its own folder, there a link to the build.
  const auto folder =
      std::filesystem::temp_directory_path() / ("es400_beside_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const auto link = folder / "ES400Driver_cdecl.dll";
  // Removes a link left by an earlier run with the same process id, since create_symlink fails
  // when the path already exists.
  std::filesystem::remove(link);
  // absolute keeps the link valid from the temporary folder even when the build path is relative.
  std::filesystem::create_symlink(std::filesystem::absolute(ES400_DRIVER_FILE), link);
  // Opened through the link path. The two chains added through this handle must then show up
  // through the linked ES4xx_GetChains.
  void* beside = dlopen(link.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(beside, nullptr) << dlerror();
  const es4xx_sim::Api sim = es4xx_sim::Api::resolve(beside);
  ASSERT_TRUE(sim.ok());
  sim.Reset();
  sim.AddChain("192.168.1.1");
  sim.AddChain("192.168.1.2");
  ASSERT_EQ(ES4xx_FindHardware(), ES4XX_OK);
  std::uint32_t count = 0;
  ASSERT_EQ(ES4xx_GetChains(&count, nullptr), ES4XX_OK);
  EXPECT_EQ(count, 2u);
  // Closing this handle does not unload the library while the fixture still holds it open.
  dlclose(beside);
  std::filesystem::remove_all(folder);
}

TEST_F(Loaded, DefaultRigHasOneModuleOfEachKind) {
  // Loaded here so the test does not depend on an earlier TearDown; FindHardware then rescans that
  // rig.
  ES4xxSim_LoadDefaultRig();
  ASSERT_EQ(ES4xx_FindHardware(), ES4XX_OK);
  // count goes in as the capacity of devices and comes back as the number found, here 2.
  std::uint32_t count = 4;
  ES4xxHandle devices[4] = {};
  ASSERT_EQ(ES4xx_GetDevices(&count, devices), ES4XX_OK);
  ASSERT_EQ(count, 2u);
  std::uint32_t type = 0, channels = 0;
  ASSERT_EQ(ES4xx_GetDeviceType(devices[0], &type), ES4XX_OK);
  EXPECT_EQ(type, ES4XX_TYPE_ES411);
  ASSERT_EQ(ES4xx_GetDeviceChannels(devices[1], &channels, nullptr), ES4XX_OK);
  EXPECT_EQ(channels, 8u);
}

}  // namespace
}  // namespace es400::testing
