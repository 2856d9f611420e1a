/*
 * Implements the Stream base helpers and two streams: MemoryStream over a byte vector and
 * FileStream over a POSIX descriptor. Each keeps its own position and stops reads at the end.
 * Seeks go through ResolveSeek, which allows positions past the end. The typed helpers read and
 * write fixed-width little-endian values byte by byte, independent of host byte order, and carry
 * float and double as their bit patterns.
 */
#include "common/stream.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <limits>

namespace common {

namespace {

// Any origin other than kCurrent or kEnd counts from 0. With size 100, (-10, kEnd) gives 90, (20,
// kEnd) gives 120 past the end, and (-6, kCurrent) at position 5 raises.
std::int64_t ResolveSeek(std::int64_t offset, SeekOrigin origin, std::int64_t position,
                         std::int64_t size) {
  std::int64_t base = 0;
  if (origin == SeekOrigin::kCurrent) base = position;
  if (origin == SeekOrigin::kEnd) base = size;
  if ((offset < 0 && base + offset < 0) ||
      (offset > 0 && base > std::numeric_limits<std::int64_t>::max() - offset)) {
    throw StreamError("Seek to an invalid stream position");
  }
  return base + offset;
}

template <typename U>
U ReadLittle(Stream& s, std::string_view what) {
  std::uint8_t bytes[sizeof(U)];
  s.ReadExact(bytes, sizeof(U), what);
  U value = 0;
  // Byte i goes to bits 8i to 8i+7, so the bytes 34 12 give 0x1234.
  for (std::size_t i = 0; i < sizeof(U); ++i) value |= static_cast<U>(bytes[i]) << (8 * i);
  return value;
}

template <typename U>
void WriteLittle(Stream& s, U value) {
  std::uint8_t bytes[sizeof(U)];
  for (std::size_t i = 0; i < sizeof(U); ++i)
    bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
  s.Write(bytes, sizeof(U));
}

}  // namespace

// Clamped at 0, so a position beyond the end reports nothing left instead of a negative count.
std::int64_t Stream::Remaining() const { return std::max<std::int64_t>(0, Size() - Position()); }

void Stream::ReadExact(void* buffer, std::size_t count, std::string_view what) {
  auto* out = static_cast<std::uint8_t*>(buffer);
  std::size_t done = 0;
  // Read may return fewer bytes than asked for, so this loops until count is reached. A zero
  // return raises and reports how many bytes did arrive.
  while (done < count) {
    const std::size_t n = Read(out + done, count - done);
    if (n == 0) {
      throw StreamError("Unexpected end of stream while reading " + std::string(what) + " (" +
                        std::to_string(count) + " bytes wanted, " + std::to_string(done) +
                        " available)");
    }
    done += n;
  }
}

// --- MemoryStream ---------------------------------------------------------------------------

MemoryStream::MemoryStream(std::vector<std::uint8_t> bytes) : data_(std::move(bytes)) {}

std::size_t MemoryStream::Read(void* buffer, std::size_t count) {
  const std::int64_t available = Remaining();
  // Past the end Remaining is 0, so the read returns 0 without touching buffer.
  const std::size_t n = std::min<std::size_t>(count, static_cast<std::size_t>(available));
  if (n > 0) std::memcpy(buffer, data_.data() + position_, n);
  position_ += static_cast<std::int64_t>(n);
  return n;
}

void MemoryStream::Write(const void* buffer, std::size_t count) {
  if (count == 0) return;
  const auto start = static_cast<std::size_t>(position_);
  // Writing past the end grows the vector, and resize zero-fills any gap left by an earlier seek.
  if (start + count > data_.size()) data_.resize(start + count);
  std::memcpy(data_.data() + start, buffer, count);
  position_ += static_cast<std::int64_t>(count);
}

std::int64_t MemoryStream::Seek(std::int64_t offset, SeekOrigin origin) {
  position_ = ResolveSeek(offset, origin, position_, Size());
  return position_;
}

void MemoryStream::Clear() {
  data_.clear();
  position_ = 0;
}

// --- FileStream -----------------------------------------------------------------------------

FileStream::FileStream(const std::filesystem::path& path, FileMode mode) : path_(path) {
  int flags = O_RDONLY;
  if (mode == FileMode::kReadWrite) flags = O_RDWR;
  // kCreate truncates an existing file, and the 0666 mode is narrowed by the process umask. Every
  // other mode opens read-only.
  if (mode == FileMode::kCreate) flags = O_RDWR | O_CREAT | O_TRUNC;
  fd_ = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
  if (fd_ < 0) Fail("open");
}

FileStream::~FileStream() {
  if (fd_ >= 0) ::close(fd_);
}

void FileStream::Fail(std::string_view action) const {
  throw StreamError("Cannot " + std::string(action) + " file '" + path_.string() +
                    "': " + std::strerror(errno));
}

std::size_t FileStream::Read(void* buffer, std::size_t count) {
  for (;;) {
    // pread and pwrite work at position_ instead of the descriptor's own offset, so Seek only has
    // to update position_.
    const ssize_t n = ::pread(fd_, buffer, count, position_);
    if (n >= 0) {
      position_ += n;
      return static_cast<std::size_t>(n);
    }
    // EINTR retries the read; any other error raises with the strerror text.
    if (errno != EINTR) Fail("read");
  }
}

void FileStream::Write(const void* buffer, std::size_t count) {
  const auto* in = static_cast<const std::uint8_t*>(buffer);
  while (count > 0) {
    const ssize_t n = ::pwrite(fd_, in, count, position_);
    // pwrite may write only part of the buffer, so the loop continues with the rest.
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail("write");
    }
    in += n;
    count -= static_cast<std::size_t>(n);
    position_ += n;
  }
}

