// The fixed table of video modes and the centred sensor window each mode size selects.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "vistel_api.h"

namespace vistel {

struct Window {
  std::uint32_t x;
  std::uint32_t y;
  std::uint32_t width;
  std::uint32_t height;
};

const std::array<VtVideoMode, VT_MODE_COUNT>& ModeTable();

// The window on the 640 x 480 sensor for a mode size; none for sizes outside the table.
std::optional<Window> WindowFor(std::int32_t width, std::int32_t height);

}  // namespace vistel
