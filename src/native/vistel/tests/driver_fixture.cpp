/*
 * Implements the DriverTest fixture, which runs the real driver against the simulated bus; Step
 * advances the host clock and the bus clock by the same amount, so host time stays start plus
 * elapsed bus time.
 */
#include "driver_fixture.hpp"

namespace vistel {

// value is the address of the fixture's HostClock, handed to the driver by VtInitFuncs in Init.
double VT_CALL ReadHostClock(intptr_t value) {
  const auto* clock = reinterpret_cast<const HostClock*>(value);
  return clock->start_seconds + clock->elapsed_ns * 1e-9;
}

void DriverTest::SetUp() {
  fgcamera::SimBus::Instance().Reset();
  fgcamera::SimBus::Instance().UseSteppedClock(bus_start_);
}

void DriverTest::TearDown() {
  VtCloseDriver();
  fgcamera::SimBus::Instance().Reset();
}

void DriverTest::UseCameras(const std::vector<fgcamera::SimCameraSpec>& cameras) {
  fgcamera::SimBus::Instance().SetCameras(cameras);
}

void DriverTest::Init() {
  // Set again here so a bus_start_ changed after SetUp takes effect, while host time restarts at
  // start_seconds.
  fgcamera::SimBus::Instance().UseSteppedClock(bus_start_);
  host_.elapsed_ns = 0;
  std::int32_t answer = 0;
  ASSERT_EQ(VtInitDriver(&answer), VT_OK);
  ASSERT_EQ(answer, 1);
  ASSERT_EQ(VtInitFuncs(reinterpret_cast<intptr_t>(&host_), &ReadHostClock), VT_OK);
  ASSERT_EQ(VtSetTrigger(0), VT_OK);  // the driver keeps the trigger mode across a close
  std::int32_t count = VT_MAX_CAMERAS;
  std::int32_t numbers[VT_MAX_CAMERAS] = {};
  ASSERT_EQ(VtEnumCameras(&count, numbers), VT_OK);
}

void DriverTest::Open(std::int32_t camera) {
  char name[16];
  ASSERT_EQ(VtInitCamera(camera, name), VT_OK);
}

void DriverTest::OpenWithMode(std::int32_t camera, std::int32_t width, std::int32_t height,
                              float rate) {
  Open(camera);
  ASSERT_EQ(VtSetCameraMode(camera, 0, width, height, 0), VT_OK);
  ASSERT_EQ(VtSetCameraFrameRate(camera, &rate), VT_OK);
}

void DriverTest::Step(std::chrono::nanoseconds by) {
  host_.elapsed_ns += by.count();
  fgcamera::SimBus::Instance().Step(by);
}

std::uint32_t DriverTest::Parameter(const fgcamera::FgGuid& guid, std::uint16_t which) {
  return Snapshot(guid).parameters.at(which);
}

fgcamera::CameraSnapshot DriverTest::Snapshot(const fgcamera::FgGuid& guid) {
  const auto snapshot = fgcamera::SimBus::Instance().Snapshot(guid);
  // A camera missing from the bus records a test failure and yields a default snapshot.
  EXPECT_TRUE(snapshot.has_value());
  return snapshot.value_or(fgcamera::CameraSnapshot{});
}

}  // namespace vistel
