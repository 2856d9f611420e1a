/*
 * Tests the exported C interface's state answers: each camera call before initialisation, with
 * numbers outside those enumerated, and on a closed camera, then the open, start, stop and close
 * sequence with every wrong-state code. Further tests cover null outputs, bounded name copies,
 * enumeration room, and that the shared library exposes the exports by plain name while an
 * internal C++ symbol stays hidden. CameraCalls is one table of lambdas reused by three tests, so
 * each entry takes only the camera number and the expected code comes from the test.
 */
#include <dlfcn.h>

#include <cstring>
#include <functional>

#include "driver_fixture.hpp"

namespace vistel {
namespace {

// name labels failures; run maps a camera number to the export's return code.
struct Call {
  const char* name;
  std::function<std::int32_t(std::int32_t camera)> run;
};

// Every export that takes a camera number, with valid room for its outputs.
std::vector<Call> CameraCalls() {
  return {
      {"VtEnumCameraModes",
       [](std::int32_t c) {
         std::int32_t n;
         VtVideoMode m[VT_MODE_COUNT];
         return VtEnumCameraModes(c, &n, m);
       }},
      {"VtCloseCamera", [](std::int32_t c) { return VtCloseCamera(c); }},
      {"VtSetCameraMode", [](std::int32_t c) { return VtSetCameraMode(c, 0, 640, 480, 0); }},
      {"VtSetCameraFrameRate",
       [](std::int32_t c) {
         float r = 30;
         return VtSetCameraFrameRate(c, &r);
       }},
      {"VtSetCameraFeatureProps",
       [](std::int32_t c) { return VtSetCameraFeatureProps(c, VT_GAIN, 2, 0, 10); }},
      {"VtGetCameraFeatureProps",
       [](std::int32_t c) {
         // Asks for the value only; the other fields are zeroed.
         VtFeatureProps p{VT_REQUEST_VALUE, 0, {}, 0};
         return VtGetCameraFeatureProps(c, VT_GAIN, &p);
       }},
      {"VtGetCameraFeaturePropsAvail",
       [](std::int32_t c) {
         std::int32_t k;
         double lo, hi;
         return VtGetCameraFeaturePropsAvail(c, VT_GAIN, &k, &lo, &hi);
       }},
      {"VtGetDisplayValue",
       [](std::int32_t c) {
         char t[VT_DISPLAY_TEXT_SIZE];
         return VtGetDisplayValue(c, VT_GAIN, 1, t);
       }},
      {"VtEnumShowDialogs",
       [](std::int32_t c) {
         std::int32_t n;
         return VtEnumShowDialogs(c, &n, nullptr);
       }},
      {"VtShowCameraDialog", [](std::int32_t c) { return VtShowCameraDialog(c, 0, 0); }},
      {"VtStartCamera", [](std::int32_t c) { return VtStartCamera(c); }},
      {"VtStopCamera", [](std::int32_t c) { return VtStopCamera(c); }},
      {"VtCaptureFrame",
       [](std::int32_t c) {
         // Static so the full 640 x 480 image is not placed on the lambda's stack.
         static std::uint8_t image[640 * 480];
         double t;
         return VtCaptureFrame(c, 0, image, &t);
       }},
      {"VtGetVideoSettings",
       [](std::int32_t c) {
         VtVideoSettings* b = nullptr;
         const std::int32_t r = VtGetVideoSettings(c, &b);
         VtFreeVideoSettings(b);
         return r;
       }},
  };
}

TEST_F(DriverTest, CallsBeforeInitialisationAnswerNotInitialised) {
  std::vector<Call> calls = CameraCalls();
  // Driver-level calls join the table only here; VtInitCamera stays out of the shared table
  // because on an enumerated, closed camera it would open it instead of answering not open.
  calls.push_back({"VtCloseDriver", [](std::int32_t) { return VtCloseDriver(); }});
  calls.push_back({"VtInitFuncs", [](std::int32_t) { return VtInitFuncs(0, &ReadHostClock); }});
  calls.push_back({"VtSetTrigger", [](std::int32_t) { return VtSetTrigger(1); }});
  calls.push_back({"VtEnumCameras", [](std::int32_t) {
                     std::int32_t n = 8, c[8];
                     return VtEnumCameras(&n, c);
                   }});
  calls.push_back({"VtInitCamera", [](std::int32_t c) {
                     char name[16];
                     return VtInitCamera(c, name);
                   }});
  for (const Call& call : calls) EXPECT_EQ(call.run(1), VT_NOT_INITIALISED) << call.name;

  // A null answer pointer is refused and, as the next call shows, leaves the driver uninitialised.
  EXPECT_EQ(VtInitDriver(nullptr), VT_UNSUPPORTED);
  EXPECT_EQ(VtCloseDriver(), VT_NOT_INITIALISED);  // a refused start leaves it closed
  char name[16];
  std::int32_t out = 0;
  // Calls that need no driver state succeed before initialisation.
  EXPECT_EQ(VtGetDriverName(name, &out), VT_OK);
  EXPECT_EQ(VtGetFormatName(1, name), VT_OK);
  EXPECT_EQ(VtFreeVideoSettings(nullptr), VT_OK);
  EXPECT_EQ(VtGetErrorMsg(0, name, sizeof name), VT_OK);
}

TEST_F(DriverTest, CameraNumbersOutsideTheCamerasFoundAnswerOutOfRange) {
  std::int32_t answer = 0;
  ASSERT_EQ(VtInitDriver(&answer), VT_OK);
  char name[16];
  EXPECT_EQ(VtInitCamera(1, name), VT_CAMERA_OUT_OF_RANGE);  // nothing enumerated yet
  std::int32_t count = 8, numbers[8];
  ASSERT_EQ(VtEnumCameras(&count, numbers), VT_OK);
  ASSERT_EQ(count, 2);
  // With two cameras found the valid numbers are 1 and 2, so zero, negative and larger numbers are
  // rejected by every call in the table.
  for (const std::int32_t camera : {0, -1, 3, 9}) {
    EXPECT_EQ(VtInitCamera(camera, name), VT_CAMERA_OUT_OF_RANGE) << camera;
    for (const Call& call : CameraCalls()) {
      EXPECT_EQ(call.run(camera), VT_CAMERA_OUT_OF_RANGE) << call.name << " " << camera;
    }
  }
}

TEST_F(DriverTest, CameraCallsOnAClosedCameraAnswerNotOpen) {
  Init();
  for (const Call& call : CameraCalls()) EXPECT_EQ(call.run(2), VT_CAMERA_NOT_OPEN) << call.name;
  // connected_once staying false shows that none of the refused calls reached the device.
  EXPECT_FALSE(Snapshot(kColourGuid).connected_once);
}

// Walks one camera through each lifecycle step and tries each call the current state forbids.
TEST_F(DriverTest, LifecycleWithEveryWrongStateCode) {
  Init();
  std::int32_t answer = 0;
  EXPECT_EQ(VtInitDriver(&answer), VT_ALREADY_INITIALISED);
  OpenWithMode(1, 640, 480, 30);
  char name[16];
  EXPECT_EQ(VtInitCamera(1, name), VT_CAMERA_ALREADY_OPEN);
  EXPECT_EQ(VtStopCamera(1), VT_CAMERA_NOT_RUNNING);
  ASSERT_EQ(VtStartCamera(1), VT_OK);
  EXPECT_TRUE(Snapshot(kMonoGuid).started);
  EXPECT_EQ(VtStartCamera(1), VT_CAMERA_ALREADY_RUNNING);
  ASSERT_EQ(VtStopCamera(1), VT_OK);
  EXPECT_FALSE(Snapshot(kMonoGuid).started);
  // Stopping also closes the capture, not only the stream.
  EXPECT_FALSE(Snapshot(kMonoGuid).capture_open);
  EXPECT_EQ(VtStopCamera(1), VT_CAMERA_NOT_RUNNING);
  ASSERT_EQ(VtCloseCamera(1), VT_OK);
  EXPECT_EQ(VtCloseCamera(1), VT_CAMERA_NOT_OPEN);
  EXPECT_EQ(VtStartCamera(1), VT_CAMERA_NOT_OPEN);
  Open(1);  // reopening a closed camera reconnects it
  ASSERT_EQ(VtStartCamera(1), VT_OK);
  // Closing the driver stops a running camera.
  ASSERT_EQ(VtCloseDriver(), VT_OK);
  EXPECT_FALSE(Snapshot(kMonoGuid).started);
  EXPECT_EQ(VtCloseDriver(), VT_NOT_INITIALISED);
  EXPECT_EQ(VtStartCamera(1), VT_NOT_INITIALISED);

  ASSERT_EQ(VtInitDriver(&answer), VT_OK);  // slots start empty again
  // After re-initialisation the old camera numbers are unknown until enumeration runs again.
  EXPECT_EQ(VtStartCamera(1), VT_CAMERA_OUT_OF_RANGE);
  std::int32_t count = 8, numbers[8];
  ASSERT_EQ(VtEnumCameras(&count, numbers), VT_OK);
  EXPECT_EQ(VtStartCamera(1), VT_CAMERA_NOT_OPEN);
}

// Closing a running camera used to leave the device streaming into a capture nobody owns.
TEST_F(DriverTest, ClosingARunningCameraStopsItFirst) {
  Init();
  OpenWithMode(1, 640, 480, 30);
  ASSERT_EQ(VtStartCamera(1), VT_OK);
  ASSERT_EQ(VtCloseCamera(1), VT_OK);
  EXPECT_FALSE(Snapshot(kMonoGuid).started);
  EXPECT_FALSE(Snapshot(kMonoGuid).capture_open);
  Open(1);
  // A camera closed while running starts again after reopening, so its close left no capture
  // behind.
  EXPECT_EQ(VtStartCamera(1), VT_OK);
}

TEST_F(DriverTest, NameBuffersGetTheTextAndNothingBeyond) {
  struct Case {
    const char* what;
    std::function<std::int32_t(char*)> call;
    const char* text;
  } cases[] = {
      {"driver name",
       [](char* b) {
         std::int32_t out = 0;
         const std::int32_t r = VtGetDriverName(b, &out);
         EXPECT_EQ(out, 24);
         return r;
       },
       "VORTA-CAM"},
      {"camera name", [](char* b) { return VtInitCamera(1, b); }, "VORTA-CAM-01"},
      {"format name", [](char* b) { return VtGetFormatName(1, b); }, "Bayer"},
  };
  Init();
  for (const Case& c : cases) {
    char buffer[40];
    // Prefilled with 0x5A so any byte written past the text and its terminator shows up.
    std::memset(buffer, 0x5A, sizeof buffer);
    ASSERT_EQ(c.call(buffer), VT_OK) << c.what;
    // n counts the terminator, so the comparison also proves the text ends there.
    const std::size_t n = std::strlen(c.text) + 1;
    EXPECT_EQ(std::memcmp(buffer, c.text, n), 0) << c.what;
    for (std::size_t i = n; i < sizeof buffer; ++i) ASSERT_EQ(buffer[i], 0x5A) << c.what << i;
  }
  std::int32_t out = 0;
  char buffer[16];
  EXPECT_EQ(VtGetDriverName(nullptr, &out), VT_UNSUPPORTED);
  EXPECT_EQ(VtGetDriverName(buffer, nullptr), VT_UNSUPPORTED);
  EXPECT_EQ(VtGetFormatName(1, nullptr), VT_UNSUPPORTED);
  // A null name buffer refuses VtInitCamera before it connects, as the two checks after it
  // confirm.
  EXPECT_EQ(VtInitCamera(2, nullptr), VT_UNSUPPORTED);
  EXPECT_FALSE(Snapshot(kColourGuid).connected_once);
  EXPECT_EQ(VtStartCamera(2), VT_CAMERA_NOT_OPEN);
}

TEST_F(DriverTest, NullOutputsAreRefusedWithoutChangingState) {
  Init();
  OpenWithMode(1, 640, 480, 30);
  // A second VtInitDriver answers already initialised even with a null pointer, so the state check
  // comes before the argument check.
  EXPECT_EQ(VtInitDriver(nullptr), VT_ALREADY_INITIALISED);
  std::int32_t n = 0;
  VtVideoMode modes[VT_MODE_COUNT];
  EXPECT_EQ(VtEnumCameraModes(1, nullptr, modes), VT_UNSUPPORTED);
  EXPECT_EQ(VtEnumCameraModes(1, &n, nullptr), VT_UNSUPPORTED);
  EXPECT_EQ(VtSetCameraFrameRate(1, nullptr), VT_UNSUPPORTED);
  EXPECT_EQ(VtGetCameraFeatureProps(1, VT_GAIN, nullptr), VT_UNSUPPORTED);
  double lo, hi;
  EXPECT_EQ(VtGetCameraFeaturePropsAvail(1, VT_GAIN, nullptr, &lo, &hi), VT_UNSUPPORTED);
  EXPECT_EQ(VtGetDisplayValue(1, VT_GAIN, 3, nullptr), VT_UNSUPPORTED);
  EXPECT_EQ(VtEnumShowDialogs(1, nullptr, nullptr), VT_UNSUPPORTED);
  EXPECT_EQ(VtGetVideoSettings(1, nullptr), VT_UNSUPPORTED);
  ASSERT_EQ(VtStartCamera(1), VT_OK);
  // At 30 frames a second the first frame completes at about 33 ms, so 40 ms leaves exactly one
  // frame ready.
  Step(std::chrono::milliseconds(40));
  double time = 0;
  std::uint8_t image[16];
  EXPECT_EQ(VtCaptureFrame(1, 0, nullptr, &time), VT_UNSUPPORTED);
  EXPECT_EQ(VtCaptureFrame(1, 0, image, nullptr), VT_UNSUPPORTED);
  EXPECT_EQ(Snapshot(kMonoGuid).frames_ready, 1u);  // the frame is still there for the next call
}

TEST_F(DriverTest, EnumerationNeedsRoomAndWritesOnlyWhatFits) {
  std::int32_t answer = 0;
  ASSERT_EQ(VtInitDriver(&answer), VT_OK);
  std::int32_t numbers[10];
  // A count of zero or less is refused, and neither the count nor the number array is written.
  for (const std::int32_t room : {0, -3}) {
    std::int32_t count = room;
    std::fill(std::begin(numbers), std::end(numbers), -7);
    EXPECT_EQ(VtEnumCameras(&count, numbers), VT_NO_ROOM_FOR_CAMERAS);
    EXPECT_EQ(count, room);
    EXPECT_EQ(numbers[0], -7);
  }
  std::int32_t count = 1;
  // Null count or array pointers answer the same code.
  EXPECT_EQ(VtEnumCameras(nullptr, numbers), VT_NO_ROOM_FOR_CAMERAS);
  EXPECT_EQ(VtEnumCameras(&count, nullptr), VT_NO_ROOM_FOR_CAMERAS);

  // count returns the number of cameras found, 2, while only as many numbers as the room given are
  // written.
  ASSERT_EQ(VtEnumCameras(&count, numbers), VT_OK);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(numbers[0], 1);
  EXPECT_EQ(numbers[1], -7);  // room for one number only

  std::vector<fgcamera::SimCameraSpec> many;
  // Ten cameras with room for ten still yield only eight numbers, 1 to 8, and the ninth array
  // entry is untouched.
  for (std::uint32_t i = 1; i <= 10; ++i) many.push_back({{7, i}, "VC-1394 VGA-8bit B"});
  UseCameras(many);
  count = 10;
  ASSERT_EQ(VtEnumCameras(&count, numbers), VT_OK);
  EXPECT_EQ(count, 8);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(numbers[i], i + 1);
  EXPECT_EQ(numbers[8], -7);
}

TEST(VistelLibraryTest, ExportsResolveByPlainNameAndInternalsStayHidden) {
  // Loads the built library with RTLD_LOCAL so symbols resolve only through this handle.
  void* library = dlopen(VISTEL_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  const char* exports[] = {
      "VtInitDriver",
      "VtCloseDriver",
      "VtGetDriverName",
      "VtInitFuncs",
      "VtSetTrigger",
      "VtEnumCameras",
      "VtEnumCameraModes",
      "VtInitCamera",
      "VtCloseCamera",
      "VtSetCameraMode",
      "VtSetCameraFrameRate",
      "VtSetCameraFeatureProps",
      "VtGetCameraFeatureProps",
      "VtGetCameraFeaturePropsAvail",
      "VtGetDisplayValue",
      "VtEnumShowDialogs",
      "VtShowCameraDialog",
      "VtStartCamera",
      "VtStopCamera",
      "VtCaptureFrame",
      "VtGetVideoSettings",
      "VtFreeVideoSettings",
      "VtGetFormatName",
      "VtGetErrorMsg",
  };
  for (const char* name : exports) EXPECT_NE(dlsym(library, name), nullptr) << name;
  // A mangled C++ name of an internal driver method must not resolve, so only the plain C exports
  // are visible.
  EXPECT_EQ(dlsym(library, "_ZN6vistel6Driver10InitDriverEPi"), nullptr);
  dlclose(library);
}

}  // namespace
}  // namespace vistel
