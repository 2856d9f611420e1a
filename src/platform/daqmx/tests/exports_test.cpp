// The built library as a caller that loads it at run time sees it: file name, every name
// bound by the output plugin, and the control functions reaching the same simulation.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "daqmx.h"
#include "daqmx_entry_names.hpp"
#include "daqmx_sim.h"

namespace daqmx::testing {
namespace {


const char* const kOtherNames[] = {
    "DAQmxGetExtendedErrorInfo", "DAQmxSim_Reset", "DAQmxSim_AddCard", "DAQmxSim_RemoveCard",
    "DAQmxSim_FailNextProductTypeRead", "DAQmxSim_InjectStatus", "DAQmxSim_GetOutput",
    "DAQmxSim_GetResetCount", "DAQmxSim_GetTaskCount", "DAQmxSim_LoadDefaultCards",
};

class Loaded : public ::testing::Test {
 protected:
  void SetUp() override {
    handle = dlopen(DAQMX_DRIVER_FILE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
  }
  void TearDown() override {
    if (handle != nullptr) dlclose(handle);
    DAQmxSim_Reset();
  }
  void* handle = nullptr;
};

TEST_F(Loaded, FileCarriesTheNameCallersLoad) {
  EXPECT_EQ(std::filesystem::path(DAQMX_DRIVER_FILE).filename().string(), "NICAIU.DLL");
}

TEST_F(Loaded, EveryBoundNameAndControlNameIsExported) {
  EXPECT_EQ(std::size(kEntryNames), 103u);
  for (const char* name : kEntryNames) EXPECT_NE(dlsym(handle, name), nullptr) << name;
  for (const char* name : kOtherNames) EXPECT_NE(dlsym(handle, name), nullptr) << name;
  // Internal helpers stay hidden.
  EXPECT_EQ(dlsym(handle, "_ZN5daqmx10Simulation8instanceEv"), nullptr);
}

TEST_F(Loaded, EveryNameNotImplementedAnswersNotSupportedAndIsInjectable) {
  using NoArgs = int32_t (*)(DAQmxTaskHandle);
  auto reset = reinterpret_cast<NoArgs>(dlsym(handle, "DAQmxResetSampClkSrc"));
  ASSERT_NE(reset, nullptr);
  EXPECT_EQ(reset(1), DAQMX_ERR_NOT_SUPPORTED);
  ASSERT_EQ(DAQmxSim_InjectStatus("DAQmxResetSampClkSrc", -77, 1), DAQMX_SUCCESS);
  EXPECT_EQ(reset(1), -77);
}

TEST_F(Loaded, ALinkBesideAnotherFolderReachesTheSameSimulation) {
  // A caller loads the file from its own folder, where the build puts a symbolic link.
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("daqmx_link_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::path link = dir / "NICAIU.DLL";
  fs::remove(link);
  fs::create_symlink(DAQMX_DRIVER_FILE, link);
  void* viaLink = dlopen(link.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(viaLink, nullptr) << dlerror();

  DAQmxSim_Reset();
  ASSERT_EQ(DAQmxSim_AddCard("Dev1", "PCI-6733", 8, 5), DAQMX_SUCCESS);
  using Names = int32_t (*)(char*, uint32_t);
  auto names = reinterpret_cast<Names>(dlsym(viaLink, "DAQmxGetSysDevNames"));
  ASSERT_NE(names, nullptr);
  char buf[2048];
  EXPECT_EQ(names(buf, sizeof buf), DAQMX_SUCCESS);
  EXPECT_STREQ(buf, "Dev1");
  dlclose(viaLink);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace daqmx::testing
