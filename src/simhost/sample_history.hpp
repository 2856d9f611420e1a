// Ring of a channel's newest samples, addressed by absolute sample index since the start of
// the current acquisition run, plus one reduced record (min, max, mean, RMS) per chunk.
#pragma once

#include <cstdint>
#include <vector>

#include "host/channel.hpp"

namespace simhost {

class SampleHistory {
 public:
  explicit SampleHistory(std::int32_t capacity = 1 << 16, std::int32_t reducedCapacity = 4096);

  // Empties the ring for a new run (optionally with a new capacity); the generation counts
  // runs so that readers notice a restart.
  void Restart(std::int32_t capacity = 0);
  // Restart for a ring that joins a run at absolute sample `position`: the positions before
  // it read as 0.
  void RestartAt(std::int32_t capacity, std::int64_t position);
  void Append(const float* samples, std::int32_t count);
  // Counts samples that a writer put at WritePointer() directly (at most up to the ring end).
  void Commit(std::int32_t count);

  std::int64_t End() const { return end_; }
  std::int64_t Begin() const { return end_ > capacity_ ? end_ - capacity_ : 0; }
  std::int32_t Capacity() const { return capacity_; }
  std::uint64_t Generation() const { return generation_; }
  std::int32_t WriteIndex() const { return static_cast<std::int32_t>(end_ % capacity_); }
  float* WritePointer() { return data_.data() + WriteIndex(); }
  std::int32_t Held() const { return static_cast<std::int32_t>(end_ - Begin()); }
  // Sample at ring index (0 .. Capacity-1) and its absolute sample index.
  float AtRing(std::int32_t index) const { return data_.at(static_cast<std::size_t>(index)); }
  std::int64_t AbsoluteOfRing(std::int32_t index) const;
  float At(std::int64_t absolute) const {
    return data_[static_cast<std::size_t>(absolute % capacity_)];
  }
  // Copies samples [first, first+count); false when any of them is no longer (or not yet) held.
  bool Copy(std::int64_t first, std::int32_t count, float* out) const;

  // Reduced data: one record per Append/Commit call.
  std::int32_t ReducedCapacity() const { return static_cast<std::int32_t>(reduced_.size()); }
  std::int64_t ReducedEnd() const { return reducedEnd_; }
  host::ReducedRecord ReducedAtRing(std::int32_t index) const;

 private:
  void AddReduced(const float* samples, std::int32_t count);

  std::vector<float> data_;
  std::int32_t capacity_;
  std::int64_t end_ = 0;
  std::uint64_t generation_ = 0;
  std::vector<host::ReducedRecord> reduced_;
  std::int64_t reducedEnd_ = 0;
};

}  // namespace simhost
