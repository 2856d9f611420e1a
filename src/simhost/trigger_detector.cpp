/*
 * Finds the rising edges of a sample history through a level, one call at a time. Between scans it
 * keeps its position, the previous sample and the sample where it is armed again.
 */
#include "simhost/trigger_detector.hpp"

#include <algorithm>

namespace simhost {

void TriggerDetector::Configure(TriggerWindow window, float level) {
  window_ = window;
  level_ = level;
}

void TriggerDetector::Reset(std::int64_t from) {
  triggers_.clear();
  scanned_ = std::max<std::int64_t>(from, 0);
  armedFrom_ = scanned_;
  havePrevious_ = false;
}

void TriggerDetector::Scan(const SampleHistory& history) {
  // The ring has overwritten samples that were never examined, so scanning jumps to the oldest one
  // kept. The previous sample is dropped, because an edge across the gap cannot be seen.
  if (scanned_ < history.Begin()) {
    scanned_ = history.Begin();
    armedFrom_ = std::max(armedFrom_, scanned_);
    havePrevious_ = false;
  }
  const std::int64_t end = history.End();
  if (!Active()) {
    scanned_ = end;
    havePrevious_ = false;
    return;
  }
  for (std::int64_t i = scanned_; i < end; ++i) {
    const float x = history.At(i);
    // A trigger needs at least preSamples samples before it, so that its block can start at a
    // sample index of 0 or more.
    if (havePrevious_ && i >= armedFrom_ && previous_ < level_ && x >= level_ &&
        i >= window_.preSamples) {
      triggers_.push_back(i);
      // With preSamples 40 and total 400, a trigger at 1000 arms the detector again from sample
      // 1360.
      armedFrom_ = i - window_.preSamples + window_.total;
    }
    previous_ = x;
    havePrevious_ = true;
  }
  scanned_ = end;
}

}  // namespace simhost
