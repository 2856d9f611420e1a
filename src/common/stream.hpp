// Little-endian byte streams over memory and files, with typed read/write helpers.
// Used by every stored format of the suite: project files, graph settings, setup blobs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace common {

// Raised for every stream failure: a read past the end, a failed file operation, a bad seek.
class StreamError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class SeekOrigin { kBegin, kCurrent, kEnd };

class Stream {
 public:
  virtual ~Stream() = default;

  // Reads up to count bytes; returns how many were read (0 at the end of the stream).
  virtual std::size_t Read(void* buffer, std::size_t count) = 0;
  // Writes all count bytes or raises StreamError.
  virtual void Write(const void* buffer, std::size_t count) = 0;
  virtual std::int64_t Position() const = 0;
  virtual std::int64_t Size() const = 0;
  // Moves the position; a resulting negative position raises StreamError. Returns the new position.
  virtual std::int64_t Seek(std::int64_t offset, SeekOrigin origin = SeekOrigin::kBegin) = 0;

  // Bytes between the position and the end (0 when the position lies beyond the end).
  std::int64_t Remaining() const;
  // Reads exactly count bytes or raises StreamError naming `what`.
  void ReadExact(void* buffer, std::size_t count, std::string_view what);
};

class MemoryStream : public Stream {
 public:
  MemoryStream() = default;
  explicit MemoryStream(std::vector<std::uint8_t> bytes);

  std::size_t Read(void* buffer, std::size_t count) override;
  void Write(const void* buffer, std::size_t count) override;
  std::int64_t Position() const override { return position_; }
  std::int64_t Size() const override { return static_cast<std::int64_t>(data_.size()); }
  std::int64_t Seek(std::int64_t offset, SeekOrigin origin = SeekOrigin::kBegin) override;

  const std::vector<std::uint8_t>& Data() const { return data_; }
  // Truncates or zero-extends; the position is kept.
  void SetSize(std::size_t size) { data_.resize(size); }
  void Clear();

 private:
  std::vector<std::uint8_t> data_;
  std::int64_t position_ = 0;
};

enum class FileMode {
  kRead,       // existing file, read only
  kReadWrite,  // existing file, read and write
  kCreate,     // create or truncate, read and write
};

class FileStream : public Stream {
 public:
  FileStream(const std::filesystem::path& path, FileMode mode);
  ~FileStream() override;
  FileStream(const FileStream&) = delete;
  FileStream& operator=(const FileStream&) = delete;

  std::size_t Read(void* buffer, std::size_t count) override;
  void Write(const void* buffer, std::size_t count) override;
  std::int64_t Position() const override { return position_; }
  std::int64_t Size() const override;
  std::int64_t Seek(std::int64_t offset, SeekOrigin origin = SeekOrigin::kBegin) override;

  const std::filesystem::path& Path() const { return path_; }

 private:
  [[noreturn]] void Fail(std::string_view action) const;

  std::filesystem::path path_;
  int fd_ = -1;
  std::int64_t position_ = 0;
};

// Typed helpers; all values are little-endian, bool is one byte (nonzero = true).
std::int8_t ReadInt8(Stream& s);
std::int16_t ReadInt16(Stream& s);
std::int32_t ReadInt32(Stream& s);
std::int64_t ReadInt64(Stream& s);
std::uint8_t ReadUInt8(Stream& s);
std::uint16_t ReadUInt16(Stream& s);
std::uint32_t ReadUInt32(Stream& s);
std::uint64_t ReadUInt64(Stream& s);
bool ReadBool(Stream& s);
float ReadSingle(Stream& s);
double ReadDouble(Stream& s);
std::vector<std::uint8_t> ReadBytes(Stream& s, std::size_t count);

void WriteInt8(Stream& s, std::int8_t v);
void WriteInt16(Stream& s, std::int16_t v);
void WriteInt32(Stream& s, std::int32_t v);
void WriteInt64(Stream& s, std::int64_t v);
void WriteUInt8(Stream& s, std::uint8_t v);
void WriteUInt16(Stream& s, std::uint16_t v);
void WriteUInt32(Stream& s, std::uint32_t v);
void WriteUInt64(Stream& s, std::uint64_t v);
void WriteBool(Stream& s, bool v);
void WriteSingle(Stream& s, float v);
void WriteDouble(Stream& s, double v);
void WriteBytes(Stream& s, const void* data, std::size_t count);

}  // namespace common
