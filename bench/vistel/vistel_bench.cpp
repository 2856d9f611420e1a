// Cost of the driver's capture path: one VtCaptureFrame per frame (take the frame, convert its
// bus stamp to host time, copy it out, give it back), per mode size, and the stamp conversion
// alone. The simulated camera producing the frame is outside the timed region.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "camera_timing.hpp"
#include "sim_bus.hpp"
#include "vistel_api.h"

namespace {

double VT_CALL HostNow(intptr_t) { return 1000.0; }

void BM_CaptureFrame(benchmark::State& state) {
  const auto width = static_cast<std::int32_t>(state.range(0));
  const auto height = static_cast<std::int32_t>(state.range(1));
  auto& bus = fgcamera::SimBus::Instance();
  bus.Reset();
  bus.UseSteppedClock(0);
  std::int32_t answer = 0, count = 8, numbers[8];
  char name[16];
  float rate = 30;
  VtInitDriver(&answer);
  VtInitFuncs(0, &HostNow);
  VtEnumCameras(&count, numbers);
  VtInitCamera(1, name);
  VtSetCameraMode(1, 0, width, height, 0);
  VtSetCameraFrameRate(1, &rate);
  VtStartCamera(1);
  std::vector<std::uint8_t> image(static_cast<std::size_t>(width) * height);
  const auto period = std::chrono::nanoseconds(33'333'334);
  std::int64_t missed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    bus.Step(period);
    state.ResumeTiming();
    double time = 0;
    VtCaptureFrame(1, 0, image.data(), &time);
    missed += time == -1 ? 1 : 0;
    benchmark::DoNotOptimize(image.data());
  }
  VtCloseDriver();
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(image.size()));
  state.SetItemsProcessed(state.iterations());
  state.counters["missed"] = static_cast<double>(missed);
}
BENCHMARK(BM_CaptureFrame)->Args({640, 480})->Args({320, 240})->Args({160, 120});

void BM_StampToOffset(benchmark::State& state) {
  std::uint32_t stamp = 0xFE000000u;
  const std::uint32_t now = 0x00400000u;
  for (auto _ : state) {
    benchmark::DoNotOptimize(vistel::FrameOffsetMs(vistel::SwapBytes(stamp), now));
    stamp += 0x1000;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StampToOffset);

}  // namespace

BENCHMARK_MAIN();
