/*
 * Exercises the simulated setup interfaces against a machine built by the machine helper. Each
 * test resets the machine and points its Windows folder at a temporary directory holding one setup
 * file. It then adds devices and checks return values, last-error codes and the machine state left
 * behind. Teardown removes the directory, so no test sees another test's files.
 */
#include "setupapi.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "machine.hpp"

namespace setupapi {
namespace {

namespace fs = std::filesystem;

class Machine : public ::testing::Test {
 protected:
  void SetUp() override {
    machine::Reset();
    // The process id in the folder name keeps concurrent test processes apart. remove_all first
    // clears anything left over from an earlier run.
    root_ = fs::temp_directory_path() / ("setupapi_test_" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
    machine::SetWindowsDirectory((root_ / "Windows").string());
    // The update test relies on this file listing VID_04D8&PID_0DAD under [Models].
    std::ofstream(root_ / "a.inf") << "[Models]\nUSB\\VID_04D8&PID_0DAD\n";
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_;
  GUID guid_{1, 2, 3, {4}};
};

TEST_F(Machine, EnumeratesPresentAndAbsentDevicesOfTheInterfaceClass) {
  machine::AddDevice(machine::MakeDevice({"USB\\VID_1&PID_2"}, true));
  machine::AddDevice(machine::MakeDevice({"USB\\VID_3&PID_4"}, false));
  machine::Device other = machine::MakeDevice({"X"}, true);
  // Without the interface, this third device is left out of the set, so index 2 fails with
  // ERROR_NO_MORE_ITEMS.
  other.has_interface = false;
  machine::AddDevice(other);
  HDEVINFO set = SetupDiGetClassDevsA(&guid_, nullptr, nullptr, DIGCF_DEVICEINTERFACE);
  ASSERT_NE(set, INVALID_HANDLE_VALUE);
  SP_DEVINFO_DATA data{};
  EXPECT_FALSE(SetupDiEnumDeviceInfo(set, 0, &data)) << "size field not set";
  EXPECT_EQ(GetLastError(), ERROR_INVALID_USER_BUFFER);
  data.cbSize = sizeof data;
  ASSERT_TRUE(SetupDiEnumDeviceInfo(set, 0, &data));
  // Index 0 is the present device and index 1 the absent one, so the set keeps the order in which
  // devices were added.
  EXPECT_EQ(CM_Get_DevNode_Status(nullptr, nullptr, data.DevInst, 0), CR_SUCCESS);
  ASSERT_TRUE(SetupDiEnumDeviceInfo(set, 1, &data));
  EXPECT_EQ(CM_Get_DevNode_Status(nullptr, nullptr, data.DevInst, 0), CR_NO_SUCH_DEVNODE);
  EXPECT_FALSE(SetupDiEnumDeviceInfo(set, 2, &data));
  EXPECT_EQ(GetLastError(), ERROR_NO_MORE_ITEMS);

  BYTE ids[256];
  DWORD required = 0;
  ASSERT_TRUE(SetupDiGetDeviceRegistryPropertyA(set, &data, SPDRP_HARDWAREID, nullptr, ids,
                                                sizeof ids, &required));
  // data still describes the second device. "USB\VID_3&PID_4" has 15 characters, plus its own NUL
  // and the list's final NUL, giving 17.
  EXPECT_EQ(required, std::strlen("USB\\VID_3&PID_4") + 2);
  // 4 bytes cannot hold 17. required is null here because the size is not being asked for.
  EXPECT_FALSE(
      SetupDiGetDeviceRegistryPropertyA(set, &data, SPDRP_HARDWAREID, nullptr, ids, 4, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  DWORD flags = CONFIGFLAG_REINSTALL;
  ASSERT_TRUE(SetupDiSetDeviceRegistryPropertyA(set, &data, SPDRP_CONFIGFLAGS,
                                                reinterpret_cast<BYTE*>(&flags), 4));
  // The write through the set lands on machine device 1, the device at enumeration index 1.
  EXPECT_EQ(machine::GetDevice(1).config_flags, CONFIGFLAG_REINSTALL);
  EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));
  EXPECT_EQ(machine::OpenDeviceInfoSets(), 0);
}

TEST_F(Machine, UpdateReachesOnlyPresentDevicesNamedByTheSetupFile) {
  std::string inf = (root_ / "a.inf").string();
  // Preset to 7 so the test can see the call overwrite it with 1.
  BOOL reboot = 7;
  EXPECT_FALSE(UpdateDriverForPlugAndPlayDevicesA(nullptr, "USB\\VID_04D8&PID_0DAD", inf.c_str(), 0,
                                                  &reboot));
  EXPECT_EQ(GetLastError(), ERROR_NO_SUCH_DEVINST);
  // The lowercase id still matches the uppercase request, so hardware-id matching ignores case.
  machine::Device d = machine::MakeDevice({"usb\\vid_04d8&pid_0dad"}, true);
  d.update_needs_reboot = true;
  size_t i = machine::AddDevice(d);
  ASSERT_TRUE(UpdateDriverForPlugAndPlayDevicesA(nullptr, "USB\\VID_04D8&PID_0DAD", inf.c_str(), 0,
                                                 &reboot));
  EXPECT_EQ(reboot, 1);
  EXPECT_EQ(machine::GetDevice(i).driver, "vtusb");
}

TEST_F(Machine, SetupFilesGoToTheStoreAndFilesCopyWithBackslashPaths) {
  std::string inf = (root_ / "a.inf").string();
  ASSERT_TRUE(
      SetupCopyOEMInfA(inf.c_str(), "C:\\drv\\", SPOST_PATH, 0, nullptr, 0, nullptr, nullptr));
  ASSERT_EQ(machine::DriverStore().size(), 1u);
  EXPECT_EQ(machine::DriverStore()[0].media_location, "C:\\drv\\");
  EXPECT_TRUE(fs::exists(machine::DriverStore()[0].published));
  EXPECT_FALSE(SetupCopyOEMInfA((root_ / "missing.inf").string().c_str(), "x", SPOST_PATH, 0,
                                nullptr, 0, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

  // Backslash separators are given on purpose; the checks below find the result through host
  // paths, so the calls map them onto the host folder.
  std::string target = root_.string() + "\\sub\\dir";
  EXPECT_EQ(SHCreateDirectoryExA(nullptr, target.c_str(), nullptr), 0);
  EXPECT_TRUE(CopyFileA(inf.c_str(), (target + "\\b.inf").c_str(), 0));
  EXPECT_TRUE(fs::exists(root_ / "sub" / "dir" / "b.inf"));
}

}  // namespace
}  // namespace setupapi
