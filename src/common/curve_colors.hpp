// The 64 curve colours shared by the results grid, the FRF display and the acquisition
// plugins' channels, as 0x00BBGGRR colour values; indexed by curve number modulo 64.
#pragma once

#include <array>
#include <cstdint>

namespace common {

using ColorRef = std::uint32_t;  // 0x00BBGGRR

// The last two entries stand for the desktop colours of an active caption and of a button
// face; this suite uses the classic defaults for them.
const std::array<ColorRef, 64>& InitColors();
inline ColorRef CurveColor(int index) {
  return InitColors()[static_cast<std::size_t>(((index % 64) + 64) % 64)];
}

}  // namespace common
