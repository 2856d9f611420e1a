// Device list, product types, device reset and unplugging, status texts and text buffers.
#include <cstring>
#include <set>
#include <string>

#include "rig.hpp"

namespace daqmx::testing {
namespace {

using DeviceTest = Rig;

// The Rig fixture adds Dev1, Dev2 and Dev3 in that order, so the list is their names joined by a
// comma and a space, with no separator after the last name.
TEST_F(DeviceTest, ListsCardsInPlugInOrderWithTheirProductTypes) {
  char names[2048];
  ASSERT_EQ(DAQmxGetSysDevNames(names, sizeof names), DAQMX_SUCCESS);
  EXPECT_STREQ(names, "Dev1, Dev2, Dev3");

  // Each row pairs a device with the product type and serial number that Rig::SetUp gave it, and
  // SCOPED_TRACE names the device whose row fails.
  const struct {
    const char* device;
    const char* product;
    uint32_t serial;
  } cases[] = {{"Dev1", "PCI-6229", 1001}, {"Dev2", "PCI-6703", 1002}, {"Dev3", "USB-6008", 1003}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.device);
    char product[1024];
    ASSERT_EQ(DAQmxGetDevProductType(c.device, product, sizeof product), DAQMX_SUCCESS);
    EXPECT_STREQ(product, c.product);
    uint32_t serial = 0;
    ASSERT_EQ(DAQmxGetDevSerialNum(c.device, &serial), DAQMX_SUCCESS);
    EXPECT_EQ(serial, c.serial);
  }
  // A lookup of an unknown device must fail without touching the caller's buffer, which the preset
  // text checks.
  char product[64] = "untouched";
  EXPECT_EQ(DAQmxGetDevProductType("Dev9", product, sizeof product), DAQMX_ERR_NO_SUCH_DEVICE);
  EXPECT_STREQ(product, "untouched");
}

// After DAQmxSim_Reset no card is left. The list call still succeeds, and it must overwrite the
// preset text with an empty string rather than leave it in place.
TEST_F(DeviceTest, NoCardsGiveAnEmptyList) {
  DAQmxSim_Reset();
  char names[16] = "junk";
  ASSERT_EQ(DAQmxGetSysDevNames(names, sizeof names), DAQMX_SUCCESS);
  EXPECT_STREQ(names, "");
}

// What the window program finds: two cards with outputs, both of models the plugin supports.
TEST_F(DeviceTest, DefaultLabHasTwoOutputCards) {
  // DAQmxSim_LoadDefaultCards first resets the simulation, so the Rig's three cards are replaced
  // and only the two default cards are listed. Writing eight values to Dev2/ao0:7 shows the second
  // card has at least eight outputs: ao7 takes the last value, 8.0, within one 16-bit step of
  // 20/65535 V.
  DAQmxSim_LoadDefaultCards();
  char names[64];
  ASSERT_EQ(DAQmxGetSysDevNames(names, sizeof names), DAQMX_SUCCESS);
  EXPECT_STREQ(names, "Dev1, Dev2");
  char product[64];
  ASSERT_EQ(DAQmxGetDevProductType("Dev2", product, sizeof product), DAQMX_SUCCESS);
  EXPECT_STREQ(product, "PCI-6733");
  const double eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  DAQmxTaskHandle t = taskWith("Dev2/ao0:7");
  EXPECT_EQ(writeOne(t, eight), DAQMX_SUCCESS);
  EXPECT_NEAR(volts("Dev2", 7), 8.0, 20.0 / 65535);
  EXPECT_EQ(DAQmxClearTask(t), DAQMX_SUCCESS);
}

// Each call breaks one rule: a name already in use, an empty name, a name containing the comma
// that separates list entries, and output counts of -1 and 65. Every refusal must leave the list
// as it was, and Dev1 must keep its first product type, so the duplicate did not replace the
// existing card.
TEST_F(DeviceTest, AddingABadOrDuplicateCardIsRefusedAndKeepsTheList) {
  EXPECT_EQ(DAQmxSim_AddCard("Dev1", "PCI-6733", 8, 1), DAQMX_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(DAQmxSim_AddCard("", "PCI-6733", 8, 1), DAQMX_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(DAQmxSim_AddCard("Dev,4", "PCI-6733", 8, 1), DAQMX_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(DAQmxSim_AddCard("Dev4", "PCI-6733", -1, 1), DAQMX_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(DAQmxSim_AddCard("Dev4", "PCI-6733", 65, 1), DAQMX_ERR_INVALID_ARGUMENT);
  char names[64];
  ASSERT_EQ(DAQmxGetSysDevNames(names, sizeof names), DAQMX_SUCCESS);
  EXPECT_STREQ(names, "Dev1, Dev2, Dev3");
  char product[64];
  ASSERT_EQ(DAQmxGetDevProductType("Dev1", product, sizeof product), DAQMX_SUCCESS);
  EXPECT_STREQ(product, "PCI-6229");
}

// The failure flag belongs to one card and is used up by one read. Dev1 still reads normally, and
// Dev2's next read fails without touching the buffer and names the function in the extended text.
// The read after that succeeds again.
TEST_F(DeviceTest, FailedProductTypeReadHitsOnlyTheNextReadOfThatCard) {
  ASSERT_EQ(DAQmxSim_FailNextProductTypeRead("Dev2"), DAQMX_SUCCESS);
  char product[64] = "untouched";
  EXPECT_EQ(DAQmxGetDevProductType("Dev1", product, sizeof product), DAQMX_SUCCESS);
  // The successful Dev1 read overwrote the preset text, so it is set again before the failing
  // read.
  std::strcpy(product, "untouched");
  EXPECT_EQ(DAQmxGetDevProductType("Dev2", product, sizeof product), DAQMX_ERR_READ_FAILED);
  EXPECT_STREQ(product, "untouched");
  EXPECT_NE(extendedInfo().find("DAQmxGetDevProductType"), std::string::npos);
  EXPECT_EQ(DAQmxGetDevProductType("Dev2", product, sizeof product), DAQMX_SUCCESS);
  EXPECT_STREQ(product, "PCI-6703");
  EXPECT_EQ(DAQmxSim_FailNextProductTypeRead("Dev9"), DAQMX_ERR_NO_SUCH_DEVICE);
}

// The two tasks sit on different cards, so a reset of Dev1 can be checked against Dev2. onDev2 has
// one channel, so only v[0] = 5.0 reaches Dev2/ao0.
TEST_F(DeviceTest, ResetAbortsTheCardsTasksFreesAndZeroesItsOutputs) {
  DAQmxTaskHandle onDev1 = taskWith("Dev1/ao0:1");
  DAQmxTaskHandle onDev2 = taskWith("Dev2/ao0");
  const double v[2] = {5.0, -5.0};
  ASSERT_EQ(writeOne(onDev1, v), DAQMX_SUCCESS);
  ASSERT_EQ(writeOne(onDev2, v), DAQMX_SUCCESS);

  ASSERT_EQ(DAQmxResetDevice("Dev1"), DAQMX_SUCCESS);
  uint32_t resets = 0;
  ASSERT_EQ(DAQmxSim_GetResetCount("Dev1", &resets), DAQMX_SUCCESS);
  EXPECT_EQ(resets, 1u);

  // After the reset, Dev1's outputs read 0 V and have no owner. The task that held them is
  // aborted, so writing and starting it both answer DAQMX_ERR_TASK_ABORTED, and the refused write
  // leaves 0 V in place.
  EXPECT_NEAR(volts("Dev1", 0), 0.0, kLsb);
  EXPECT_NEAR(volts("Dev1", 1), 0.0, kLsb);
  EXPECT_EQ(owner("Dev1", 0), 0u);
  EXPECT_EQ(writeOne(onDev1, v), DAQMX_ERR_TASK_ABORTED);
  EXPECT_EQ(DAQmxStartTask(onDev1), DAQMX_ERR_TASK_ABORTED);
  EXPECT_NEAR(volts("Dev1", 0), 0.0, kLsb);

  // The other card and its task are untouched.
  EXPECT_NEAR(volts("Dev2", 0), 5.0, kLsb);
  EXPECT_EQ(writeOne(onDev2, v), DAQMX_SUCCESS);

  // The freed outputs can go to a new task; the aborted one can still be stopped and cleared.
  DAQmxTaskHandle fresh = taskWith("Dev1/ao0");
  // The reset freed Dev1/ao0, so a new task can claim it and write. Stopping and clearing the
  // aborted task afterwards must not take the output back from its new owner.
  EXPECT_EQ(writeOne(fresh, v), DAQMX_SUCCESS);
  EXPECT_EQ(DAQmxStopTask(onDev1), DAQMX_SUCCESS);
  EXPECT_EQ(DAQmxClearTask(onDev1), DAQMX_SUCCESS);
  EXPECT_EQ(owner("Dev1", 0), fresh);
  // Resetting an unknown device is refused with the same status as the other device lookups.
  EXPECT_EQ(DAQmxResetDevice("Dev9"), DAQMX_ERR_NO_SUCH_DEVICE);
}

// Dev2/ao3 is written once before the card is removed, so the zero write count seen later proves
// that the re-added card starts with fresh outputs.
TEST_F(DeviceTest, UnpluggedCardLeavesTheListAndFailsItsTasks) {
  DAQmxTaskHandle t = taskWith("Dev2/ao3");
  const double v[1] = {1.0};
  ASSERT_EQ(writeOne(t, v), DAQMX_SUCCESS);
  ASSERT_EQ(DAQmxSim_RemoveCard("Dev2"), DAQMX_SUCCESS);

  char names[64];
  ASSERT_EQ(DAQmxGetSysDevNames(names, sizeof names), DAQMX_SUCCESS);
  EXPECT_STREQ(names, "Dev1, Dev3");
  // The task still refers to the removed card, so its write answers DAQMX_ERR_DEVICE_REMOVED
  // instead of writing.
  EXPECT_EQ(writeOne(t, v), DAQMX_ERR_DEVICE_REMOVED);
  EXPECT_EQ(DAQmxResetDevice("Dev2"), DAQMX_ERR_NO_SUCH_DEVICE);

  // Plugged in again it is a new card: fresh outputs, and the old task stays failed.
  ASSERT_EQ(DAQmxSim_AddCard("Dev2", "PCI-6703", 16, 1002), DAQMX_SUCCESS);
  // A re-added card gets a new id even under the same name. The old task's channels keep the old
  // id, so they still find no card.
  EXPECT_EQ(writeOne(t, v), DAQMX_ERR_DEVICE_REMOVED);
  EXPECT_EQ(writes("Dev2", 3), 0u);
  EXPECT_EQ(owner("Dev2", 3), 0u);
  EXPECT_EQ(DAQmxStopTask(t), DAQMX_SUCCESS);
  EXPECT_EQ(DAQmxClearTask(t), DAQMX_SUCCESS);
  EXPECT_EQ(DAQmxSim_RemoveCard("Dev9"), DAQMX_ERR_NO_SUCH_DEVICE);
}

// With a limit of 5 bytes, the four characters "Dev1" and a terminator fit, and the warning
// reports that text was cut. A limit of 1 keeps only the terminator. Dev1's eight-character
// product type fits a limit of 9 exactly, with no warning. A size of 0 or a null buffer is an
// error rather than a warning.
TEST_F(DeviceTest, TextBuffersAreAlwaysTerminatedAndTruncated) {
  char buf[16];
  std::memset(buf, 'x', sizeof buf);
  EXPECT_EQ(DAQmxGetSysDevNames(buf, 5), DAQMX_WARN_TEXT_TRUNCATED);
  EXPECT_STREQ(buf, "Dev1");
  // buf[5] lies just past the 5-byte limit, and its preset 'x' shows that nothing was written
  // beyond the limit.
  EXPECT_EQ(buf[5], 'x');  // nothing beyond the given size

  EXPECT_EQ(DAQmxGetDevProductType("Dev1", buf, 1), DAQMX_WARN_TEXT_TRUNCATED);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(DAQmxGetDevProductType("Dev1", buf, 9), DAQMX_SUCCESS);  // "PCI-6229" fits exactly
  EXPECT_EQ(DAQmxGetDevProductType("Dev1", buf, 0), DAQMX_ERR_BUFFER_TOO_SMALL);
  EXPECT_EQ(DAQmxGetSysDevNames(nullptr, 100), DAQMX_ERR_BUFFER_TOO_SMALL);

  std::memset(buf, 'x', sizeof buf);
  // A limit of four bytes keeps the first three characters of the status text plus the terminator.
  EXPECT_EQ(DAQmxGetErrorString(DAQMX_ERR_NO_SUCH_DEVICE, buf, 4), DAQMX_WARN_TEXT_TRUNCATED);
  EXPECT_STREQ(buf, "The");

  // A failure is described by the extended text; a small buffer truncates it too.
  EXPECT_EQ(DAQmxResetDevice("Dev9"), DAQMX_ERR_NO_SUCH_DEVICE);
  // The extended text starts with the name of the function that failed, so ten bytes keep its
  // first nine characters.
  char small[10];
  EXPECT_EQ(DAQmxGetExtendedErrorInfo(small, sizeof small), DAQMX_WARN_TEXT_TRUNCATED);
  EXPECT_STREQ(small, "DAQmxRese");
}

// This test uses no fixture, because status texts need no cards. It covers every named status
// listed plus one unnamed negative code and one unnamed positive code, and each must give its own
// text that ends in a period.
TEST(StatusText, EveryCodeHasItsOwnTextEndingInAPeriod) {
  const int32_t codes[] = {DAQMX_SUCCESS,
                           DAQMX_ERR_NULL_POINTER,
                           DAQMX_ERR_INVALID_TASK,
                           DAQMX_ERR_NO_SUCH_DEVICE,
                           DAQMX_ERR_INVALID_CHANNEL,
                           DAQMX_ERR_CHANNEL_NOT_ON_DEVICE,
                           DAQMX_ERR_INVALID_RANGE,
                           DAQMX_ERR_INVALID_UNITS,
                           DAQMX_ERR_RESOURCE_RESERVED,
                           DAQMX_ERR_VALUE_OUT_OF_RANGE,
                           DAQMX_ERR_TASK_ABORTED,
                           DAQMX_ERR_DEVICE_REMOVED,
                           DAQMX_ERR_NOT_SUPPORTED,
                           DAQMX_ERR_BUFFER_TOO_SMALL,
                           DAQMX_ERR_INVALID_ARGUMENT,
                           DAQMX_ERR_NO_CHANNELS,
                           DAQMX_ERR_DUPLICATE_TASK_NAME,
                           DAQMX_ERR_TASK_NOT_RUNNING,
                           DAQMX_ERR_TASK_RUNNING,
                           DAQMX_ERR_READ_FAILED,
                           DAQMX_WARN_TEXT_TRUNCATED,
                           -5000,
                           77};
  std::set<std::string> seen;
  for (int32_t code : codes) {
    SCOPED_TRACE(code);
    char text[1024];
    ASSERT_EQ(DAQmxGetErrorString(code, text, sizeof text), DAQMX_SUCCESS);
    std::string s = text;
    // The text must hold more than the final period alone.
    ASSERT_GT(s.size(), 1u);
    EXPECT_EQ(s.back(), '.');
    // insert answers false in .second when the same text was already seen, which would mean two
    // codes share one text.
    EXPECT_TRUE(seen.insert(s).second) << s;
  }
  // The unnamed code -5000 must carry its own number in its text.
  char text[64];
  ASSERT_EQ(DAQmxGetErrorString(-5000, text, sizeof text), DAQMX_SUCCESS);
  EXPECT_NE(std::string(text).find("-5000"), std::string::npos);
}

}  // namespace
}  // namespace daqmx::testing
