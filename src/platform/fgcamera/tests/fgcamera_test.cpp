/*
 * Exercises the camera library against the simulated bus. Each fixture test starts from a reset
 * bus and an initialised module, with a stepped clock at 10 s. Time moves only through
 * SimBus::Step, so frame counts and stamps can be checked exactly. Separate tests cover timing and
 * stamps, trigger mode, running out of buffers, parameter and window rules, one-push white
 * balance, the real-time clock and module state.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "fg_camera.hpp"
#include "sim_bus.hpp"

namespace fgcamera {
namespace {

using std::chrono::milliseconds;

constexpr FgGuid kMono{0x00305314, 1};
constexpr FgGuid kColour{0x00305314, 2};

// Packs a cycle-time register the way the tests read it: seconds from bit 25, cycles from bit 12,
// offset in the low 12 bits.
std::uint32_t Register(std::uint32_t seconds, std::uint32_t cycles, std::uint32_t offset) {
  return seconds << 25 | cycles << 12 | offset;
}

// Least significant byte first; p[3] is widened before the shift by 24 so the value never lands on
// the sign bit of an int.
std::uint32_t LittleEndianWord(const std::uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint32_t BigEndianWord(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}

class FgCameraTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SimBus::Instance().Reset();
    // With a stepped clock, the bus stands still between the test's own Step calls.
    SimBus::Instance().UseSteppedClock(Register(10, 0, 0));
    ASSERT_EQ(FGInitModule(nullptr), kFgOk);
  }
  void TearDown() override { FGExitModule(); }

  void OpenAndStart(CFGCamera& camera, const FgGuid& guid, bool stamp) {
    ASSERT_EQ(camera.Connect(&guid), kFgOk);
    if (stamp) {
      ASSERT_EQ(camera.WriteRegister(kRegFrameInfo, kFrameInfoStampOn), kFgOk);
    }
    ASSERT_EQ(camera.OpenCapture(), kFgOk);
    ASSERT_EQ(camera.StartDevice(), kFgOk);
  }

  // Takes every ready frame, returning its first word read in the given byte order.
  std::vector<std::uint32_t> Drain(CFGCamera& camera, bool big_endian) {
    std::vector<std::uint32_t> words;
    FgFrame frame;
    // Every frame is given back, so its buffer can take a later frame; the loop stops at the first
    // status other than kFgOk.
    while (camera.GetFrame(&frame, 0) == kFgOk) {
      words.push_back(big_endian ? BigEndianWord(frame.data) : LittleEndianWord(frame.data));
      EXPECT_EQ(camera.PutFrame(&frame), kFgOk);
    }
    return words;
  }
};

TEST(BusClockTest, RegisterFieldsAndTheSecondsWrap) {
  // Round trip with the largest seconds, cycle and offset values the tests use.
  EXPECT_EQ(BusClock::ToRegister(BusClock::FromRegister(Register(127, 7999, 3071))),
            Register(127, 7999, 3071));
  BusClock clock;
  // 4000 cycles of 125 us is half a second, so 500 ms later the seconds field wraps from 127 to 0,
  // and one cycle later the cycle field reads 1.
  clock.UseStepped(Register(127, 4000, 0));
  clock.Step(milliseconds(500));
  EXPECT_EQ(clock.RegisterAt(clock.NowNs()), Register(0, 0, 0));
  clock.Step(std::chrono::microseconds(125));
  EXPECT_EQ(clock.RegisterAt(clock.NowNs()), Register(0, 1, 0));
}

TEST_F(FgCameraTest, FreeRunProducesFramesAtThePacketRateStampedWithTheBusTime) {
  CFGCamera camera;
  ASSERT_EQ(camera.Connect(&kMono), kFgOk);
  ASSERT_EQ(camera.SetParameter(kParamPacketSize, 1152), kFgOk);  // 640 x 480 at 30 fps
  ASSERT_EQ(camera.WriteRegister(kRegFrameInfo, kFrameInfoStampOn), kFgOk);
  ASSERT_EQ(camera.OpenCapture(), kFgOk);
  ASSERT_EQ(camera.StartDevice(), kFgOk);
  std::vector<std::uint32_t> stamps;
  // 100 steps of 10 ms make one second, which at 33.3 ms a frame yields 30 frames. Frame k is
  // stamped (k + 1) / 30 s after the start, within one tick.
  for (int i = 0; i < 100; ++i) {
    SimBus::Instance().Step(milliseconds(10));
    for (auto w : Drain(camera, false)) stamps.push_back(w);
  }
  ASSERT_EQ(stamps.size(), 30u);
  for (std::size_t k = 0; k < stamps.size(); ++k) {
    const double expected_ticks = (k + 1) * (BusClock::kTicksPerSecond / 30.0);
    const double ticks =
        BusClock::FromRegister(stamps[k]) - BusClock::FromRegister(Register(10, 0, 0));
    EXPECT_NEAR(ticks, expected_ticks, 1.0) << k;
  }
  EXPECT_EQ(SimBus::Instance().Snapshot(kMono)->frames_dropped, 0u);
}

TEST_F(FgCameraTest, StampOnlyWhenEnabledAndBigEndianFromNewerFirmware) {
  CFGCamera mono, colour;
  OpenAndStart(mono, kMono, false);
  OpenAndStart(colour, kColour, true);
  // 34 ms covers exactly one 33.3 ms frame on each camera.
  SimBus::Instance().Step(milliseconds(34));
  const auto mono_words = Drain(mono, false);
  const auto colour_words = Drain(colour, true);
  ASSERT_EQ(mono_words.size(), 1u);
  ASSERT_EQ(colour_words.size(), 1u);
  EXPECT_EQ(mono_words[0], 0x03020100u);  // plain pixel pattern of frame 0
  // The colour camera's stamp is read big-endian and lands one frame period after the start.
  const auto ticks =
      BusClock::FromRegister(colour_words[0]) - BusClock::FromRegister(Register(10, 0, 0));
  EXPECT_NEAR(static_cast<double>(ticks), BusClock::kTicksPerSecond / 30.0, 1.0);
}

TEST_F(FgCameraTest, TriggerModeDeliversOneFramePerPulseOnly) {
  CFGCamera camera;
  ASSERT_EQ(camera.Connect(&kMono), kFgOk);
  ASSERT_EQ(camera.SetParameter(kParamTrigger, kTriggerOn | kTriggerPolarityHigh), kFgOk);
  OpenAndStart(camera, kMono, true);
  // In trigger mode no free-run frames appear, however long the step.
  SimBus::Instance().Step(milliseconds(500));
  EXPECT_TRUE(Drain(camera, false).empty());
  SimBus::Instance().Trigger(kMono);
  const auto words = Drain(camera, false);
  ASSERT_EQ(words.size(), 1u);
  // The stepped clock does not move between the pulse and this read, so the stamp equals the
  // current cycle time.
  EXPECT_EQ(words[0], SimBus::Instance().CycleTime());
}

TEST_F(FgCameraTest, FullBuffersDropFramesUntilOneIsGivenBack) {
  CFGCamera camera;
  OpenAndStart(camera, kMono, true);
  SimBus::Instance().Step(milliseconds(1000));  // 30 frames, 8 buffers
  auto snapshot = *SimBus::Instance().Snapshot(kMono);
  // The first 8 frames fill every buffer, and the other 22 find none free.
  EXPECT_EQ(snapshot.frames_ready, 8u);
  EXPECT_EQ(snapshot.frames_dropped, 22u);
  FgFrame frame;
  ASSERT_EQ(camera.GetFrame(&frame, 0), kFgOk);
  FgFrame forged = frame;
  // An index that is not a held buffer is refused.
  forged.buffer = 99;
  EXPECT_EQ(camera.PutFrame(&forged), kFgBadArgument);
  ASSERT_EQ(camera.PutFrame(&frame), kFgOk);
  EXPECT_EQ(camera.PutFrame(&frame), kFgBadArgument);  // already given back
  // The returned buffer takes the next frame, so ready climbs back to 8 with no new drop.
  SimBus::Instance().Step(milliseconds(34));
  snapshot = *SimBus::Instance().Snapshot(kMono);
  EXPECT_EQ(snapshot.frames_ready, 8u);
  EXPECT_EQ(snapshot.frames_dropped, 22u);
}

TEST_F(FgCameraTest, ParametersAreCheckedAndKeptOnRefusal) {
  CFGCamera camera;
  ASSERT_EQ(camera.Connect(&kColour), kFgOk);
  struct Case {
    std::uint16_t which;
    std::uint32_t value;
    FgResult result;
    std::uint32_t stored;
  } cases[] = {
      {kParamGain, 681, kFgOutOfRange, 100},
      {kParamGain, kValueAuto, kFgOk, kValueAuto},
      {kParamBrightness, kValueAuto, kFgOutOfRange, 16},
      {kParamPacketSize, 1267, kFgOk, 1268},
      {kParamPacketSize, 9000, kFgOk, kMaxPacketSize},
      {kParamPacketSize, 0, kFgOutOfRange, kMaxPacketSize},
      {kParamImageFormat, 0x70001, kFgOk, 0x70001},
      {kParamImageFormat, 0x50000, kFgOutOfRange, 0x70001},
      {kParamTrigger, 0x1, kFgOutOfRange, kTriggerPolarityHigh},
  };
  // Each case reads the stored value back, so a refusal shows the previous value kept: 1267 rounds
  // up to 1268, 9000 clamps to the maximum, and 0 leaves that maximum in place.
  for (const Case& c : cases) {
    EXPECT_EQ(camera.SetParameter(c.which, c.value), c.result) << c.which;
    std::uint32_t v = 0;
    ASSERT_EQ(camera.GetParameter(c.which, &v), kFgOk);
    EXPECT_EQ(v, c.stored) << c.which;
  }
  EXPECT_EQ(camera.SetParameter(kParamBusCycleTime, 0), kFgNotSupported);
  EXPECT_EQ(camera.WriteRegister(kRegFirmware, 1), kFgNotSupported);
}

TEST_F(FgCameraTest, WindowIsCheckedAtOpenAndFixedWhileRunning) {
  CFGCamera camera;
  ASSERT_EQ(camera.Connect(&kMono), kFgOk);
  // Position 160 plus the full sensor width runs past the sensor, which only OpenCapture detects.
  ASSERT_EQ(camera.SetParameter(kParamXPosition, 160), kFgOk);
  EXPECT_EQ(camera.OpenCapture(), kFgBadWindow);
  ASSERT_EQ(camera.SetParameter(kParamXSize, 320), kFgOk);
  ASSERT_EQ(camera.OpenCapture(), kFgOk);
  ASSERT_EQ(camera.StartDevice(), kFgOk);
  // Window and packet size are fixed while started but gain is not, and the capture cannot close
  // until the device stops.
  EXPECT_EQ(camera.SetParameter(kParamXSize, 160), kFgBusy);
  EXPECT_EQ(camera.SetParameter(kParamPacketSize, 96), kFgBusy);
  EXPECT_EQ(camera.CloseCapture(), kFgBusy);
  EXPECT_EQ(camera.SetParameter(kParamGain, 50), kFgOk);
  ASSERT_EQ(camera.StopDevice(), kFgOk);
  EXPECT_EQ(camera.CloseCapture(), kFgOk);
}

TEST_F(FgCameraTest, WhiteBalanceOnePushSettlesAfterItsDuration) {
  CFGCamera camera;
  ASSERT_EQ(camera.Connect(&kColour), kFgOk);
  ASSERT_EQ(camera.SetParameter(kParamWhiteBalanceVR, kValueOnePush), kFgOk);
  std::uint32_t v = 0;
  ASSERT_EQ(camera.GetParameter(kParamWhiteBalanceVR, &v), kFgOk);
  EXPECT_EQ(v, kValueOnePush);
  // 25 ms is past the default 20 ms one-push duration, which runs on the steady clock, not the bus
  // clock.
  std::this_thread::sleep_for(milliseconds(25));
  ASSERT_EQ(camera.GetParameter(kParamWhiteBalanceVR, &v), kFgOk);
  EXPECT_EQ(v, kOnePushResultVR);
}

TEST_F(FgCameraTest, RealTimeClockRunsOnItsOwnAndGetFrameWaits) {
  // Starts one cycle before the seconds field wraps. 160 × 120 pixels at 2400 a packet is 8
  // cycles, 1 ms a frame.
  SimBus::Instance().UseRealTimeClock(Register(127, 7999, 0));
  CFGCamera camera;
  ASSERT_EQ(camera.Connect(&kMono), kFgOk);
  ASSERT_EQ(camera.SetParameter(kParamXSize, 160), kFgOk);
  ASSERT_EQ(camera.SetParameter(kParamYSize, 120), kFgOk);
  ASSERT_EQ(camera.SetParameter(kParamPacketSize, 2400), kFgOk);  // 1000 fps
  OpenAndStart(camera, kMono, true);
  FgFrame frame;
  ASSERT_EQ(camera.GetFrame(&frame, 1000), kFgOk);
  EXPECT_EQ(frame.length, 160u * 120);
  EXPECT_EQ(camera.PutFrame(&frame), kFgOk);
  std::this_thread::sleep_for(milliseconds(2));
  // After the sleep the real-time clock has passed the wrap, so the seconds field reads below 127.
  EXPECT_LT(SimBus::Instance().CycleTime() >> 25, 127u);  // wrapped past 128 s
}

TEST_F(FgCameraTest, ModuleStateAndNodeList) {
  FgNodeInfo nodes[8];
  std::uint32_t copied = 0;
  // The list copies at most the requested count and reports how many it copied.
  ASSERT_EQ(FGGetNodeList(nodes, 1, &copied), kFgOk);
  EXPECT_EQ(copied, 1u);
  EXPECT_EQ(nodes[0].guid, kMono);
  ASSERT_EQ(FGGetNodeList(nodes, 8, &copied), kFgOk);
  EXPECT_EQ(copied, 2u);
  EXPECT_EQ(FGInitModule(nullptr), kFgAlreadyInitialised);

  CFGCamera camera;
  const FgGuid absent{1, 1};
  EXPECT_EQ(camera.Connect(&absent), kFgNoSuchNode);
  EXPECT_EQ(camera.OpenCapture(), kFgNotConnected);
  ASSERT_EQ(camera.Connect(&kMono), kFgOk);
  char name[8];
  ASSERT_EQ(camera.GetDeviceName(name, sizeof name), kFgOk);
  // The device name is cut to fit the 8-byte buffer with its terminator.
  EXPECT_STREQ(name, "VC-1394");
  FGExitModule();
  // After module exit, even an already connected camera reports the module state first.
  EXPECT_EQ(camera.OpenCapture(), kFgNotInitialised);
  EXPECT_EQ(FGGetNodeList(nodes, 8, &copied), kFgNotInitialised);
}

}  // namespace
}  // namespace fgcamera
