/*
 * Finds a double hit in a force block. A first pass finds the absolute peak. A second pass looks
 * for pulses, each starting at 30 % of that peak and ending after quietSamples samples below 10 %;
 * a second start is a double hit.
 */
#include "modalyx/batch/double_hit.hpp"

#include <cmath>

namespace batch {

bool IsDoubleHit(const std::vector<float>& force, int quietSamples) {
  float peak = 0;
  for (float v : force) peak = std::max(peak, std::abs(v));
  if (peak == 0) return false;
  const float high = 0.3f * peak;
  const float low = 0.1f * peak;
  bool inPulse = false;
  bool pulseSeen = false;
  int quiet = 0;
  for (float v : force) {
    const float a = std::abs(v);
    if (inPulse) {
      quiet = a < low ? quiet + 1 : 0;
      if (quiet >= quietSamples) inPulse = false;
    } else if (a >= high) {
      if (pulseSeen) return true;
      inPulse = pulseSeen = true;
      quiet = 0;
    }
  }
  return false;
}

}  // namespace batch
