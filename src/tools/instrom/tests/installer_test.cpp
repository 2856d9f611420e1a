/*
 * Runs instrom::Run against the simulated setupapi machine and checks both the exact text printed
 * and the machine's state afterwards. That state covers the driver store, device drivers and
 * config flags, open device info sets, reboot requests and message boxes. Each test resets the
 * machine and builds a package folder holding vtusb.inf and vtusb.sys, together with a Windows
 * folder. The module file name points into the package folder, so the installer finds its files
 * there, and the default driver folder lies under the Windows folder.
 */
#include "installer.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "machine.hpp"

namespace instrom {
namespace {

namespace fs = std::filesystem;
using setupapi::DWORD;
using setupapi::machine::AddDevice;
using setupapi::machine::Device;
using setupapi::machine::GetDevice;
using setupapi::machine::MakeDevice;

constexpr const char* kKivra = "USB\\VID_04D8&PID_0DAD";
constexpr const char* kIrig = "USB\\VID_04D8&PID_0DAE";

class Instrom : public ::testing::Test {
 protected:
  void SetUp() override {
    setupapi::machine::Reset();
    root_ = fs::temp_directory_path() / ("instrom_test_" + std::to_string(::getpid()));
    fs::remove_all(root_);
    program_ = root_ / "package";
    windows_ = root_ / "Windows";
    fs::create_directories(program_);
    fs::create_directories(windows_);
    Write(program_ / "vtusb.inf", std::string("[Models]\n") + kKivra + "\n" + kIrig + "\n");
    Write(program_ / "vtusb.sys", "driver v2");
    setupapi::machine::SetModuleFileName((program_ / "instrom").string());
    setupapi::machine::SetWindowsDirectory(windows_.string());
  }
  void TearDown() override { fs::remove_all(root_); }

