// What the driver keeps for one camera.
#pragma once

#include <cstdint>
#include <memory>

#include "fg_camera.hpp"

namespace vistel {

struct CameraSlot {
  std::unique_ptr<fgcamera::CFGCamera> camera;
  bool open = false;
  bool running = false;
  std::int32_t mode = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t mode_value = 0;
  float frame_rate = 0.0f;
  std::int32_t colour = 0;  // 0 monochrome, 1 colour
  bool swapped_stamps = false;
};

// Parameter values travel as 32-bit patterns of signed numbers (-2 automatic, -3 one shot).
std::uint32_t ToParameter(double value);
double FromParameter(std::uint32_t value);

}  // namespace vistel
