// Statistics of output channels over a window of the cycle-count channel's ring buffer.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "host/channel.hpp"

namespace benchor {

// A window between two samples of the cycle-count channel: (start, end], by index and time.
struct StatWindow {
  std::int64_t startIndex = -1;
  std::int64_t endIndex = -1;
  double startTime = -1.0;
  double endTime = -1.0;
};

// `index` wrapped into 0 .. size − 1 (0 for an empty ring).
std::int32_t WrapIndex(std::int64_t index, std::int32_t size);
// Index of the newest sample of a ring (-1 when it holds none).
std::int32_t NewestIndex(const host::IChannel& channel);

// Average, Minimum, Maximum, Standard deviation (population) or Variance of `values`; 0 for no
// values. Minimum and maximum start from ±3.4E38.
double Summarize(std::span<const double> values, std::int32_t type);

// Mode 0: the values at end index, end index − 1, … of the channel's own ring, at most `count`
// and never more than the ring has written.
void GatherByIndex(const host::IChannel& channel, std::int64_t endIndex, std::int32_t count,
                   std::vector<double>& out);

// Modes 2 and 3: walking back from the newest sample, the values whose time lies in
// [startTime, endTime]: later ones are skipped, the first earlier one ends the walk.
// `timeOf(index, back)` gives the time of ring index `index`, `back` samples before the newest.
// A template, because the walk reads whole rings (tens of thousands of samples per output) at
// every window update.
template <class TimeOf>
void GatherByTime(const host::IChannel& channel, double startTime, double endTime,
                  const TimeOf& timeOf, std::vector<double>& out) {
  out.clear();
  const std::int32_t size = channel.BufferSize();
  const std::int32_t held = channel.SampleCount() < size ? channel.SampleCount() : size;
  if (held <= 0) return;
  // The ring index counts down from the newest sample and wraps by comparison, not modulo.
  std::int32_t index = WrapIndex(static_cast<std::int64_t>(channel.WritePosition()) - 1, size);
  for (std::int32_t back = 0; back < held; ++back) {
    const double t = timeOf(index, back);
    if (t <= endTime) {
      if (t < startTime) break;
      out.push_back(channel.ValueAt(index));
    }
    index = index == 0 ? size - 1 : index - 1;
  }
}

// Time of a synchronous sample: its number in the run divided by the sample rate. The newest
// sample's number is `samplesWritten` − 1 (the acquisition's position, or the ring's count when
// that is larger); earlier samples count back from it.
struct SynchronousSampleTime {
  std::int64_t samplesWritten;
  double sampleRate;
  double operator()(std::int32_t, std::int32_t back) const {
    if (sampleRate <= 0) return 0.0;
    return static_cast<double>(samplesWritten - 1 - back) / sampleRate;
  }
};

}  // namespace benchor