  static void Write(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  static std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // Every run must return 0, including runs that fail; the printed text is returned so that tests
  // can compare it.
  std::string Run(std::vector<std::string> args = {"instrom"}, Options options = {}) {
    std::ostringstream out;
    EXPECT_EQ(instrom::Run(args, out, options), 0);
    return out.str();
  }

  fs::path root_, program_, windows_;
};

// The IRIG device is the only one plugged, so the first id reports no devices and the second
// reports done. No device is absent, so the unplugged pass prints no device lines. A count of zero
// open sets shows that the device set was destroyed.
TEST_F(Instrom, FirstInstallationWithOneIrigDevicePrintsSevenLines) {
  size_t irig = AddDevice(MakeDevice({kIrig + std::string("&REV_0100"), kIrig}, true));
  EXPECT_EQ(Run(),
            "Installing Kivra and IRIG drivers ...\n"
            "Copying INF file ... done\n"
            "Copying driver file ... done\n"
            "Updating plugged USB devices ... no devices plugged\n"
            "Updating plugged USB devices ... done\n"
            "Searching for unplugged USB devices ...\n"
            "Installation finished!\n");
  fs::path driver_folder = windows_ / "vtusbdrv";
  EXPECT_EQ(Read(driver_folder / "vtusb.sys"), "driver v2");
  auto store = setupapi::machine::DriverStore();
  ASSERT_EQ(store.size(), 1u);
  EXPECT_EQ(store[0].source, (program_ / "vtusb.inf").string());
  EXPECT_EQ(store[0].media_location, windows_.string() + "\\vtusbdrv\\");
  EXPECT_EQ(GetDevice(irig).driver, "vtusb");
  EXPECT_FALSE(setupapi::machine::RebootRequested());
  EXPECT_EQ(setupapi::machine::OpenDeviceInfoSets(), 0);
}

TEST_F(Instrom, TheDriverFolderArgumentGetsASeparatorAndIsCreatedWithItsParents) {
  fs::path folder = root_ / "deep" / "er" / "drivers";
  // Arguments after args[1] are not read.
  Run({"instrom", folder.string(), "ignored"});
  EXPECT_EQ(Read(folder / "vtusb.sys"), "driver v2");
  EXPECT_EQ(setupapi::machine::DriverStore()[0].media_location, folder.string() + "\\");

  Write(folder / "vtusb.sys", "driver v1");  // an older file is overwritten without a question
  // A folder that already ends in "/" is used exactly as given, so the media location keeps the
  // forward slash.
  Run({"instrom", folder.string() + "/"});
  EXPECT_EQ(Read(folder / "vtusb.sys"), "driver v2");
  EXPECT_EQ(setupapi::machine::DriverStore()[0].media_location, folder.string() + "/");
}

TEST_F(Instrom, AMissingSetupFileStopsBeforeAnythingIsCopied) {
  fs::remove(program_ / "vtusb.inf");
  // The code 2 printed here is the one the simulated copy reports for a missing source file.
  EXPECT_EQ(Run(),
            "Installing Kivra and IRIG drivers ...\n"
            "Copying INF file ...\r\nInstallation failed (SetupCopyOEMInf error code: 2) !\n");
  EXPECT_FALSE(fs::exists(windows_ / "vtusbdrv" / "vtusb.sys"));
  EXPECT_TRUE(fs::exists(windows_ / "vtusbdrv")) << "the folder was created first";
}

TEST_F(Instrom, AMissingDriverFileStopsAfterTheSetupFileWasRegistered) {
  fs::remove(program_ / "vtusb.sys");
  EXPECT_EQ(Run(),
            "Installing Kivra and IRIG drivers ...\n"
            "Copying INF file ... done\n"
            "Copying driver file ...\r\nInstallation failed (CopyFile error code: 2) !\n");
  // The INF registration made before the failed copy is not undone.
  EXPECT_EQ(setupapi::machine::DriverStore().size(), 1u);
}

TEST_F(Instrom, WithNothingPluggedBothUpdatesSayNoDevicesAndTheRunFinishes) {
  std::string out = Run();
  EXPECT_NE(out.find("Updating plugged USB devices ... no devices plugged\n"
                     "Updating plugged USB devices ... no devices plugged\n"),
            std::string::npos);
  EXPECT_NE(out.find("Installation finished!\n"), std::string::npos);
}

TEST_F(Instrom, AFailingUpdateSaysFailedAndTheRunGoesOn) {
  Device kivra = MakeDevice({kKivra}, true);
  kivra.update_fails = true;
  // A failed update must not ask for a reboot, even though this device would need one after a
  // success.
  kivra.update_needs_reboot = true;  // taken only from a successful update
  AddDevice(kivra);
  std::string out = Run();
  EXPECT_NE(out.find("Updating plugged USB devices ... failed\n"), std::string::npos);
  EXPECT_NE(out.find("Installation finished!\n"), std::string::npos);
  EXPECT_FALSE(setupapi::machine::RebootRequested());
}

TEST_F(Instrom, AbsentDevicesAreMarkedForReinstallation) {
  struct Case {
    Device device;
    DWORD flags_after;
  };
  auto absent = [](std::vector<std::string> ids, DWORD flags) {
    Device d = MakeDevice(std::move(ids), false);
    d.config_flags = flags;
    return d;
  };
  Device unreadable = absent({kKivra}, 0);
  unreadable.flags_unreadable = true;
  Device unwritable = absent({kKivra}, 0);
  unwritable.flags_unwritable = true;
  std::string long_list(300, 'X');
  // The order matters, because GetDevice(i) below looks devices up in the order they were added.
  // Only the first two cases and the unreadable and unwritable devices reach "updating drivers".
  // The suffix, plugged and too-long cases are left without a line, and their flags stay as they
  // were.
  std::vector<Case> cases = {
      {absent({"usb\\vid_04d8&pid_0dad"}, 0x1), 0x21},         // lower case matches
      {absent({"USB\\VID_1234&PID_0001", kIrig}, 0x4), 0x20},  // manual bit cleared
      {absent({std::string(kKivra) + "&REV_0001"}, 0), 0},     // suffix: no match
      {MakeDevice({kKivra}, true), 0},                         // plugged: left alone
      {absent({long_list, kKivra}, 0), 0},                     // list too long: skipped
      {unreadable, 0},
      {unwritable, 0},
  };
  for (auto& c : cases) AddDevice(c.device);
  std::string out = Run();
  EXPECT_NE(out.find("Searching for unplugged USB devices ...\n"
                     "  updating drivers ... done\n"
                     "  updating drivers ... manual ... done\n"
                     "  updating drivers ... failed\n"
                     "  updating drivers ... failed\n"
                     "Installation finished!\n"),
            std::string::npos)
      << out;
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(GetDevice(i).config_flags, cases[i].flags_after) << "device " << i;
  }
}

// The reboot line comes after the absent IRIG device has been marked, which shows that the restart
// waits for the unplugged pass.
TEST_F(Instrom, AnUpdateThatAsksForARestartRebootsAfterTheUnpluggedPass) {
  Device kivra = MakeDevice({kKivra}, true);
  kivra.update_needs_reboot = true;
  AddDevice(kivra);
  AddDevice(MakeDevice({kIrig}, false));
  std::string out = Run();
  EXPECT_NE(out.find("  updating drivers ... done\nInstallation finished, rebooting ...\n"),
            std::string::npos)
      << out;
  EXPECT_TRUE(setupapi::machine::RebootRequested());
}

// In each of these three cases the run ends early and "Installation finished" is never printed.
TEST_F(Instrom, FailuresThatEndTheRun) {
  Options missing;
  missing.setup_library = "libno-such-setup-library.so";
  EXPECT_EQ(Run({"instrom"}, missing),
            "Installing Kivra and IRIG drivers ...\nUnable to load setup API\n");
  EXPECT_TRUE(setupapi::machine::DriverStore().empty());

  Options lacking;
  lacking.setup_library = "libm.so.6";  // loads, but has none of the entry points
  EXPECT_EQ(Run({"instrom"}, lacking),
            "Installing Kivra and IRIG drivers ...\nUnable to load setup API\n");

  setupapi::machine::SetClassDevsFails(true);
  std::string out = Run();
  EXPECT_NE(out.find("Searching for unplugged USB devices ... failed\n"), std::string::npos);
  EXPECT_EQ(out.find("Installation finished"), std::string::npos);
}

// The simulated call throws std::bad_alloc, which Run catches; its what() text becomes the text of
// the message box.
TEST_F(Instrom, AnyOtherErrorEndsInAMessageBox) {
  setupapi::machine::ThrowOnNextCall();
  Run();
  auto boxes = setupapi::machine::MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Instrom");
  EXPECT_EQ(boxes[0].type, setupapi::MB_ICONERROR);
  EXPECT_EQ(boxes[0].text, std::bad_alloc().what());
}

}  // namespace
}  // namespace instrom