std::int64_t FileStream::Size() const {
  struct stat st {};
  // The size is asked from the file on every call, so it includes bytes just written.
  if (::fstat(fd_, &st) != 0) Fail("query the size of");
  return st.st_size;
}

std::int64_t FileStream::Seek(std::int64_t offset, SeekOrigin origin) {
  position_ = ResolveSeek(offset, origin, position_, Size());
  return position_;
}

// --- typed helpers --------------------------------------------------------------------------

std::int8_t ReadInt8(Stream& s) {
  // Signed values are read as unsigned values of the same width and then converted, giving two's
  // complement: ReadInt32 turns FF FF FF FF into -1.
  return static_cast<std::int8_t>(ReadLittle<std::uint8_t>(s, "int8"));
}
std::int16_t ReadInt16(Stream& s) {
  return static_cast<std::int16_t>(ReadLittle<std::uint16_t>(s, "int16"));
}
std::int32_t ReadInt32(Stream& s) {
  return static_cast<std::int32_t>(ReadLittle<std::uint32_t>(s, "int32"));
}
std::int64_t ReadInt64(Stream& s) {
  return static_cast<std::int64_t>(ReadLittle<std::uint64_t>(s, "int64"));
}
std::uint8_t ReadUInt8(Stream& s) { return ReadLittle<std::uint8_t>(s, "uint8"); }
std::uint16_t ReadUInt16(Stream& s) { return ReadLittle<std::uint16_t>(s, "uint16"); }
std::uint32_t ReadUInt32(Stream& s) { return ReadLittle<std::uint32_t>(s, "uint32"); }
std::uint64_t ReadUInt64(Stream& s) { return ReadLittle<std::uint64_t>(s, "uint64"); }
// Any nonzero byte reads as true, while WriteBool writes only 0 or 1.
bool ReadBool(Stream& s) { return ReadLittle<std::uint8_t>(s, "boolean") != 0; }
float ReadSingle(Stream& s) { return std::bit_cast<float>(ReadLittle<std::uint32_t>(s, "single")); }
double ReadDouble(Stream& s) {
  return std::bit_cast<double>(ReadLittle<std::uint64_t>(s, "double"));
}

std::vector<std::uint8_t> ReadBytes(Stream& s, std::size_t count) {
  // The count is checked against Remaining before the vector is allocated.
  if (static_cast<std::uint64_t>(count) > static_cast<std::uint64_t>(s.Remaining())) {
    throw StreamError("Unexpected end of stream while reading " + std::to_string(count) +
                      " bytes (" + std::to_string(s.Remaining()) + " available)");
  }
  std::vector<std::uint8_t> bytes(count);
  s.ReadExact(bytes.data(), count, "raw bytes");
  return bytes;
}

void WriteInt8(Stream& s, std::int8_t v) { WriteLittle(s, static_cast<std::uint8_t>(v)); }
void WriteInt16(Stream& s, std::int16_t v) { WriteLittle(s, static_cast<std::uint16_t>(v)); }
void WriteInt32(Stream& s, std::int32_t v) { WriteLittle(s, static_cast<std::uint32_t>(v)); }
void WriteInt64(Stream& s, std::int64_t v) { WriteLittle(s, static_cast<std::uint64_t>(v)); }
void WriteUInt8(Stream& s, std::uint8_t v) { WriteLittle(s, v); }
void WriteUInt16(Stream& s, std::uint16_t v) { WriteLittle(s, v); }
void WriteUInt32(Stream& s, std::uint32_t v) { WriteLittle(s, v); }
void WriteUInt64(Stream& s, std::uint64_t v) { WriteLittle(s, v); }
void WriteBool(Stream& s, bool v) { WriteLittle(s, static_cast<std::uint8_t>(v ? 1 : 0)); }
void WriteSingle(Stream& s, float v) { WriteLittle(s, std::bit_cast<std::uint32_t>(v)); }
void WriteDouble(Stream& s, double v) { WriteLittle(s, std::bit_cast<std::uint64_t>(v)); }
void WriteBytes(Stream& s, const void* data, std::size_t count) { s.Write(data, count); }

}  // namespace common
