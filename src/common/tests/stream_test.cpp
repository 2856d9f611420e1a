/*
 * Checks the typed little-endian readers and writers, failing reads, seeking past the end and
 * FileStream against real files. A MemoryStream is written and then rewound to read back, so each
 * test exercises both directions on the same bytes.
 */
#include "common/stream.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "temp_dir.hpp"

namespace common {
namespace {

TEST(StreamTest, TypedValuesRoundTripLittleEndian) {
  MemoryStream s;
  WriteInt8(s, -2);
  WriteInt16(s, -12345);
  WriteInt32(s, 0x12345678);
  WriteInt64(s, std::numeric_limits<std::int64_t>::min());
  WriteUInt16(s, 0xBEEF);
  WriteUInt32(s, 0xDEADBEEF);
  WriteUInt64(s, 0x0102030405060708ULL);
  WriteBool(s, true);
  WriteSingle(s, -1.5f);
  WriteDouble(s, 3.141592653589793);

  // The int32 0x12345678 starts after the int8 and the int16.
  const auto& d = s.Data();
  // Little-endian order puts the low byte 0x78 at offset 1 + 2 = 3 and the high byte 0x12 at
  // offset 6.
  EXPECT_EQ(d[3], 0x78);
  EXPECT_EQ(d[6], 0x12);

  s.Seek(0);
  EXPECT_EQ(ReadInt8(s), -2);
  EXPECT_EQ(ReadInt16(s), -12345);
  EXPECT_EQ(ReadInt32(s), 0x12345678);
  EXPECT_EQ(ReadInt64(s), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(ReadUInt16(s), 0xBEEF);
  EXPECT_EQ(ReadUInt32(s), 0xDEADBEEFu);
  EXPECT_EQ(ReadUInt64(s), 0x0102030405060708ULL);
  EXPECT_TRUE(ReadBool(s));
  EXPECT_EQ(ReadSingle(s), -1.5f);
  EXPECT_EQ(ReadDouble(s), 3.141592653589793);
  // All ten values must consume exactly what was written.
  EXPECT_EQ(s.Remaining(), 0);
}

TEST(StreamTest, TruncatedReadRaisesAndNamesTheValue) {
  MemoryStream s({1, 2, 3});
  try {
    ReadInt32(s);
    FAIL() << "no exception";
  } catch (const StreamError& e) {
    // The message names the value type that ran short, here an int32 with only 3 bytes present.
    EXPECT_NE(std::string(e.what()).find("int32"), std::string::npos) << e.what();
  }
  s.Seek(0);
  EXPECT_THROW(ReadDouble(s), StreamError);
  s.Seek(1);
  EXPECT_THROW(ReadBytes(s, 3), StreamError);
  // The failed three-byte read must leave the position at 1, otherwise these two bytes would not
  // be 2 and 3.
  EXPECT_EQ(ReadBytes(s, 2), (std::vector<std::uint8_t>{2, 3}));
}

TEST(StreamTest, SeekBeyondEndReadsNothingAndWriteZeroFills) {
  MemoryStream s({9});
  // Seeking 2 past the end of a one-byte stream returns position 3 without growing the data.
  EXPECT_EQ(s.Seek(2, SeekOrigin::kEnd), 3);
  std::uint8_t b = 0;
  EXPECT_EQ(s.Read(&b, 1), 0u);
  WriteUInt8(s, 7);
  // Writing at position 3 zero-fills the gap at offsets 1 and 2.
  EXPECT_EQ(s.Data(), (std::vector<std::uint8_t>{9, 0, 0, 7}));
  // The position is 4 after the write, so -5 would give -1 and is rejected.
  EXPECT_THROW(s.Seek(-5, SeekOrigin::kCurrent), StreamError);
}

TEST(StreamTest, FileStreamWritesReadsAndReportsMissingFile) {
  // The process id keeps the file name apart from other runs at the same time.
  const auto path =
      std::filesystem::temp_directory_path() / ("common_stream_" + std::to_string(::getpid()));
  {
    FileStream out(path, FileMode::kCreate);
    WriteInt32(out, 42);
    WriteSingle(out, 0.25f);
    // An int32 and a single take 4 + 4 = 8 bytes.
    EXPECT_EQ(out.Size(), 8);
  }
  {
    FileStream in(path, FileMode::kRead);
    EXPECT_EQ(ReadInt32(in), 42);
    EXPECT_EQ(ReadSingle(in), 0.25f);
    // Both values were consumed, so even one more byte is past the end.
    EXPECT_THROW(ReadInt8(in), StreamError);
  }
  std::filesystem::remove(path);
  // Opening for reading does not create the file, so a missing path throws.
  EXPECT_THROW(FileStream(path, FileMode::kRead), StreamError);
}

}  // namespace
}  // namespace common
