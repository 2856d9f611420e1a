/*
 * Keeps a channel's samples in a fixed-size float ring addressed by absolute sample positions,
 * where end_ counts every sample written since the restart. A second ring holds one
 * minimum/maximum/average/RMS record per written chunk. Samples enter through Append, which copies
 * from the caller, or through Commit after the caller has written into the ring directly; both add
 * the chunk's record through AddReduced. Restart and RestartAt empty both rings and increment
 * generation_.
 */
#include "simhost/sample_history.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "host/host_error.hpp"

namespace simhost {

// Capacities below 1 become 1, which keeps the modulo arithmetic defined.
SampleHistory::SampleHistory(std::int32_t capacity, std::int32_t reducedCapacity)
    : data_(static_cast<std::size_t>(std::max(capacity, 1))),
      capacity_(std::max(capacity, 1)),
      reduced_(static_cast<std::size_t>(std::max(reducedCapacity, 1))) {}

void SampleHistory::Restart(std::int32_t capacity) {
  // Memory is reallocated only for a new positive size; 0 or the same size just zeroes the current
  // ring.
  if (capacity > 0 && capacity != capacity_) {
    capacity_ = capacity;
    data_.assign(static_cast<std::size_t>(capacity), 0.0f);
  } else {
    std::fill(data_.begin(), data_.end(), 0.0f);
  }
  end_ = 0;
  reducedEnd_ = 0;
  ++generation_;
}

void SampleHistory::RestartAt(std::int32_t capacity, std::int64_t position) {
  Restart(capacity);
  // Positions continue from position, with negative values treated as 0; the ring itself is
  // zero-filled.
  end_ = position < 0 ? 0 : position;
}

void SampleHistory::Append(const float* samples, std::int32_t count) {
  if (count <= 0) return;
  // The record covers the whole call and is built before the copy, even when count exceeds the
  // capacity.
  AddReduced(samples, count);
  std::int32_t done = 0;
  while (done < count) {
    const std::int32_t index = WriteIndex();
    // Copies up to the wrap point, then continues at slot 0: capacity 8, write index 6 and count 5
    // write slots 6-7, then 0-2.
    const std::int32_t n = std::min(count - done, capacity_ - index);
    std::memcpy(data_.data() + index, samples + done, static_cast<std::size_t>(n) * sizeof(float));
    done += n;
    end_ += n;
  }
}

void SampleHistory::Commit(std::int32_t count) {
  // The caller has filled slots starting at the write index. The count must not cross the ring's
  // end, because the record is computed from those contiguous slots.
  if (count < 0 || count > capacity_ - WriteIndex()) {
    throw host::HostError("Write position advanced past the end of the channel buffer");
  }
  if (count == 0) return;
  AddReduced(data_.data() + WriteIndex(), count);
  end_ += count;
}

std::int64_t SampleHistory::AbsoluteOfRing(std::int32_t index) const {
  const std::int64_t base = end_ - WriteIndex();  // absolute index of ring slot 0 in this lap
  // Example: capacity 8, end_ 21, write index 5 give a base of 16. Slot 3 holds sample 19, and
  // slot 6, still from the previous lap, holds sample 14.
  return index < WriteIndex() ? base + index : base - capacity_ + index;
}

bool SampleHistory::Copy(std::int64_t first, std::int32_t count, float* out) const {
  // Fails for negative counts, and for any part older than Begin() or not yet written.
  if (count < 0 || first < Begin() || first + count > end_) return false;
  std::int32_t done = 0;
  while (done < count) {
    const auto index = static_cast<std::int32_t>((first + done) % capacity_);
    const std::int32_t n = std::min(count - done, capacity_ - index);
    std::memcpy(out + done, data_.data() + index, static_cast<std::size_t>(n) * sizeof(float));
    done += n;
  }
  return true;
}

host::ReducedRecord SampleHistory::ReducedAtRing(std::int32_t index) const {
  if (index < 0 || index >= ReducedCapacity()) {
    throw host::HostError("Reduced-data index out of range");
  }
  return reduced_[static_cast<std::size_t>(index)];
}

void SampleHistory::AddReduced(const float* samples, std::int32_t count) {
  // Eight independent lanes so the loop vectorises; the sums go to double per 1024 samples.
  constexpr int kLanes = 8;
  float lo[kLanes], hi[kLanes];
  // The lanes start at the first sample, so minimum and maximum begin from real data; callers
  // reach here only with count ≥ 1.
  for (int j = 0; j < kLanes; ++j) lo[j] = hi[j] = samples[0];
  double sum = 0;
  double squares = 0;
  std::int32_t i = 0;
  while (i + kLanes <= count) {
    float s[kLanes] = {}, q[kLanes] = {};
    // Each inner run covers about 1024 samples before its float partial sums go into the doubles,
    // which bounds float rounding. The last full group of eight starts at count - 8.
    const std::int32_t stop = std::min(count - kLanes, i + 1024);
    for (; i <= stop; i += kLanes) {
      for (int j = 0; j < kLanes; ++j) {
        const float v = samples[i + j];
        lo[j] = std::min(lo[j], v);
        hi[j] = std::max(hi[j], v);
        s[j] += v;
        q[j] += v * v;
      }
    }
    for (int j = 0; j < kLanes; ++j) {
      sum += s[j];
      squares += q[j];
    }
  }
  // Fewer than eight leftover samples go through lane 0 and straight into the doubles.
  for (; i < count; ++i) {
    const float v = samples[i];
    lo[0] = std::min(lo[0], v);
    hi[0] = std::max(hi[0], v);
    sum += v;
    squares += static_cast<double>(v) * v;
  }
  // The record slot wraps, so once reducedEnd_ passes the capacity the oldest record is
  // overwritten. Samples {1, -1, 3} give minimum -1, maximum 3, average 1 and RMS √(11/3) ≈ 1.91.
  host::ReducedRecord& r = reduced_[static_cast<std::size_t>(reducedEnd_ % ReducedCapacity())];
  r.minimum = *std::min_element(lo, lo + kLanes);
  r.maximum = *std::max_element(hi, hi + kLanes);
  r.average = static_cast<float>(sum / count);
  r.rms = static_cast<float>(std::sqrt(squares / count));
  ++reducedEnd_;
}

}  // namespace simhost
