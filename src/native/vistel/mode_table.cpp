/*
 * Builds the video mode table once and maps each mode size to a window on the 640 x 480 sensor.
 */
#include "mode_table.hpp"

namespace vistel {
namespace {

std::array<VtVideoMode, VT_MODE_COUNT> BuildModes() {
  struct Size {
    std::int32_t width;
    std::int32_t height;
    int top_rate;
  };
  constexpr Size kSizes[] = {
      {640, 480, 70}, {640, 240, 130}, {640, 120, 130}, {320, 240, 130}, {160, 120, 130}};
  std::array<VtVideoMode, VT_MODE_COUNT> modes{};
  std::size_t n = 0;
  for (const Size& size : kSizes) {
    // 640 x 480 gives 7 rates (10..70) and each other size 13 (10..130), 59 in all; at() throws if
    // VT_MODE_COUNT is smaller, and extra entries stay zero.
    for (int rate = 10; rate <= size.top_rate; rate += 10) {
      modes.at(n++) = VtVideoMode{1, size.width, size.height, static_cast<float>(rate)};
    }
  }
  return modes;
}

}  // namespace

const std::array<VtVideoMode, VT_MODE_COUNT>& ModeTable() {
  static const std::array<VtVideoMode, VT_MODE_COUNT> modes = BuildModes();
  return modes;
}

std::optional<Window> WindowFor(std::int32_t width, std::int32_t height) {
  struct Entry {
    std::int32_t width;
    std::int32_t height;
    Window window;
  };
  // Each window is centred, x = (640 - width) / 2 and y = (480 - height) / 2; e.g. 320 x 240
  // starts at 160, 120.
  static constexpr Entry kWindows[] = {
      {640, 480, {0, 0, 640, 480}},     {640, 240, {0, 120, 640, 240}},
      {320, 240, {160, 120, 320, 240}}, {640, 120, {0, 180, 640, 120}},
      {160, 120, {240, 180, 160, 120}},
  };
  for (const Entry& e : kWindows) {
    if (e.width == width && e.height == height) return e.window;
  }
  return std::nullopt;
}

}  // namespace vistel
