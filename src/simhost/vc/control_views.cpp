/*
 * Implements the display clock's locked accessors, the conversion between a sample index and a
 * (block, offset) position, and the two data-view answers that look at the display's clock before
 * the host's data.
 */
#include "simhost/vc/control_views.hpp"

namespace simhost::vc {

bool DisplayClock::Frozen() const {
  std::lock_guard lock(mutex_);
  return frozen_;
}

void DisplayClock::SetFrozen(bool frozen) {
  std::lock_guard lock(mutex_);
  frozen_ = frozen;
}

std::optional<std::int64_t> DisplayClock::Pinned() const {
  std::lock_guard lock(mutex_);
  return pinned_;
}

void DisplayClock::Pin(std::optional<std::int64_t> sample) {
  std::lock_guard lock(mutex_);
  pinned_ = sample;
}

std::int64_t SampleOf(const host::BlockPosition& position, std::int32_t blockSize) {
  return static_cast<std::int64_t>(position.block) * blockSize + position.offset;
}

host::BlockPosition PositionOf(std::int64_t sample, std::int32_t blockSize) {
  // With no positive block size, the whole sample count goes into the offset with block 0, so
  // there is no division by zero.
  if (blockSize <= 0) return {0, static_cast<std::int32_t>(sample)};
  // Sample 2500 with blocks of 1000 gives block 2, offset 500, and SampleOf maps that back to 2 *
  // 1000 + 500.
  return {static_cast<std::int32_t>(sample / blockSize),
          static_cast<std::int32_t>(sample % blockSize)};
}

bool ControlDataView::Frozen() const { return clock_->Frozen() || base_->Frozen(); }

host::BlockPosition ControlDataView::DisplayPosition() const {
  if (const auto pinned = clock_->Pinned()) return PositionOf(*pinned, base_->BlockSize());
  return base_->DisplayPosition();
}

}  // namespace simhost::vc
