// Shutter, brightness, gain and white balance of one camera.
#pragma once

#include <cstdint>

#include "camera_slot.hpp"
#include "vistel_api.h"

namespace vistel {

std::int32_t SetFeature(CameraSlot& slot, std::int32_t feature, std::int32_t kind,
                        std::int32_t flag, double value);
std::int32_t GetFeature(CameraSlot& slot, std::int32_t feature, VtFeatureProps& props);
std::int32_t FeatureRange(CameraSlot& slot, std::int32_t feature, std::int32_t& kind,
                          double& minimum, double& maximum);

// The longest shutter for the slot's frame rate; the camera's own limit while no rate is set.
double LongestShutterOf(CameraSlot& slot);

}  // namespace vistel
