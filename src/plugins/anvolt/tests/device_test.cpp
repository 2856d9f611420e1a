// TNIDevice against the in-process NI-DAQmx: enumeration, the task, writes, failures and the
// stored card choice.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "fake_daqmx.hpp"
#include "ni_device.hpp"

namespace anvolt {
namespace {

using testing::FakeDaqmx;
namespace fs = std::filesystem;

// Each test gets its own ini file at <temp>/anvolt_device_<pid>/Addons/Anvolt.ini. The whole pid
// folder is removed before and after the test, so a stored card choice never carries from one test
// into the next.
class DeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeDaqmx::Reset();
    ini_ = fs::temp_directory_path() / ("anvolt_device_" + std::to_string(::getpid())) / "Addons" /
           "Anvolt.ini";
    fs::remove_all(ini_.parent_path().parent_path());
  }
  void TearDown() override { fs::remove_all(ini_.parent_path().parent_path()); }
  FakeDaqmx& Fake() { return FakeDaqmx::Get(); }
  // The Addons folder is created first because ofstream does not create directories. The stream is
  // a temporary, so the file is flushed and closed before the statement ends.
  void WriteIni(const std::string& text) {
    fs::create_directories(ini_.parent_path());
    std::ofstream(ini_) << text;
  }
  fs::path ini_;
};

// Seven cards go in and three come out. USB-6009 and PCI-9999 are not offered, Dev5 fails its
// product-type read, and "pci-6713" misses the case-exact lookup. Only the three offered cards are
// reset, each once; Dev5 is never reset.
TEST_F(DeviceTest, OffersKnownOutputCardsInListOrderAndResetsOnlyThose) {
  Fake().cards = {{"Dev1", "PCI-6221"}, {"Dev2", "USB-6009"},       {"Dev3", "PCI-9999"},
                  {"Dev4", "PCI-6703"}, {"Dev5", "PCI-6259", true}, {"Dev6", "pci-6713"},
                  {"Dev7", "PCI-6713"}};
  TNIDevice device(FakeDaqmx::Api(), ini_);
  ASSERT_EQ(device.GetCardCount(), 3);
  EXPECT_EQ(device.GetCardNames(), "Dev1\rDev4\rDev7\r");
  EXPECT_EQ(device.Cards()[1].productType, "PCI-6703");
  EXPECT_EQ(device.Cards()[1].board.AOChannels(), 16);
  for (const auto& [name, resets] : std::vector<std::pair<std::string, int>>{{"Dev1", 1},
                                                                             {"Dev2", 0},
                                                                             {"Dev3", 0},
                                                                             {"Dev4", 1},
                                                                             {"Dev5", 0},
                                                                             {"Dev6", 0},
                                                                             {"Dev7", 1}}) {
    EXPECT_EQ(Fake().Card(name)->resets, resets) << name;
  }
}

// With a null API there are no cards and the name list is empty. SelectCard(0) still leaves zero
// outputs, and WriteValues returns without throwing.
TEST_F(DeviceTest, NoLibraryMeansNoCardAndNoWrite) {
  TNIDevice device(nullptr, ini_);
  EXPECT_EQ(device.GetCardCount(), 0);
  EXPECT_EQ(device.GetCardNames(), "");
  device.SelectCard(0);
  EXPECT_EQ(device.GetAOChannelCount(), 0);
  const double v[2] = {1, 2};
  EXPECT_NO_THROW(device.WriteValues(v, 2));
}

// A PCI-6229 gives one task with four channels, each "/Dev1/aoN" named "AON" over -10 to 10 with
// no custom scale. Selecting -1 clears the task in the fake, the handle drops to 0 and the output
// count returns to 0.
TEST_F(DeviceTest, OpenMakesOneVoltageChannelPerOutput) {
  Fake().cards = {{"Dev1", "PCI-6229"}};
  TNIDevice device(FakeDaqmx::Api(), ini_);
  EXPECT_EQ(device.GetAOChannelCount(), 0);
  device.SelectCard(0);
  EXPECT_EQ(device.GetAOChannelCount(), 4);
  EXPECT_NE(device.Task(), 0u);
  ASSERT_EQ(Fake().creates.size(), 4u);
  EXPECT_EQ(Fake().creates[0], "/Dev1/ao0|AO0|-10|10|10348|null");
  EXPECT_EQ(Fake().creates[3], "/Dev1/ao3|AO3|-10|10|10348|null");
  device.SelectCard(-1);
  EXPECT_EQ(device.Task(), 0u);
  EXPECT_TRUE(Fake().tasks.empty());
  EXPECT_EQ(device.GetAOChannelCount(), 0);
}

