#include <cstring>
#include <vector>

#include "driver_fixture.hpp"
#include "fg_camera.hpp"

namespace vistel {
namespace {

using namespace std::chrono_literals;
using fgcamera::SimBus;

constexpr std::uint8_t kUntouched = 0xA5;
constexpr double kFramePeriod = 1.0 / 30;

// Frame k of a run carries pixel bytes (i + k) mod 256 after its stamp word.
int FrameNumber(const std::vector<std::uint8_t>& image) { return (image[4] - 4) & 0xFF; }

class CaptureTest : public DriverTest {
 protected:
  std::vector<std::uint8_t> image_ = std::vector<std::uint8_t>(640 * 480 + 64, kUntouched);

  double Capture(std::int32_t camera) {
    double time = 12345;
    EXPECT_EQ(VtCaptureFrame(camera, 0, image_.data(), &time), VT_OK);
    return time;
  }
  bool Untouched() const {
    for (const std::uint8_t b : image_) {
      if (b != kUntouched) return false;
    }
    return true;
  }
  // Host time at which frame k of a run started at host time 1000 s was complete.
  double FrameHostTime(int k) const { return host_.start_seconds + (k + 1) * kFramePeriod; }
};

TEST_F(CaptureTest, FreeRunTimesFollowTheHostClockAcrossTheSecondsWrap) {
  bus_start_ = CycleTime(127, 0, 0);
  Init();
  OpenWithMode(1, 640, 480, 30);
  ASSERT_EQ(VtStartCamera(1), VT_OK);
  std::vector<int> frames;
  while (host_.elapsed_ns < 2'100'000'000) {
    Step(12ms);
    const double time = Capture(1);
    if (time == -1) continue;
    const int k = FrameNumber(image_);
    frames.push_back(k);
    EXPECT_NEAR(time, FrameHostTime(k), 0.001) << "frame " << k;
    EXPECT_EQ(image_[640 * 480 - 1], static_cast<std::uint8_t>(640 * 480 - 1 + k));
    EXPECT_EQ(image_[640 * 480], kUntouched);
  }
  ASSERT_EQ(frames.size(), 63u);  // every frame, none lost, across 128 s -> 0 s
  for (std::size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(frames[i], static_cast<int>(i));
  EXPECT_LT(SimBus::Instance().CycleTime() >> 25, 2u);  // the seconds field did wrap
  EXPECT_EQ(Snapshot(kMonoGuid).frames_held, 0u);
}

TEST_F(CaptureTest, ByteSwappedStampsFromNewerFirmwareGiveTheSameTimes) {
  struct Case {
    std::uint32_t firmware;
    bool swapped;
  } cases[] = {{66306, false}, {66307, true}, {0x20000, true}};
  for (const Case& c : cases) {
    UseCameras({{kMonoGuid, "VC-1394 VGA-8bit C", c.firmware}});
    Init();
    OpenWithMode(1, 640, 480, 30);
    ASSERT_EQ(VtStartCamera(1), VT_OK);
    Step(40ms);
    const double time = Capture(1);
    EXPECT_NEAR(time, FrameHostTime(0), 0.001) << c.firmware;
    std::uint32_t stamp = 0;
    std::memcpy(&stamp, image_.data(), 4);
    const std::uint32_t expected = CycleTime(20, 266, 2047);  // 33.33 ms after 20 s
    EXPECT_EQ(stamp, c.swapped ? __builtin_bswap32(expected) : expected) << c.firmware;
    ASSERT_EQ(VtCloseDriver(), VT_OK);
  }
}

TEST_F(CaptureTest, AFrameTwoSecondsFromTheBusTimeGivesMinusOneAndNoCopy) {
  Init();
  OpenWithMode(1, 640, 480, 30);
  ASSERT_EQ(VtStartCamera(1), VT_OK);
  Step(2035ms);  // eight buffers hold frames 0..7, the first completed at 33 ms
  EXPECT_EQ(Capture(1), -1);
  EXPECT_TRUE(Untouched());
  EXPECT_EQ(Snapshot(kMonoGuid).frames_held, 0u);  // given back all the same
  EXPECT_EQ(Snapshot(kMonoGuid).frames_ready, 7u);
}

TEST_F(CaptureTest, AFrameJustUnderASecondOldIsStillTimed) {
  Init();
  OpenWithMode(1, 640, 480, 30);
  ASSERT_EQ(VtStartCamera(1), VT_OK);
  Step(1033ms);  // frame 0 is 999.7 ms old
  EXPECT_NEAR(Capture(1), FrameHostTime(0), 0.001);
  EXPECT_EQ(FrameNumber(image_), 0);
}

TEST_F(CaptureTest, MissingOrDamagedFramesGiveMinusOneAndNoCopy) {
  Init();
  OpenWithMode(1, 640, 480, 30);
  EXPECT_EQ(Capture(1), -1);  // not started
  ASSERT_EQ(VtStartCamera(1), VT_OK);
  EXPECT_EQ(Capture(1), -1);  // nothing produced yet
  SimBus::Instance().DamageNextFrame(kMonoGuid);
  Step(34ms);
  EXPECT_EQ(Capture(1), -1);
  EXPECT_TRUE(Untouched());
  EXPECT_EQ(Snapshot(kMonoGuid).frames_held, 0u);
  Step(34ms);
  EXPECT_NEAR(Capture(1), FrameHostTime(1), 0.001);
}

TEST_F(CaptureTest, ExternalTriggerKeepsTheOtherTriggerFields) {
  Init();
  ASSERT_EQ(VtSetTrigger(VT_TRIGGER_EXTERNAL), VT_OK);
  OpenWithMode(1, 640, 480, 30);
  ASSERT_EQ(VtStartCamera(1), VT_OK);
  EXPECT_EQ(Parameter(kMonoGuid, fgcamera::kParamTrigger),
            fgcamera::kTriggerOn | fgcamera::kTriggerPolarityHigh);
  Step(500ms);
  EXPECT_EQ(Capture(1), -1);
  SimBus::Instance().Trigger(kMonoGuid);
  Step(5ms);
  EXPECT_NEAR(Capture(1), host_.start_seconds + 0.5, 0.001);

  ASSERT_EQ(VtStopCamera(1), VT_OK);
  ASSERT_EQ(VtSetTrigger(0), VT_OK);
  ASSERT_EQ(VtStartCamera(1), VT_OK);
  EXPECT_EQ(Parameter(kMonoGuid, fgcamera::kParamTrigger), fgcamera::kTriggerPolarityHigh);
}

// A window change refused by a running camera used to let the next frame overrun the
// smaller image the host had sized for the new mode.
TEST_F(CaptureTest, CopyNeverExceedsTheChosenImageSize) {
  Init();
  OpenWithMode(1, 640, 480, 30);
  ASSERT_EQ(VtStartCamera(1), VT_OK);
  ASSERT_EQ(VtSetCameraMode(1, 0, 160, 120, 0), VT_OK);
  EXPECT_EQ(Parameter(kMonoGuid, fgcamera::kParamXSize), 640u);
  Step(34ms);
  EXPECT_NE(Capture(1), -1);
  EXPECT_NE(image_[160 * 120 - 1], kUntouched);
  EXPECT_EQ(image_[160 * 120], kUntouched);
}

}  // namespace
}  // namespace vistel
