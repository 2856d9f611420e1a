/*
 * Tests the Vistel driver's settings calls against the simulated bus of the DriverTest fixture:
 * camera setup from its name, the mode table and window placement, frame rate to packet size,
 * feature writes, reads and ranges, display text and dialogs. Each test calls Init and opens a
 * camera before using it. Values the driver writes are read back from the simulated camera through
 * Parameter and Snapshot, and the host-visible block through Block. Tests that change the
 * simulated cameras call UseCameras before opening the camera they affect.
 */
#include <cmath>
#include <cstring>
#include <limits>

#include "driver_fixture.hpp"
#include "fg_camera.hpp"

namespace vistel {
namespace {

using namespace fgcamera;

// Fetches the settings block in the constructor and frees it in the destructor, so each
// Block(n)->field expression reads a fresh block that shows the driver's state at that moment and
// is released at the end of the full expression.
struct Block {
  VtVideoSettings* block = nullptr;
  explicit Block(std::int32_t camera) { EXPECT_EQ(VtGetVideoSettings(camera, &block), VT_OK); }
  ~Block() { VtFreeVideoSettings(block); }
  const VtVideoSettings* operator->() const { return block; }
};

// Camera 1 is the monochrome camera and gets the 1072-byte block with palette; camera 2 is the
// colour camera and gets the 48-byte block without palette.
TEST_F(DriverTest, InitCameraSetsUpTheCameraFromItsName) {
  Init();
  char name[16];
  ASSERT_EQ(VtInitCamera(1, name), VT_OK);
  ASSERT_EQ(VtInitCamera(2, name), VT_OK);
  for (const FgGuid& guid : {kMonoGuid, kColourGuid}) {
    EXPECT_EQ(Parameter(guid, kParamDmaMode), 2u);
    EXPECT_EQ(Snapshot(guid).registers.at(kRegFrameInfo), 0x2000000u);
  }
  EXPECT_EQ(Parameter(kMonoGuid, kParamImageFormat), 0x70000u);
  EXPECT_EQ(Parameter(kColourGuid, kParamImageFormat), 0x70001u);
  EXPECT_EQ(Block(1)->block_size, 1072u);
  EXPECT_EQ(Block(2)->block_size, 48u);
}

// After camera 2 is closed, the colour GUID is registered again under a name with no colour
// letter; reopening it must still give the colour image format and the 48-byte block.
TEST_F(DriverTest, ANameWithoutAColourLetterKeepsTheFlag) {
  Init();
  Open(2);
  ASSERT_EQ(VtCloseCamera(2), VT_OK);
  UseCameras({SimBus::DefaultCameras()[0], {kColourGuid, "VC-1394", 0x10200}});
  Open(2);
  EXPECT_EQ(Parameter(kColourGuid, kParamImageFormat), 0x70001u);
  EXPECT_EQ(Block(2)->block_size, 48u);
}

// The driver reports all VT_MODE_COUNT (59) modes, and the last one is 160 wide at 130 fps.
TEST_F(DriverTest, ModeTableAndWindows) {
  Init();
  Open(1);
  std::int32_t count = 0;
  VtVideoMode modes[VT_MODE_COUNT];
  ASSERT_EQ(VtEnumCameraModes(1, &count, modes), VT_OK);
  EXPECT_EQ(count, 59);
  EXPECT_EQ(modes[58].width, 160);
  EXPECT_EQ(modes[58].frame_rate, 130.0f);

  struct Case {
    std::int32_t width, height;
    std::uint32_t x, y;
  } cases[] = {{320, 240, 160, 120},
               {640, 120, 0, 180},
               {160, 120, 240, 180},
               {640, 240, 0, 120},
               {640, 480, 0, 0}};
  // Each window is centred in the 640 x 480 sensor: 320 x 240 gives x = (640 - 320) / 2 = 160 and
  // y = (480 - 240) / 2 = 120.
  for (const Case& c : cases) {
    ASSERT_EQ(VtSetCameraMode(1, 3, c.width, c.height, 0), VT_OK);
    const auto p = Snapshot(kMonoGuid).parameters;
    EXPECT_EQ(p.at(kParamXSize), static_cast<std::uint32_t>(c.width));
    EXPECT_EQ(p.at(kParamYSize), static_cast<std::uint32_t>(c.height));
    EXPECT_EQ(p.at(kParamXPosition), c.x);
    EXPECT_EQ(p.at(kParamYPosition), c.y);
    EXPECT_EQ(Block(1)->header.width, c.width);
  }
}

// Mode 9 with 320 x 120 is not in the table, yet the call returns VT_OK and leaves both the camera
// parameters and the block from the 320 x 240 mode unchanged.
TEST_F(DriverTest, ASizeOutsideTheTableChangesNothing) {
  Init();
  OpenWithMode(1, 320, 240, 30);
  const auto before = Snapshot(kMonoGuid).parameters;
  EXPECT_EQ(VtSetCameraMode(1, 9, 320, 120, 0), VT_OK);
  EXPECT_EQ(Snapshot(kMonoGuid).parameters, before);
  EXPECT_EQ(Block(1)->header.width, 320);
  EXPECT_EQ(Block(1)->header.height, -240);
  // The block keeps the negative, top-down height, and size_image stays at 320 x 240 = 76800
  // bytes.
  EXPECT_EQ(Block(1)->header.size_image, 320u * 240);
}

// A 640 x 480 frame is 307200 bytes. The packet is rate x 307200 / 8000, rounded up: 30 fps gives
// 1152, and 25.5 fps gives 979.2, so 980, which returns 980 x 8000 / 307200 ≈ 25.52 fps. For 200
// fps the packet of 7680 is capped at 4096, which gives about 106.67 fps. With a trigger, 1152 x
// 1.1 = 1267.2 becomes 1268.
TEST_F(DriverTest, FrameRateSetsThePacketSizeAndReturnsTheAchievedRate) {
  struct Case {
    std::int32_t trigger;
    float asked;
    std::uint32_t packet;
    float returned;
  } cases[] = {
      {0, 30.0f, 1152, 30.0f},
      {0, 25.5f, 980, static_cast<float>(980 * 8000.0 / 307200)},
      {0, 200.0f, 4096, static_cast<float>(4096 * 8000.0 / 307200)},  // camera's largest packet
      {1, 30.0f, 1268, 30.0f},  // trigger mode: 10 % headroom, rate kept as asked
  };
  Init();
  Open(1);
  ASSERT_EQ(VtSetCameraMode(1, 0, 640, 480, 0), VT_OK);
  for (const Case& c : cases) {
    // The trigger mode takes no camera, so it is set before every case to keep the cases
    // independent of their order.
    ASSERT_EQ(VtSetTrigger(c.trigger), VT_OK);
    float rate = c.asked;
    ASSERT_EQ(VtSetCameraFrameRate(1, &rate), VT_OK);
    EXPECT_EQ(Parameter(kMonoGuid, kParamPacketSize), c.packet) << c.asked;
    EXPECT_FLOAT_EQ(rate, c.returned) << c.asked;
    EXPECT_FLOAT_EQ(Block(1)->frame_rate, c.returned) << c.asked;
  }
}

// At 70 fps the period is 14285.7 µs, and (14285.7 - 24) / 20 = 713.08 truncates to 713. Once the
// shutter is automatic, neither a slower nor a faster rate writes a manual value.
TEST_F(DriverTest, FrameRateClampsAManualShutterToTheFramePeriod) {
  Init();
  OpenWithMode(1, 640, 480, 30);
  EXPECT_EQ(Parameter(kMonoGuid, kParamShutter), 800u);  // fits 33 ms
  float rate = 70;
  ASSERT_EQ(VtSetCameraFrameRate(1, &rate), VT_OK);
  EXPECT_EQ(Parameter(kMonoGuid, kParamShutter), 713u);  // (1e6 / 70 - 24) / 20
  ASSERT_EQ(VtSetCameraFeatureProps(1, VT_SHUTTER, VT_KIND_AUTO_SWITCH, 1, 0), VT_OK);
  rate = 10;
  ASSERT_EQ(VtSetCameraFrameRate(1, &rate), VT_OK);
  rate = 70;
  ASSERT_EQ(VtSetCameraFrameRate(1, &rate), VT_OK);
  EXPECT_EQ(Parameter(kMonoGuid, kParamShutter), kValueAuto);
}

// Camera 2 refuses a frame rate until a mode is chosen. After that, 0, negative, NaN and infinite
// rates are refused and leave the parameters and the block's 30 fps untouched.
TEST_F(DriverTest, UnusableFrameRatesAreRefusedAndChangeNothing) {
  Init();
  Open(2);
  float rate = 30;
  EXPECT_EQ(VtSetCameraFrameRate(2, &rate), VT_UNSUPPORTED);  // no mode chosen yet
  ASSERT_EQ(VtSetCameraMode(2, 0, 640, 480, 0), VT_OK);
  ASSERT_EQ(VtSetCameraFrameRate(2, &rate), VT_OK);
  const auto before = Snapshot(kColourGuid).parameters;
  for (const float bad : {0.0f, -5.0f, std::numeric_limits<float>::quiet_NaN(),
                          std::numeric_limits<float>::infinity()}) {
    rate = bad;
    EXPECT_EQ(VtSetCameraFrameRate(2, &rate), VT_UNSUPPORTED) << bad;
    EXPECT_EQ(Snapshot(kColourGuid).parameters, before) << bad;
    EXPECT_EQ(Block(2)->frame_rate, 30.0f) << bad;
  }
}

TEST_F(DriverTest, FeatureSettingsReachTheCameraParameters) {
  struct Case {
    std::int32_t feature, kind, flag;
    double value;
    std::uint16_t parameter;
    std::uint32_t expected;
  } cases[] = {
      {VT_SHUTTER, VT_KIND_MANUAL, 0, 300, kParamShutter, 300},
      {VT_SHUTTER, VT_KIND_MANUAL, 0, 0.03, kParamShutter, 0},
      {VT_SHUTTER, VT_KIND_MANUAL, 0, -5, kParamShutter, 0},
      {VT_SHUTTER, VT_KIND_AUTO_SWITCH, 1, 0, kParamShutter, kValueAuto},
      {VT_SHUTTER, VT_KIND_AUTO_SWITCH, 0, 0, kParamShutter, 1665},  // longest at 30 fps
      {VT_SHUTTER, VT_KIND_ONE_SHOT, 0, 9, kParamShutter, 1665},
      {VT_BRIGHTNESS, VT_KIND_MANUAL, 0, 40, kParamBrightness, 40},
      {VT_BRIGHTNESS, VT_KIND_AUTO_SWITCH, 1, 0, kParamBrightness, 40},
      {VT_GAIN, VT_KIND_MANUAL, 0, 200, kParamGain, 200},
      {VT_GAIN, VT_KIND_AUTO_SWITCH, 1, 0, kParamGain, kValueAuto},
      {VT_GAIN, VT_KIND_AUTO_SWITCH, 0, 0, kParamGain, 100},
      {VT_GAIN, VT_KIND_MANUAL, 0, 5000, kParamGain, 100},  // camera refuses, value kept
      {VT_WHITE_BALANCE, VT_KIND_MANUAL, 0, 300, kParamWhiteBalanceVR, 300},
      {VT_WHITE_BALANCE, VT_KIND_AUTO_SWITCH, 1, 0, kParamWhiteBalanceVR, kValueAuto},
      {VT_WHITE_BALANCE, VT_KIND_AUTO_SWITCH, 0, 0, kParamWhiteBalanceVR, 50},
      {VT_WHITE_BALANCE, VT_KIND_ONE_SHOT, 0, 0, kParamWhiteBalanceVR, kValueOnePush},
      {VT_WHITE_BALANCE, 8, 0, 0, kParamWhiteBalanceVR, kValueOnePush},
  };
  Init();
  OpenWithMode(2, 640, 480, 30);
  for (const Case& c : cases) {
    ASSERT_EQ(VtSetCameraFeatureProps(2, c.feature, c.kind, c.flag, c.value), VT_OK);
    EXPECT_EQ(Parameter(kColourGuid, c.parameter), c.expected)
        << c.feature << " kind " << c.kind << " value " << c.value;
  }
  // Feature 4 lies past VT_WHITE_BALANCE and is refused.
  EXPECT_EQ(VtSetCameraFeatureProps(2, 4, VT_KIND_MANUAL, 0, 1), VT_UNSUPPORTED);
}

// The write of 300 lands in both components. The write of 2000 is not taken by the UB component,
// so VR also keeps 300.
TEST_F(DriverTest, WhiteBalanceGoesToTheSecondComponentOnlyWhenTheFirstTakesIt) {
  Init();
  Open(2);
  ASSERT_EQ(VtSetCameraFeatureProps(2, VT_WHITE_BALANCE, VT_KIND_MANUAL, 0, 300), VT_OK);
  ASSERT_EQ(VtSetCameraFeatureProps(2, VT_WHITE_BALANCE, VT_KIND_MANUAL, 0, 2000), VT_OK);
  EXPECT_EQ(Parameter(kColourGuid, kParamWhiteBalanceUB), 300u);
  EXPECT_EQ(Parameter(kColourGuid, kParamWhiteBalanceVR), 300u);
}

// The block is prefilled with 9 so a refused read can be seen to leave automatic and value
// untouched. Automatic gain reads as automatic = 1 with value -2, and the 30 fps mode leaves the
// shutter at 800.
TEST_F(DriverTest, FeatureReadsFollowTheRequestBits) {
  Init();
  OpenWithMode(2, 640, 480, 30);
  ASSERT_EQ(VtSetCameraFeatureProps(2, VT_GAIN, VT_KIND_AUTO_SWITCH, 1, 0), VT_OK);
  struct Case {
    std::int32_t feature;
    std::uint8_t request;
    std::int32_t result;
    std::uint8_t automatic;
    double value;
  } cases[] = {
      {VT_GAIN, VT_REQUEST_AUTO, VT_OK, 1, -2},
      {VT_SHUTTER, VT_REQUEST_VALUE, VT_OK, 0, 800},
      {VT_BRIGHTNESS, VT_REQUEST_VALUE, VT_OK, 0, 16},
      {VT_BRIGHTNESS, VT_REQUEST_AUTO, VT_UNSUPPORTED, 9, 9},
      {VT_GAIN, 0, VT_UNSUPPORTED, 9, 9},
      {VT_SHUTTER, 4, VT_UNSUPPORTED, 9, 9},
      {VT_WHITE_BALANCE, 0, VT_UNSUPPORTED, 9, 9},
      {7, VT_REQUEST_VALUE, VT_UNSUPPORTED, 9, 9},
  };
  for (const Case& c : cases) {
    // The fields are request, automatic = 9, reserved zeroed, and value = 9.
    VtFeatureProps props{c.request, 9, {}, 9};
    EXPECT_EQ(VtGetCameraFeatureProps(2, c.feature, &props), c.result) << c.feature;
    EXPECT_EQ(props.automatic, c.automatic) << c.feature;
    EXPECT_EQ(props.value, c.value) << c.feature;
  }
}

// Reading the value after a one-shot gives the UB result, while the VR parameter already holds its
// own one-push result.
TEST_F(DriverTest, WhiteBalanceReadWaitsForTheOneShotToFinish) {
  Init();
  Open(2);
  ASSERT_EQ(VtSetCameraFeatureProps(2, VT_WHITE_BALANCE, VT_KIND_ONE_SHOT, 0, 0), VT_OK);
  VtFeatureProps props{VT_REQUEST_VALUE, 0, {}, 0};
  ASSERT_EQ(VtGetCameraFeatureProps(2, VT_WHITE_BALANCE, &props), VT_OK);
  EXPECT_EQ(props.value, kOnePushResultUB);
  EXPECT_EQ(Parameter(kColourGuid, kParamWhiteBalanceVR), kOnePushResultVR);
}

// A camera whose one-shot never ends used to hang the caller for good.
TEST_F(DriverTest, AOneShotThatNeverEndsIsReportedAsStillRunning) {
  // The second default camera (camera 2) gets an hour-long one-push. The read still returns VT_OK,
  // with the value -3, which the display text shows as "Oneshot".
  auto cameras = SimBus::DefaultCameras();
  cameras[1].one_push_duration = std::chrono::hours(1);
  UseCameras(cameras);
  Init();
  Open(2);
  ASSERT_EQ(VtSetCameraFeatureProps(2, VT_WHITE_BALANCE, VT_KIND_ONE_SHOT, 0, 0), VT_OK);
  VtFeatureProps props{VT_REQUEST_VALUE, 0, {}, 0};
  ASSERT_EQ(VtGetCameraFeatureProps(2, VT_WHITE_BALANCE, &props), VT_OK);
  EXPECT_EQ(props.value, -3);
  char text[VT_DISPLAY_TEXT_SIZE];
  ASSERT_EQ(VtGetDisplayValue(2, VT_WHITE_BALANCE, props.value, text), VT_OK);
  EXPECT_STREQ(text, "Oneshot");
}

// Kind is a bit set of the set kinds: shutter 3 is automatic and manual, brightness 2 is manual
// only, white balance 7 is all three. The shutter maximum depends on the frame rate and is
// fractional, hence EXPECT_NEAR.
TEST_F(DriverTest, FeatureRangesComeFromTheCameraAndTheFrameRate) {
  Init();
  OpenWithMode(1, 640, 480, 30);
  struct Case {
    std::int32_t feature, kind;
    double minimum, maximum;
  } cases[] = {
      {VT_SHUTTER, 3, 0, (1000000.0 / 30 - 24) / 20},
      {VT_BRIGHTNESS, 2, 0, 255},
      {VT_GAIN, 3, 0, 680},
      {VT_WHITE_BALANCE, 7, 0, 1023},
  };
  for (const Case& c : cases) {
    std::int32_t kind = 0;
    double lo = -1, hi = -1;
    ASSERT_EQ(VtGetCameraFeaturePropsAvail(1, c.feature, &kind, &lo, &hi), VT_OK);
    EXPECT_EQ(kind, c.kind) << c.feature;
    EXPECT_EQ(lo, c.minimum) << c.feature;
    EXPECT_NEAR(hi, c.maximum, 1e-3) << c.feature;
  }
  std::int32_t kind = 0;
  double lo, hi;
  EXPECT_EQ(VtGetCameraFeaturePropsAvail(1, 4, &kind, &lo, &hi), VT_UNSUPPORTED);
}

// The buffer is filled with 0x5A so that bytes past the text can be checked. A shutter of 100 is
// 100 x 20 + 24 = 2024 µs, shown as "2.02 ms": 7 characters and a zero, so the bytes from index 8
// onwards must be untouched.
TEST_F(DriverTest, DisplayValueWritesTheTextAndNothingBeyond) {
  Init();
  Open(1);
  char text[40];
  std::memset(text, 0x5A, sizeof text);
  ASSERT_EQ(VtGetDisplayValue(1, VT_SHUTTER, 100, text), VT_OK);
  EXPECT_STREQ(text, "2.02 ms");
  for (std::size_t i = 8; i < sizeof text; ++i) ASSERT_EQ(text[i], 0x5A) << i;
  std::memset(text, 0x5A, sizeof text);
  // A huge value is still cut below VT_DISPLAY_TEXT_SIZE, and nothing is written past those 32
  // bytes.
  ASSERT_EQ(VtGetDisplayValue(1, VT_SHUTTER, 1e300, text), VT_OK);
  EXPECT_LT(std::strlen(text), static_cast<std::size_t>(VT_DISPLAY_TEXT_SIZE));
  for (std::size_t i = VT_DISPLAY_TEXT_SIZE; i < sizeof text; ++i) ASSERT_EQ(text[i], 0x5A);
  std::memset(text, 0x5A, sizeof text);
  // An unknown feature writes nothing into text.
  EXPECT_EQ(VtGetDisplayValue(1, 4, 1, text), VT_UNSUPPORTED);
  EXPECT_EQ(text[0], 0x5A);
}

// No dialogs are listed, even with a null names buffer, but showing one still checks that the
// camera is open: camera 2 was never opened.
TEST_F(DriverTest, NoDialogsButTheChecksRun) {
  Init();
  Open(1);
  std::int32_t count = 5;
  EXPECT_EQ(VtEnumShowDialogs(1, &count, nullptr), VT_OK);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(VtShowCameraDialog(1, 0, 0), VT_OK);
  EXPECT_EQ(VtShowCameraDialog(2, 0, 0), VT_CAMERA_NOT_OPEN);
}

}  // namespace
}  // namespace vistel
