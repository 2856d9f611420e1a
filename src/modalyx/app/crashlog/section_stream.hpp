#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

namespace crashlog {

using ByteSpan = std::span<const std::uint8_t>;

class SectionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class SeekOrigin { kBeginning, kCurrent, kEnd };

// A read-only memory stream over the bytes of one section of an image.
class SectionStream {
 public:
  SectionStream() = default;
  virtual ~SectionStream() = default;

  std::size_t Read(void* buffer, std::size_t count);
  // Always raises SectionError("Read only stream").
  std::size_t Write(const void* buffer, std::size_t count);
  std::int64_t Seek(std::int64_t offset, SeekOrigin origin);

  std::int64_t Position() const { return position_; }
  std::int64_t Size() const { return static_cast<std::int64_t>(bytes_.size()); }
  ByteSpan Bytes() const { return bytes_; }

 protected:
  void SetBytes(ByteSpan bytes) { bytes_ = bytes; }

 private:
  ByteSpan bytes_;
  std::int64_t position_ = 0;
};

}  // namespace crashlog
