/*
 * Indexes ring buffers and reduces gathered samples to one statistic. WrapIndex maps any signed
 * position into the ring, and NewestIndex applies it to the write position minus one.
 * GatherByIndex walks backwards through the ring from a given end index and fills the caller's
 * vector, which Summarize can then reduce.
 */
#include "engine/statistics.hpp"

#include <algorithm>
#include <cmath>

#include "engine/benchor_engine.hpp"

namespace benchor {

std::int32_t WrapIndex(std::int64_t index, std::int32_t size) {
  if (size <= 0) return 0;
  // C++ % keeps the dividend's sign, so -1 % 16 is -1 and the correction turns it into 15.
  const std::int64_t r = index % size;
  return static_cast<std::int32_t>(r < 0 ? r + size : r);
}

std::int32_t NewestIndex(const host::IChannel& channel) {
  if (channel.SampleCount() <= 0) return -1;
  return WrapIndex(static_cast<std::int64_t>(channel.WritePosition()) - 1, channel.BufferSize());
}

double Summarize(std::span<const double> values, std::int32_t type) {
  if (values.empty()) return 0;
  switch (type) {
    case kMinimum: {
      double m = 3.4E38;
      for (double v : values) m = std::min(m, v);
      return m;
    }
    case kMaximum: {
      double m = -3.4E38;
      for (double v : values) m = std::max(m, v);
      return m;
    }
    default:
      break;
  }
  double sum = 0;
  for (double v : values) sum += v;
  const double mean = sum / static_cast<double>(values.size());
  if (type != kVariance && type != kStandardDeviation) return mean;
  double squares = 0;
  for (double v : values) squares += (v - mean) * (v - mean);
  const double variance = squares / static_cast<double>(values.size());
  return type == kVariance ? variance : std::sqrt(variance);
}

void GatherByIndex(const host::IChannel& channel, std::int64_t endIndex, std::int32_t count,
                   std::vector<double>& out) {
  out.clear();
  const std::int32_t size = channel.BufferSize();
  // Capping by the ring size as well means a count of 40 on a 16-slot ring reads each slot at most
  // once.
  const std::int32_t n = std::min({count, channel.SampleCount(), size});
  for (std::int32_t k = 0; k < n; ++k) {
    out.push_back(channel.ValueAt(WrapIndex(endIndex - k, size)));
  }
}

}  // namespace benchor