// The fake always receives 32 doubles. With a count of 3, indices 3 to 31 are zero-filled. With a
// count of 40, only the first 32 are sent, so index 31 holds 31·0.1 = 3.1.
TEST_F(DeviceTest, WriteSendsThirtyTwoZeroFilledValues) {
  Fake().cards = {{"Dev1", "PCI-6731"}};
  TNIDevice device(FakeDaqmx::Api(), ini_);
  device.SelectCard(0);
  std::vector<double> values(40);
  for (int i = 0; i < 40; ++i) values[static_cast<std::size_t>(i)] = i * 0.1;
  device.WriteValues(values.data(), 3);
  ASSERT_EQ(Fake().lastArray.size(), 32u);
  EXPECT_DOUBLE_EQ(Fake().lastArray[2], 0.2);
  EXPECT_EQ(Fake().lastArray[3], 0.0);
  // The PCI-6731 task has four channels, so output 1 of Dev1 receives values[1], which is 0.1.
  EXPECT_DOUBLE_EQ(Fake().Card("Dev1")->outputs[1], 0.1);
  device.WriteValues(values.data(), 40);  // only the first 32 are taken
  EXPECT_DOUBLE_EQ(Fake().lastArray[31], 3.1);
}

// Any non-zero status, warnings included, is "NICard-" and the library's text less its last
// character.
TEST_F(DeviceTest, StatusesBecomeCardErrors) {
  Fake().cards = {{"Dev1", "PCI-6221"}};
  TNIDevice device(FakeDaqmx::Api(), ini_);
  device.SelectCard(0);
  const double v[2] = {1, 2};
  // A negative and a positive status both throw. The fake's text "Fake status -11." loses its
  // final period to become "NICard-Fake status -11", and Status() keeps the raw code.
  for (const std::int32_t status : {-11, 1}) {
    Fake().inject["DAQmxWriteAnalogF64"] = status;
    try {
      device.WriteValues(v, 2);
      ADD_FAILURE() << "status " << status << " passed";
    } catch (const CardError& e) {
      EXPECT_EQ(std::string(e.what()), "NICard-Fake status " + std::to_string(status));
      EXPECT_EQ(e.Status(), status);
    }
  }
}

// Enumeration runs inside the constructor, so an injected failure there makes the constructor
// itself throw CardError.
TEST_F(DeviceTest, FailedEnumerationCallsFailCreation) {
  Fake().cards = {{"Dev1", "PCI-6221"}};
  Fake().inject["DAQmxGetSysDevNames"] = -19;
  EXPECT_THROW(TNIDevice(FakeDaqmx::Api(), ini_), CardError);
}

// A failure inside Open leaves no half-built task behind.
TEST_F(DeviceTest, FailedOpenClearsTheHalfBuiltTask) {
  Fake().cards = {{"Dev1", "PCI-6221"}};
  TNIDevice device(FakeDaqmx::Api(), ini_);
  // CreateTask succeeds but every channel creation fails. The handle must then be zero and the
  // fake must hold no task. Once injection is cleared, Open alone builds the two channels, so the
  // card choice survived the failure.
  Fake().inject["DAQmxCreateAOVoltageChan"] = -8;
  EXPECT_THROW(device.SelectCard(0), CardError);
  EXPECT_EQ(device.Task(), 0u);
  EXPECT_TRUE(Fake().tasks.empty());
  Fake().inject.clear();
  device.Open();
  EXPECT_EQ(device.GetAOChannelCount(), 2);
}

// Close clears the task and forgets the handle even when stopping fails.
TEST_F(DeviceTest, CloseClearsEvenWhenStopFails) {
  Fake().cards = {{"Dev1", "PCI-6221"}};
  TNIDevice device(FakeDaqmx::Api(), ini_);
  device.SelectCard(0);
  // After the failed stop, a second Close with no task open must not throw.
  Fake().inject["DAQmxStopTask"] = -11;
  EXPECT_THROW(device.Close(), CardError);
  EXPECT_EQ(device.Task(), 0u);
  EXPECT_TRUE(Fake().tasks.empty());
  EXPECT_NO_THROW(device.Close());
}

TEST_F(DeviceTest, StoredCardChoiceIsKeptWithinTheCards) {
  Fake().cards = {{"Dev1", "PCI-6221"}, {"Dev2", "PCI-6229"}};
  struct Case {
    const char* ini;
    std::int32_t selected;
  };
  // Stored choices are pulled into the card range. An empty file gives -1, 7 with two cards drops
  // to the last index, 1, a negative value gives -1, and 0 and 1 stay as they are.
  for (const Case& c :
       {Case{"", -1}, Case{"[NIDevice]\nSelectedCard=1\n", 1},
        Case{"[NIDevice]\nSelectedCard=7\n", 1}, Case{"[NIDevice]\nSelectedCard=-5\n", -1},
        Case{"[NIDevice]\nSelectedCard=0\n", 0}}) {
    WriteIni(c.ini);
    TNIDevice device(FakeDaqmx::Api(), ini_);
    device.ReadIni();
    EXPECT_EQ(device.GetSelectedCard(), c.selected) << c.ini;
  }
  TNIDevice device(FakeDaqmx::Api(), ini_);
  device.SelectCard(0);
  device.WriteIni();
  // With no cards left, the stored 0 has nothing to point at, so ReadIni gives -1. The file still
  // reads "SelectedCard=0" after that read and after another device is built with a null API.
  FakeDaqmx::Get().cards.clear();
  TNIDevice none(FakeDaqmx::Api(), ini_);
  none.ReadIni();
  EXPECT_EQ(none.GetSelectedCard(), -1);  // stored 0, but there is no card now
  TNIDevice again(nullptr, ini_);
  std::ifstream in(ini_);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("SelectedCard=0"), std::string::npos) << text;
}

}  // namespace
}  // namespace anvolt
