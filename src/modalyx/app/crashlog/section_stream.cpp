/*
 * Read copies from the held span at the current position and advances it, Seek moves the position
 * with a floor of zero only, and Write always throws.
 */
#include "section_stream.hpp"

#include <algorithm>
#include <cstring>

namespace crashlog {

std::size_t SectionStream::Read(void* buffer, std::size_t count) {
  // Seek may leave the position past the end, so this guard stops the size subtraction from going
  // negative.
  if (position_ >= Size()) return 0;
  const std::size_t available = static_cast<std::size_t>(Size() - position_);
  const std::size_t n = std::min(count, available);
  std::memcpy(buffer, bytes_.data() + position_, n);
  position_ += static_cast<std::int64_t>(n);
  return n;
}

std::size_t SectionStream::Write(const void*, std::size_t) {
  throw SectionError("Read only stream");
}

std::int64_t SectionStream::Seek(std::int64_t offset, SeekOrigin origin) {
  std::int64_t base = 0;
  if (origin == SeekOrigin::kCurrent) base = position_;
  if (origin == SeekOrigin::kEnd) base = Size();
  // Clamped below at 0 but not above Size. For example, Seek(-4, kEnd) on 0x100 bytes gives 0xFC,
  // and a later read then returns 4 bytes.
  position_ = std::max<std::int64_t>(0, base + offset);
  return position_;
}

}  // namespace crashlog
